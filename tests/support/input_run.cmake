# The cases that send mouse input through the system's queue, once more in a serial run of their
# own: such input reaches whatever window lies under the pointer, another test's too, so these
# cases skip in their executable's parallel run and run here with VORLAN_INPUT_RUN set.
if(WIN32)
    # test name, executable, gtest filter
    function(vorlan_input_run name exe filter)
        if(TARGET ${exe})
            add_test(NAME ${name} COMMAND ${exe} --gtest_filter=${filter}
                --gtest_output=xml:${VORLAN_HOST_ROOT}${VORLAN_TEST_RESULTS}/${name}.xml)
            set_tests_properties(${name} PROPERTIES RUN_SERIAL ON
                FAIL_REGULAR_EXPRESSION "${VORLAN_TEST_FAIL_REGEX}"
                ENVIRONMENT "VORLAN_INPUT_RUN=1")
        endif()
    endfunction()
    vorlan_input_run(platform_tests_input platform_tests "Win32ClientDrag.*")
    vorlan_input_run(shell_tests_input shell_tests
        "SheetFixture.ItsOwnArea*:FrameWindow.AClickOnThePicture*")
endif()
