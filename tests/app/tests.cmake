# Qt Test programs for the window program. Each runs on the offscreen platform
# with HOME, XDG_* and TMPDIR inside a fresh temporary folder per test function.
find_package(Qt6 REQUIRED COMPONENTS Widgets Network PrintSupport Test)
file(GLOB TAVELO_APP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tst_*.cpp)
foreach(src ${TAVELO_APP_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${CMAKE_CURRENT_LIST_DIR}/AppTest.h)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE tavelo_app_lib tavelo_core Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    TAVELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVELO_BIN_DIR="$<TARGET_FILE_DIR:tavelo>")
  add_dependencies(${name} tavelo tavelo-thumbnailer)
  add_test(NAME app.${name} COMMAND ${name})
  set_tests_properties(app.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()

# No file of the window program includes a header of a higher layer.
add_test(NAME app.layers COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src/app -P ${CMAKE_CURRENT_LIST_DIR}/layers_check.cmake)
