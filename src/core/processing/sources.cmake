list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImageProc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToneAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelsAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorCurve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../effects/EffectsListRender.cpp
  # --- geometry, resampling, automatic enhancement, other filters ---
  ${CMAKE_CURRENT_LIST_DIR}/GeometryCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resample.cpp
  # --- end geometry block ---
)
