list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImageEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectsList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectsListStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValueText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdjustableField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditRules.cpp
)
