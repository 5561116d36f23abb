list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AdjustmentStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdjustmentBackup.cpp
)
