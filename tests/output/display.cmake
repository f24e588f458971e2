# Display tests of the windows build: a probe program shows a known picture through the
# DirectDraw device (in a window, and full screen in a Wine virtual desktop after a refused
# mode) and reports the keys that the DirectInput device reads; display_check.py drives it
# with xdotool, checks a screenshot of the display and writes a GoogleTest-style report. They
# share one display, so they run serially; without DISPLAY they report themselves skipped.
if(WIN32 AND TARGET vorlan_win32)
    add_executable(display_probe ${CMAKE_CURRENT_LIST_DIR}/display_probe_win32.cpp)
    target_link_libraries(display_probe PRIVATE vorlan_win32 vorlan_host vorlan_console)
    foreach(check window fullscreen keys)
        add_test(NAME display_${check}
            COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/display_check.py ${check}
                $<TARGET_FILE:display_probe> ${VORLAN_TEST_RESULTS}/display_${check}.xml)
        set_tests_properties(display_${check} PROPERTIES RUN_SERIAL ON TIMEOUT 240)
    endforeach()
endif()
