# Display tests of the video chain in the windows build: chain_probe runs the demo ROM on the
# real machine and shows its frames through the chain into a window; chain_check.py compares a
# screenshot with the console's own frame. They share the display, so they run serially.
if(WIN32 AND TARGET vorlan_win32)
    add_executable(chain_probe ${CMAKE_CURRENT_LIST_DIR}/chain_probe_win32.cpp)
    target_link_libraries(chain_probe PRIVATE vorlan_win32 vorlan_host vorlan_console)
    add_dependencies(chain_probe rom_demo)
    foreach(check doubled nearest scanlines message counter sixteen)
        add_test(NAME chain_${check}
            COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/chain_check.py ${check}
                $<TARGET_FILE:chain_probe> ${CMAKE_BINARY_DIR}/roms/demo.sfc
                ${VORLAN_TEST_RESULTS}/chain_${check}.xml)
        set_tests_properties(chain_${check} PROPERTIES RUN_SERIAL ON TIMEOUT 240)
    endforeach()
endif()
