# The state files and SPC dumps of vorlan-headless: --save-state writes the 60-byte header of the
# current format, --load-state refuses a cut file with exit code 1 and its reason, and
# --dump-spc writes the sound state as an SPC file whose RAM is the sound RAM of --dump-aram
# (apart from the register bytes $F2, $F4-$F7 and $FA-$FC), whose title at 0x30 is the ROM's and
# whose KON at 0x10100 + $4C holds the voices sounding at that moment.
# Usage: cmake -DHEADLESS=exe -DROM=sound_tone.sfc -DWORK=dir -P state_file_checks.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${HEADLESS} ${ROM} --quiet --frames 30 --save-state ${WORK}/state.bin
    --dump-spc ${WORK}/dump.spc --dump-aram ${WORK}/aram.bin
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "vorlan-headless failed (${result}):\n${output}")
endif()

file(READ ${WORK}/state.bin head HEX LIMIT 60)
# "VRSF" 0, "VERN" 4 0x2200, "INFO" 32 and the text.
string(SUBSTRING "${head}" 0 64 fixed)
if(NOT fixed STREQUAL "56525346000000005645524e0400000000220000494e464f20000000564f524c")
    message(FATAL_ERROR "the state file does not begin with the current header: ${head}")
endif()

file(SIZE ${WORK}/dump.spc spc_size)
if(NOT spc_size EQUAL 66112)
    message(FATAL_ERROR "the SPC dump holds ${spc_size} bytes, not 0x10240")
endif()
file(READ ${WORK}/dump.spc signature HEX LIMIT 33)
string(HEX "SNES-SPC700 Sound File Data v0.30" expected_signature)
if(NOT signature STREQUAL expected_signature)
    message(FATAL_ERROR "the SPC dump begins with '${signature}'")
endif()
file(READ ${WORK}/dump.spc marks HEX OFFSET 33 LIMIT 4)
if(NOT marks STREQUAL "1a1a1a1e")
    message(FATAL_ERROR "the SPC dump's marks and version are ${marks}")
endif()

file(READ ${WORK}/dump.spc title HEX OFFSET 48 LIMIT 15)
file(READ ${ROM} rom_title HEX OFFSET 32704 LIMIT 15) # the LoROM header at 0x7FC0
if(NOT title STREQUAL rom_title)
    message(FATAL_ERROR "the SPC dump's title is ${title}, the ROM's ${rom_title}")
endif()

# The tone ROM sounds voice 0 first, then after a silence voice 1 (sound_tone.sound): KON names
# the voices that sound, not what the program last keyed.
foreach(moment "10;01" "30;00" "50;02")
    list(GET moment 0 frames)
    list(GET moment 1 expected_kon)
    execute_process(COMMAND ${HEADLESS} ${ROM} --quiet --frames ${frames}
        --dump-spc ${WORK}/kon${frames}.spc RESULT_VARIABLE result OUTPUT_QUIET)
    file(READ ${WORK}/kon${frames}.spc kon HEX OFFSET 65868 LIMIT 1) # 0x10100 + $4C
    if(NOT result EQUAL 0 OR NOT kon STREQUAL expected_kon)
        message(FATAL_ERROR "after ${frames} frames KON is '${kon}', not ${expected_kon}")
    endif()
endforeach()

# The 64 KiB at 0x100 against the sound RAM, the register bytes blanked in both.
function(read_ram file offset out)
    file(READ ${file} hex HEX OFFSET ${offset} LIMIT 65536)
    foreach(at 242 244 245 246 247 250 251 252)
        math(EXPR digit "${at} * 2")
        math(EXPR rest "${digit} + 2")
        string(SUBSTRING "${hex}" 0 ${digit} first)
        string(SUBSTRING "${hex}" ${rest} -1 tail)
        set(hex "${first}--${tail}")
    endforeach()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()
read_ram(${WORK}/dump.spc 256 spc_ram)
read_ram(${WORK}/aram.bin 0 aram)
if(NOT spc_ram STREQUAL aram)
    message(FATAL_ERROR "the SPC dump's RAM is not the sound RAM")
endif()

# A file cut inside a chunk: refused whole, with exit code 1 and the reason.
execute_process(COMMAND head -c 2000 ${WORK}/state.bin OUTPUT_FILE ${WORK}/cut.bin)
execute_process(COMMAND ${HEADLESS} ${ROM} --quiet --frames 1 --load-state ${WORK}/cut.bin
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1 OR NOT output MATCHES "cut.bin: ")
    message(FATAL_ERROR "a cut state file gave ${result}:\n${output}")
endif()
execute_process(COMMAND ${HEADLESS} ${ROM} --quiet --frames 1 --load-state ${WORK}/state.bin
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the whole state file gave ${result}:\n${output}")
endif()
