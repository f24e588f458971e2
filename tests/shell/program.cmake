# vorlan.exe end to end (windows build): program_check.py runs copies of the program with the
# real engine on the demo ROM under Wine and checks the log, the log window, the title, the
# single instance and its hand-over, the extension tool, full screen in a virtual desktop, the
# picture against the headless host's frame and the exit. program_client posts commands, reads
# the window's state and sends hand-over payloads. Serial: it shares the display and the
# single-instance mapping's name.
if(WIN32 AND TARGET vorlan AND TARGET rom_demo)
    add_executable(program_client ${CMAKE_CURRENT_LIST_DIR}/program_client_win32.cpp)
    target_link_libraries(program_client PRIVATE vorlan_options vorlan_win32)
    # The native build's headless host gives the frame to compare with, when it is built.
    set(headless ${PROJECT_SOURCE_DIR}/build/native/tools/headless/vorlan-headless)
    add_test(NAME program_startup
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/program_check.py $<TARGET_FILE:vorlan>
            ${CMAKE_BINARY_DIR}/roms/demo.sfc ${VORLAN_TEST_RESULTS}/program_startup.xml
            $<TARGET_FILE:program_client> ${CMAKE_BINARY_DIR}/tests/shell_fixtures ${headless})
    set_tests_properties(program_startup PROPERTIES RUN_SERIAL ON TIMEOUT 600)
endif()
# A state slot saved and restored through the File menu of vorlan.exe (program_states_check.py).
if(WIN32 AND TARGET vorlan AND TARGET rom_demo)
    add_test(NAME program_states
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/program_states_check.py $<TARGET_FILE:vorlan>
            ${CMAKE_BINARY_DIR}/roms/demo.sfc ${VORLAN_TEST_RESULTS}/program_states.xml)
    set_tests_properties(program_states PROPERTIES RUN_SERIAL ON TIMEOUT 300)
endif()
