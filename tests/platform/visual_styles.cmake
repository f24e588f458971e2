# The layer's visual-styles and compositor calls once more in a process where uxtheme.dll and
# dwmapi.dll are disabled by a DLL override, as on a system without them.
if(WIN32 AND TARGET platform_tests)
    add_test(NAME platform_tests_without_visual_styles COMMAND platform_tests
        --gtest_filter=Win32VisualStyles.*
        --gtest_output=xml:${VORLAN_HOST_ROOT}${VORLAN_TEST_RESULTS}/platform_tests_without_visual_styles.xml)
    set_tests_properties(platform_tests_without_visual_styles PROPERTIES
        FAIL_REGULAR_EXPRESSION "${VORLAN_TEST_FAIL_REGEX}"
        ENVIRONMENT "WINEDLLOVERRIDES=mscoree,mshtml=\\;uxtheme,dwmapi=d;VORLAN_NO_VISUAL_STYLES=1")
endif()
