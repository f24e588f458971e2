# The shell tests' fixture DLLs (windows build), built into build/windows/tests/shell_fixtures/:
# language DLLs (English with a menu and a dialog, one without string 129, one with code whose
# DllMain leaves a marker file, one with other format conversions) and the test extension-tool
# DLL with its registration file. The shell tests find them through VORLAN_SHELL_FIXTURES.
if(WIN32 AND TARGET shell_tests)
    set(fixtures_dir ${CMAKE_BINARY_DIR}/tests/shell_fixtures)
    set(source_dir ${CMAKE_CURRENT_LIST_DIR}/fixtures)
    set(fixture_targets)

    # Resource-only DLLs: no runtime, no entry point.
    foreach(name lang_english lang_unnamed lang_formats)
        add_library(${name} SHARED ${source_dir}/${name}.rc)
        set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C PREFIX ""
            RUNTIME_OUTPUT_DIRECTORY ${fixtures_dir})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
        target_link_options(${name} PRIVATE -nostdlib -Wl,-e,0)
        list(APPEND fixture_targets ${name})
    endforeach()

    add_library(lang_code SHARED ${source_dir}/lang_code.c ${source_dir}/lang_code.rc)
    set_target_properties(lang_code PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${fixtures_dir})
    target_link_options(lang_code PRIVATE -nostdlib -Wl,-e,_FixtureEntry@12)
    target_link_libraries(lang_code PRIVATE kernel32)
    list(APPEND fixture_targets lang_code)

    # DllGetClassObject undecorated (--kill-at), as tools export it; the runtime linked in.
    add_library(test_tools SHARED ${source_dir}/test_tools_win32.cpp)
    set_target_properties(test_tools PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${fixtures_dir})
    target_include_directories(test_tools PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(test_tools PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
    target_link_options(test_tools PRIVATE -static -static-libgcc -static-libstdc++
        -Wl,--kill-at)
    target_link_libraries(test_tools PRIVATE ole32)
    list(APPEND fixture_targets test_tools)

    configure_file(${source_dir}/extension_tools.xml ${fixtures_dir}/extension_tools.xml COPYONLY)
    add_dependencies(shell_tests ${fixture_targets})
    target_compile_definitions(shell_tests PRIVATE
        VORLAN_SHELL_FIXTURES="${VORLAN_HOST_ROOT}${fixtures_dir}")
endif()
