# The settings dialog end to end (windows build): settings_check.py runs vorlan.exe with the real
# engine under Wine, drives its sheet from outside through settings_driver, reads the applied
# settings back through the test extension tool and checks "VORLAN.ini" after the exit; then
# the sheet over a language DLL that lacks its pages. Serial: both share the display and the
# single-instance mapping's name with the program check.
if(WIN32 AND TARGET vorlan AND TARGET rom_demo AND TARGET test_tools)
    add_executable(settings_driver ${CMAKE_CURRENT_LIST_DIR}/settings_driver_win32.cpp)
    target_include_directories(settings_driver PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(settings_driver PRIVATE UNICODE _UNICODE NOMINMAX)
    target_link_options(settings_driver PRIVATE -static -static-libgcc -static-libstdc++)
    target_link_libraries(settings_driver PRIVATE comctl32)
    add_dependencies(settings_driver test_tools lang_english)
    add_test(NAME settings_end_to_end
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/settings_check.py $<TARGET_FILE:vorlan>
            $<TARGET_FILE:settings_driver> ${CMAKE_BINARY_DIR}/tests/shell_fixtures
            ${CMAKE_BINARY_DIR}/roms/demo.sfc ${VORLAN_TEST_RESULTS}/settings_end_to_end.xml)
    set_tests_properties(settings_end_to_end PROPERTIES RUN_SERIAL ON TIMEOUT 120)
    # A language DLL without the settings pages: the sheet shows the program's own pages and
    # closes each way a user closes it; a screenshot of it stays beside the report.
    add_test(NAME settings_language
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/settings_language_check.py $<TARGET_FILE:vorlan>
            $<TARGET_FILE:settings_driver> ${CMAKE_BINARY_DIR}/tests/shell_fixtures
            ${VORLAN_TEST_RESULTS}/settings_language.xml)
    set_tests_properties(settings_language PROPERTIES RUN_SERIAL ON TIMEOUT 180)
endif()
