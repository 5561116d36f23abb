# The Qt 6 window program 'tavelo'. Every .cpp under src/app except main.cpp
# joins tavelo_app_lib, so each subsystem folder adds files without touching this one.
find_package(Qt6 REQUIRED COMPONENTS Widgets Network PrintSupport Test)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

file(GLOB_RECURSE TAVELO_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
list(REMOVE_ITEM TAVELO_APP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)

set(TAVELO_RESOURCES ${CMAKE_SOURCE_DIR}/resources)
add_library(tavelo_app_lib STATIC ${TAVELO_APP_SOURCES} ${TAVELO_RESOURCES}/tavelo.qrc)
target_include_directories(tavelo_app_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tavelo_app_lib PUBLIC tavelo_core tavelo_thumbs Qt6::Widgets Qt6::Network Qt6::PrintSupport)
set_target_properties(tavelo_app_lib PROPERTIES AUTOMOC ON AUTORCC ON)
# The screen's colour profile is read from the X root window where the X
# client library is there (view/ScreenProfile.cpp); elsewhere screens are sRGB.
find_path(TAVELO_XCB_INCLUDE xcb/xcb.h)
find_library(TAVELO_XCB_LIB xcb)
if(TAVELO_XCB_INCLUDE AND TAVELO_XCB_LIB)
  target_compile_definitions(tavelo_app_lib PUBLIC TAVELO_HAVE_XCB=1)
  target_link_libraries(tavelo_app_lib PUBLIC ${TAVELO_XCB_LIB})
endif()

add_executable(tavelo ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tavelo PRIVATE tavelo_app_lib tavelo_core)
set_target_properties(tavelo PROPERTIES AUTOMOC ON AUTORCC ON)

# The translation table and its template live beside the program binary,
# copied again whenever they change.
set(TAVELO_TRANSLATION_COPIES)
foreach(f transl.dt ~transl.dt)
  add_custom_command(OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TAVELO_RESOURCES}/${f} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${f}
    DEPENDS ${TAVELO_RESOURCES}/${f})
  list(APPEND TAVELO_TRANSLATION_COPIES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${f})
endforeach()
add_custom_target(tavelo_translations ALL DEPENDS ${TAVELO_TRANSLATION_COPIES})
add_dependencies(tavelo tavelo_translations tavelo-thumbnailer)

install(TARGETS tavelo RUNTIME DESTINATION bin)
install(FILES ${TAVELO_RESOURCES}/transl.dt ${TAVELO_RESOURCES}/~transl.dt DESTINATION share/tavelo)

# Desktop integration: the menu entry with the types it opens, and the icon in the
# theme's sizes, so file managers offer "Open With".
install(FILES ${TAVELO_RESOURCES}/tavelo.desktop DESTINATION share/applications)
install(DIRECTORY ${TAVELO_RESOURCES}/icons/hicolor DESTINATION share/icons)
