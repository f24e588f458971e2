# The test mapper plug-in's DLL variants, built from one C source by the windows build for the
# Wine tests of the mapper plug-in road.
if(NOT TARGET engine_tests OR NOT WIN32)
    return()
endif()
set(mapper_plugin_source ${CMAKE_CURRENT_LIST_DIR}/mapper_plugin/test_plugin/test_plugin_win32.c)
set(mapper_plugin_out ${CMAKE_BINARY_DIR}/mapper_plugins)
function(vorlan_test_mapper_plugin variant)
    set(target test_mapper_plugin_${variant})
    add_library(${target} SHARED ${mapper_plugin_source})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME board SUFFIX ".dll"
        C_STANDARD 11 RUNTIME_OUTPUT_DIRECTORY ${mapper_plugin_out}/${variant}
        ARCHIVE_OUTPUT_DIRECTORY ${mapper_plugin_out}/${variant}/lib)
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN ${ARGN})
    # A variant leaves some of the board's entries unused.
    target_compile_options(${target} PRIVATE -Wall -Wno-unused-function)
    target_link_options(${target} PRIVATE -static-libgcc)
    add_dependencies(engine_tests ${target})
endfunction()
vorlan_test_mapper_plugin(accepting)
vorlan_test_mapper_plugin(no_entry PLUGIN_NO_ENTRY)
vorlan_test_mapper_plugin(entry_zero PLUGIN_ENTRY_ZERO)
vorlan_test_mapper_plugin(no_initialize PLUGIN_NO_INITIALIZE)
vorlan_test_mapper_plugin(initialize_zero PLUGIN_INITIALIZE_ZERO)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_MAPPER_PLUGINS="${VORLAN_HOST_ROOT}${mapper_plugin_out}/")
