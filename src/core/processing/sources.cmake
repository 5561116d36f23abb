list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImageProc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToneAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelsAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorCurve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Histogram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../effects/EffectsListRender.cpp
  # --- geometry, resampling, automatic enhancement, other filters ---
  ${CMAKE_CURRENT_LIST_DIR}/GeometryCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryTurn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryShear.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryRotate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryRadial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AutoEnhance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OtherFilters.cpp
  # --- end geometry block ---
)
list(APPEND TAVELO_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorHSLBatch.cpp)
# Vector HSL loops: -fno-trapping-math only lets the compiler evaluate both
# sides of a select; every value stays the same.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ColorHSLBatch.cpp PROPERTIES COMPILE_OPTIONS "-O3;-fno-trapping-math")
# The pixel loops of these files vectorise at -O3 (integer and element-wise
# floating point only: results are the same bytes).
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryTurn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryShear.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryRotate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryRadial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AutoEnhance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OtherFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Histogram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Channels.cpp
  PROPERTIES COMPILE_OPTIONS "-O3")
