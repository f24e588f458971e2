# Runs TEST_EXE with TEST_FILTER under Wine while the prefix's theme is off (VORLAN_PLAIN_THEME
# tells the cases so), then turns the theme back on, also when the run failed.
set(key "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager")
function(set_theme value)
    execute_process(COMMAND wine reg add ${key} /v ThemeActive /t REG_SZ /d ${value} /f
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "could not set ThemeActive to ${value}")
    endif()
endfunction()

set_theme(0)
set(ENV{VORLAN_PLAIN_THEME} 1)
execute_process(COMMAND wine ${TEST_EXE} --gtest_filter=${TEST_FILTER}
    --gtest_output=xml:${TEST_XML} RESULT_VARIABLE result)
set_theme(1)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the plain-theme run failed: ${result}")
endif()
