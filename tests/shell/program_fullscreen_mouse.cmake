# Full screen and back under Wine with a window manager (windows build): the check script runs
# vorlan.exe with the real engine on the demo ROM and openbox on the display, switches with right
# Alt+Enter in the display's own size at 16 and 32 bits, and checks that the mouse reaches the
# menu and other programs afterwards. Serial: it shares the display, the pointer and the
# single-instance mapping's name.
if(WIN32 AND TARGET vorlan AND TARGET rom_demo AND TARGET program_client)
    add_test(NAME program_fullscreen_mouse
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/program_fullscreen_mouse_check.py
            $<TARGET_FILE:vorlan> ${CMAKE_BINARY_DIR}/roms/demo.sfc $<TARGET_FILE:program_client>
            ${VORLAN_TEST_RESULTS}/program_fullscreen_mouse.xml)
    set_tests_properties(program_fullscreen_mouse PROPERTIES RUN_SERIAL ON TIMEOUT 300)
endif()
