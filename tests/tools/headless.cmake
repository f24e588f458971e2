# The headless host's own command line: exit codes, the picture names of --png-every, the five
# dumps, the --input script's errors and the form of the last line (headless_cli_check.py).
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_smoke AND Python3_Interpreter_FOUND)
    add_test(NAME headless_command_line
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/headless_cli_check.py
            $<TARGET_FILE:vorlan-headless> ${VORLAN_ROM_OUTPUT_DIR}/smoke.sfc
            ${CMAKE_BINARY_DIR}/headless-cli)
endif()
