# The settings sheet's drawing once more without visual styles: Wine's light theme is on in a
# fresh prefix, and comctl32 cannot run without uxtheme.dll, so this test switches the prefix's
# theme off for one run of the theme-dependent cases and back on. Serial: the setting holds for
# every program of the prefix while it is off.
if(WIN32 AND TARGET shell_tests)
    add_test(NAME shell_tests_plain_theme
        COMMAND ${CMAKE_COMMAND} -DTEST_EXE=$<TARGET_FILE:shell_tests>
            "-DTEST_FILTER=SheetFixture.Caption*:CheckTreeControl.*"
            -DTEST_XML=${VORLAN_HOST_ROOT}${VORLAN_TEST_RESULTS}/shell_tests_plain_theme.xml
            -P ${CMAKE_CURRENT_LIST_DIR}/settings/plain_theme_run.cmake)
    set_tests_properties(shell_tests_plain_theme PROPERTIES RUN_SERIAL ON
        FAIL_REGULAR_EXPRESSION "${VORLAN_TEST_FAIL_REGEX}")
endif()
