# The windows build's video plug-in tests: one C source built into good, hostile and foreign
# DLLs, all in one plug-in folder that the manager scans under Wine.
if(WIN32 AND TARGET output_tests)
    set(VORLAN_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/test-plugins)
    set(plugin_source ${CMAKE_CURRENT_LIST_DIR}/plugins/test_plugin.c)
    set(test_plugins)
    # name, file suffix, then the defines.
    function(vorlan_test_plugin name suffix)
        add_library(${name} SHARED ${plugin_source})
        target_compile_definitions(${name} PRIVATE ${ARGN})
        set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ${suffix}
            RUNTIME_OUTPUT_DIRECTORY ${VORLAN_TEST_PLUGIN_DIR}
            ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-plugin-libs)
        target_link_options(${name} PRIVATE -static-libgcc)
        set(test_plugins ${test_plugins} ${name} PARENT_SCOPE)
    endfunction()

    set(filter TEST_FILTER HOSTILE_FROM=1)
    vorlan_test_plugin(filter_2x_32 .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="2x-32")
    vorlan_test_plugin(filter_2x_16 .dll ${filter} FILTER_FLAGS=0x0003 TEST_NAME="2x-16")
    vorlan_test_plugin(filter_2x_555 .dll ${filter} FILTER_FLAGS=0x0001 TEST_NAME="2x-555")
    # Switched off by its user's renaming; the listing still matches its 8.3 name.
    vorlan_test_plugin(filter_switched_off .dll_off ${filter} FILTER_FLAGS=0x0004
        TEST_NAME="off")
    vorlan_test_plugin(hostile_zero .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="zero"
        HOSTILE_W=0 HOSTILE_H=0)
    vorlan_test_plugin(hostile_minus .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="minus"
        HOSTILE_W=-1 HOSTILE_H=-1)
    vorlan_test_plugin(hostile_huge .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="huge"
        HOSTILE_W=65536 HOSTILE_H=65536)
    vorlan_test_plugin(hostile_4097 .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="4097"
        HOSTILE_W=4097 HOSTILE_H=4097)
    vorlan_test_plugin(hostile_second .dll TEST_FILTER HOSTILE_FROM=2 FILTER_FLAGS=0x0004
        TEST_NAME="second" HOSTILE_W=4097 HOSTILE_H=4097)
    vorlan_test_plugin(hostile_null_filter .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="nullf"
        NULL_FILTER)
    vorlan_test_plugin(hostile_null_strings .dll ${filter} FILTER_FLAGS=0x0004 NULL_STRINGS)
    set(render TEST_RENDER)
    vorlan_test_plugin(render_2x .rpi ${render} RENDER_FLAGS=0x20800 TEST_NAME="render-2x")
    vorlan_test_plugin(render_no_format .rpi ${render} RENDER_FLAGS=0x20000
        TEST_NAME="render-none")
    vorlan_test_plugin(render_wrong_size .rpi ${render} RENDER_FLAGS=0x20800
        TEST_NAME="render-wrong" WRONG_SIZE)
    vorlan_test_plugin(render_unterminated .rpi ${render} RENDER_FLAGS=0x20800
        UNTERMINATED_NAME)
    vorlan_test_plugin(render_null_info .rpi ${render} RENDER_FLAGS=0x20800 TEST_NAME="x"
        NULL_INFO)
    vorlan_test_plugin(render_no_output .rpi ${render} RENDER_FLAGS=0x20800 TEST_NAME="x"
        NO_OUTPUT)
    vorlan_test_plugin(no_exports .dll NO_EXPORTS)
    vorlan_test_plugin(mapper .dll MAPPER_EXPORT)
    vorlan_test_plugin(dllmain_fails .dll DLLMAIN_FAILS)
    # A filter whose dependency (mapper.dll) is not beside it: only a search of the current
    # folder would find it.
    vorlan_test_plugin(filter_dependent .dll ${filter} FILTER_FLAGS=0x0004 TEST_NAME="dependent"
        NEEDS_MAPPER_DLL)
    set_target_properties(filter_dependent PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-plugin-dependent)
    target_link_libraries(filter_dependent PRIVATE mapper)

    enable_language(RC)
    add_library(resource_only SHARED ${CMAKE_CURRENT_LIST_DIR}/plugins/resource_only.rc)
    set_target_properties(resource_only PROPERTIES PREFIX "" SUFFIX .dll LINKER_LANGUAGE C
        RUNTIME_OUTPUT_DIRECTORY ${VORLAN_TEST_PLUGIN_DIR}
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-plugin-libs)
    target_link_options(resource_only PRIVATE -nostdlib -Wl,-e,0)
    list(APPEND test_plugins resource_only)

    add_dependencies(output_tests ${test_plugins})
    # The engine client's stack probe measures the DLLs' calls as well.
    enable_language(ASM)
    target_sources(output_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine/client/stack_probe.S)
    target_compile_definitions(output_tests PRIVATE
        VORLAN_TEST_PLUGIN_DIR="${VORLAN_HOST_ROOT}${VORLAN_TEST_PLUGIN_DIR}"
        VORLAN_DEPENDENT_PLUGIN="${VORLAN_HOST_ROOT}${CMAKE_BINARY_DIR}/test-plugin-dependent/filter_dependent.dll")
endif()
