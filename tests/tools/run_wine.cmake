# A second ./run.sh while one runs, as a user starts them (run_check.py): each hands its file to
# the program already running and ends, and the running one goes on. Serial: it shares the
# display, where it runs a window manager for the while.
if(WIN32 AND TARGET vorlan AND TARGET unzip32 AND TARGET rom_demo AND TARGET rom_smoke_sram)
    add_test(NAME run_second_start
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/run_check.py ${CMAKE_BINARY_DIR}
            ${VORLAN_ROM_OUTPUT_DIR}/demo.sfc ${VORLAN_ROM_OUTPUT_DIR}/smoke_sram.sfc
            ${CMAKE_BINARY_DIR}/run-second-start ${VORLAN_TEST_RESULTS}/run_second_start.xml)
    set_tests_properties(run_second_start PROPERTIES RUN_SERIAL ON TIMEOUT 600)
endif()
