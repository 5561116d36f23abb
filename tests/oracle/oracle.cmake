# Independent Python models of the effect text/stream formats and of the
# output parameter stream, run against tavelo-cli.
add_test(NAME oracle_effects
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/oracle/effects_oracle.py $<TARGET_FILE:tavelo-cli>)
add_test(NAME oracle_params
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/oracle/params_oracle.py $<TARGET_FILE:tavelo-cli>)
set_tests_properties(oracle_effects oracle_params PROPERTIES TIMEOUT 600)
