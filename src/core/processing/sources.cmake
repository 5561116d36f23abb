list(APPEND TAVELO_CORE_SOURCES
  # --- geometry, resampling, automatic enhancement, other filters ---
  ${CMAKE_CURRENT_LIST_DIR}/GeometryCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AutoEnhance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OtherFilters.cpp
  # --- end geometry block ---
)
# The pixel loops of these files vectorise at -O3 (integer and element-wise
# floating point only: results are the same bytes).
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AutoEnhance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OtherFilters.cpp
  PROPERTIES COMPILE_OPTIONS "-O3")
