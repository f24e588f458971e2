# The memory viewer's end-to-end test runs the real engine on the demo ROM (tests/roms/); it
# finds the ROM through VORLAN_TEST_ROMS_DIR and skips without cc65, when there is none.
if(WIN32 AND TARGET shell_tests AND TARGET rom_demo)
    add_dependencies(shell_tests rom_demo)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/memory_viewer_engine_win32_test.cpp APPEND
        PROPERTY COMPILE_DEFINITIONS
        VORLAN_TEST_ROMS_DIR="${VORLAN_HOST_ROOT}${VORLAN_ROM_OUTPUT_DIR}")
endif()
