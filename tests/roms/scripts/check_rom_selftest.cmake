# Self-test of the ROM checks: runs check_rom.cmake against a stand-in headless host
# (fake_headless.py) over a table of expectation files, and checks that each one passes or
# fails as it should and why. A checker that passes whatever the WRAM holds would let every
# ROM test pass. Usage: cmake -DPYTHON=exe -DWORK=dir -P check_rom_selftest.cmake

set(scripts ${CMAKE_CURRENT_LIST_DIR})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/pad.input "1 010\n")
file(WRITE ${WORK}/game.sfc "")
file(WRITE ${WORK}/broken.sfc "")

# name | ROM | expected outcome (pass, or the failure message as a regex) | expectation lines
set(cases
    "matching bytes|game.sfc|pass|frames 7\ninput pad.input\n0000 00 01 02 # a comment\n1F000 07 00 00 00 01\n1FFFF FF"
    "lower-case hex and blank lines|game.sfc|pass|\n\n00ab ab ac\n"
    "one byte differs|game.sfc|WRAM 0x5: expected 06 got 05 \\(case.expect:2\\)|0004 04\n0005 06"
    "the frame count reaches the host|game.sfc|expected 08 00 00 00 got 07|frames 7\n1F000 08 00 00 00"
    "the input file reaches the host|game.sfc|expected 01 got 00|1F004 01"
    "a line that is not an item|game.sfc|case.expect:1: expected|00zz 01"
    "an odd digit count|game.sfc|case.expect:1: expected|0000 0"
    "past the end of WRAM|game.sfc|past the end of WRAM|1FFFF FF 00"
    "nothing to check|game.sfc|no memory bytes to check|# only a comment\nframes 3"
    "VRAM and save RAM bytes|game.sfc|pass|vram 0 00 00\nvram FFFF FF\nsram 1FFF 00\nsram 100 FF FE"
    "a VRAM byte differs|game.sfc|VRAM 0x200: expected 03 got 02 \\(case.expect:1\\)|vram 200 03"
    "a save-RAM byte differs|game.sfc|SRAM 0x0: expected ff ff got ff fe|sram 0 FF FF"
    "past the end of VRAM|game.sfc|past the end of VRAM|vram FFFF FF 00"
    "past the dumped save RAM|game.sfc|SRAM 0x1fff: past the 8192 bytes|sram 1FFF 00 00"
    "an option reaches the host|game.sfc|pass|option --fake-mark 7E\n1F005 7E"
    "no option, no mark|game.sfc|expected 7e got 00|1F005 7E"
    "an option line without arguments|game.sfc|case.expect:1: expected|option"
    "the host fails to load|broken.sfc|vorlan-headless failed|0000 00")

set(problems "")
foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 rom)
    list(GET entry 2 outcome)
    list(GET entry 3 lines)
    string(REPLACE "\\n" "\n" lines "${lines}")
    file(WRITE ${WORK}/case.expect "${lines}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} "-DHEADLESS=${PYTHON};${scripts}/fake_headless.py"
            -DROM=${WORK}/${rom} -DEXPECT=${WORK}/case.expect -DWORK=${WORK}/run
            -P ${scripts}/check_rom.cmake
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(outcome STREQUAL pass)
        if(NOT result EQUAL 0)
            string(APPEND problems "  ${name}: failed, should pass:\n${output}\n")
        endif()
    elseif(result EQUAL 0)
        string(APPEND problems "  ${name}: passed, should fail with '${outcome}'\n")
    elseif(NOT output MATCHES "${outcome}")
        string(APPEND problems "  ${name}: failed without '${outcome}':\n${output}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "the ROM checks misjudge:\n${problems}")
endif()
list(LENGTH cases count)
message(STATUS "the ROM checks judge all ${count} cases right")
