# The play road under Wine: road_probe acts as the main window over the real engine, devices and
# picture road; road_check.py drives it (xdotool keys, screenshots, settings) and checks pacing,
# the picture, keys, fast-forward, full screen, the start without DirectDraw and the video
# plug-ins. They share the display, so they run serially.
if(WIN32 AND TARGET vorlan_win32 AND TARGET rom_demo)
    add_executable(road_probe ${CMAKE_CURRENT_LIST_DIR}/road_probe_win32.cpp
        ${CMAKE_SOURCE_DIR}/tools/headless/headless_host.cpp)
    target_link_libraries(road_probe PRIVATE vorlan_win32 vorlan_host vorlan_console)
    add_dependencies(road_probe rom_demo)
endif()
