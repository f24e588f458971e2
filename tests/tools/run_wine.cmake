# A second start of the program the way ./run.sh starts it (tools/run_wine.sh) leaves the
# running one alone (run_wine_check.sh). Serial: it shares the display, the prefix's server and
# the single-instance hand-over with the other program checks.
if(WIN32 AND TARGET vorlan AND TARGET rom_demo AND TARGET rom_smoke_sram)
    add_test(NAME run_second_start
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_wine_check.sh $<TARGET_FILE:vorlan>
            ${VORLAN_ROM_OUTPUT_DIR}/demo.sfc ${VORLAN_ROM_OUTPUT_DIR}/smoke_sram.sfc
            ${CMAKE_BINARY_DIR}/run-second-start)
    set_tests_properties(run_second_start PROPERTIES RUN_SERIAL ON TIMEOUT 300
        SKIP_RETURN_CODE 77)
endif()
