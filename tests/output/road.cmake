# The play road under Wine: road_probe acts as the main window over the real engine, devices and
# picture road; road_check.py drives it (xdotool keys, screenshots, settings) and checks pacing,
# the picture, keys, fast-forward, full screen, the start without DirectDraw and the video
# plug-ins. They share the display, so they run serially.
if(WIN32 AND TARGET vorlan_win32 AND TARGET rom_demo)
    add_executable(road_probe ${CMAKE_CURRENT_LIST_DIR}/road_probe_win32.cpp
        ${CMAKE_SOURCE_DIR}/tools/headless/headless_host.cpp)
    target_link_libraries(road_probe PRIVATE vorlan_win32 vorlan_host vorlan_console)
    add_dependencies(road_probe rom_demo)
    set(road_plugins)
    if(test_plugins) # the test DLLs of plugins.cmake
        set(road_plugins ${VORLAN_TEST_PLUGIN_DIR})
        add_dependencies(road_probe ${test_plugins})
    endif()
    foreach(check paced picture keys fast fullscreen nodisplay plugins)
        if(check STREQUAL plugins AND NOT road_plugins)
            continue()
        endif()
        add_test(NAME road_${check}
            COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/road_check.py ${check}
                $<TARGET_FILE:road_probe> ${CMAKE_BINARY_DIR}/roms/demo.sfc
                ${VORLAN_TEST_RESULTS}/road_${check}.xml ${road_plugins})
        set_tests_properties(road_${check} PROPERTIES RUN_SERIAL ON TIMEOUT 240)
    endforeach()
endif()
