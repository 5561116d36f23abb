list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ExportFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportSize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportFormatParams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportPhoto.cpp
)
