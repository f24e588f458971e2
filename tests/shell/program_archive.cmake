# A zipped ROM opened in vorlan.exe through the open dialog, with our UnZip32.dll beside the
# program as ./run.sh installs it (program_archive_check.py). Serial: it shares the display.
if(WIN32 AND TARGET vorlan AND TARGET rom_demo AND TARGET unzip32)
    add_test(NAME program_archive
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/program_archive_check.py $<TARGET_FILE:vorlan>
            $<TARGET_FILE:unzip32> ${CMAKE_BINARY_DIR}/roms/demo.sfc
            ${VORLAN_TEST_RESULTS}/program_archive.xml)
    set_tests_properties(program_archive PROPERTIES RUN_SERIAL ON TIMEOUT 300)
endif()
