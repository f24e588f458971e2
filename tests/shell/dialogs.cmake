# The about box and the capture dialog under Wine (windows build): one executable in a folder of
# its own, beside a stand-in compositor library, run once per library set-up. The set-ups
# differ in their DLL overrides, which must hold from the process's start:
#   dialog_tests        Wine's own libraries (which path the about box takes is measured),
#                       and the capture end to end on the real engine with the demo ROM;
#   dialog_tests_plain  neither dwmapi nor gdiplus (the plain about box, BMP-only saving);
#   dialog_tests_glass  the stand-in dwmapi, which reports composition on.
if(WIN32 AND TARGET vorlan_win32)
    enable_language(RC)
    set(dialog_dir ${CMAKE_BINARY_DIR}/tests/dialogs)
    set(source_dir ${CMAKE_CURRENT_LIST_DIR}/dialogs)
    file(GLOB cases CONFIGURE_DEPENDS ${source_dir}/*_win32_cases.cpp)
    set(script ${source_dir}/dialog_test_resources.rc)
    add_executable(dialog_tests ${cases} ${script})
    set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
        "${PROJECT_SOURCE_DIR}/resources/vorlan.rc;${PROJECT_SOURCE_DIR}/resources/capture_about.rc;${PROJECT_SOURCE_DIR}/resources/resource_ids.h")
    target_include_directories(dialog_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(dialog_tests PRIVATE vorlan_win32 vorlan_host vorlan_console
        vorlan_test_support GTest::gtest)
    set_target_properties(dialog_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dialog_dir})
    # The end-to-end case runs the demo ROM on the real engine.
    target_compile_definitions(dialog_tests PRIVATE
        VORLAN_DEMO_ROM="${VORLAN_HOST_ROOT}${CMAKE_BINARY_DIR}/roms/demo.sfc")
    add_dependencies(dialog_tests rom_demo)

    add_library(dwmapi_stand_in SHARED ${source_dir}/dwmapi_stand_in.c)
    set_target_properties(dwmapi_stand_in PROPERTIES PREFIX "" OUTPUT_NAME dwmapi
        RUNTIME_OUTPUT_DIRECTORY ${dialog_dir} ARCHIVE_OUTPUT_DIRECTORY ${dialog_dir}/lib)
    target_link_options(dwmapi_stand_in PRIVATE -static-libgcc -Wl,--kill-at)
    add_dependencies(dialog_tests dwmapi_stand_in)

    # name, gtest filter, the set-up's overrides (one group: no ";" to escape).
    function(vorlan_dialog_test name filter overrides)
        add_test(NAME ${name} COMMAND dialog_tests --gtest_filter=${filter}
            --gtest_output=xml:${VORLAN_HOST_ROOT}${VORLAN_TEST_RESULTS}/${name}.xml)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL ON TIMEOUT 240
            FAIL_REGULAR_EXPRESSION "${VORLAN_TEST_FAIL_REGEX}"
            ENVIRONMENT "WINEDLLOVERRIDES=${overrides}")
    endfunction()
    vorlan_dialog_test(dialog_tests "AboutWine.*:CaptureFixture.*:CaptureEndToEnd.*:DialogFonts.*" dwmapi=b)
    vorlan_dialog_test(dialog_tests_plain "AboutPlain.*:CaptureWithoutGdiPlus.*" dwmapi,gdiplus=d)
    vorlan_dialog_test(dialog_tests_glass "AboutGlass.*" dwmapi=n)
endif()
