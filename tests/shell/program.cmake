# vorlan.exe end to end (windows build): program_check.py runs copies of the program with the
# real engine on the demo ROM under Wine and checks the log, the title, the single instance and
# the exit. Serial: it shares the display and the single-instance mapping's name.
if(WIN32 AND TARGET vorlan AND TARGET rom_demo)
    add_test(NAME program_startup
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/program_check.py $<TARGET_FILE:vorlan>
            ${CMAKE_BINARY_DIR}/roms/demo.sfc ${VORLAN_TEST_RESULTS}/program_startup.xml)
    set_tests_properties(program_startup PROPERTIES RUN_SERIAL ON TIMEOUT 300)
endif()
# A state slot saved and restored through the File menu of vorlan.exe (program_states_check.py).
if(WIN32 AND TARGET vorlan AND TARGET rom_demo)
    add_test(NAME program_states
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/program_states_check.py $<TARGET_FILE:vorlan>
            ${CMAKE_BINARY_DIR}/roms/demo.sfc ${VORLAN_TEST_RESULTS}/program_states.xml)
    set_tests_properties(program_states PROPERTIES RUN_SERIAL ON TIMEOUT 300)
endif()
