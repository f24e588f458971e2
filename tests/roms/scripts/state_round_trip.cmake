# Saves and loads a state through vorlan-headless: a ROM run for FIRST + SECOND frames in one go
# must leave the same memories (the save RAM too: a coprocessor's work RAM) and last picture as
# a run of FIRST frames that saves its state
# (--save-state) followed by a run that loads it (--load-state) and goes on for SECOND frames.
# Usage: cmake -DHEADLESS=exe -DROM=image [-DINPUT=file] -DFIRST=n -DSECOND=n -DWORK=dir
#        -P state_round_trip.cmake
# The input must hold one button state from frame 1 on: each run counts its frames from 1.
# Without one the pads stay released.
# Sound RAM $F2, $F4-$F7 and $FA-$FC are not compared: the sound state keeps the DSP address,
# the ports and the timer targets there, so a loaded state leaves them in the RAM under the
# sound CPU's registers, where the sound CPU never reads them.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
math(EXPR total "${FIRST} + ${SECOND}")
set(kinds wram vram cgram oam aram sram)

set(input_args)
if(INPUT)
    set(input_args --input ${INPUT})
endif()

function(run_headless name)
    execute_process(COMMAND ${HEADLESS} ${ROM} ${input_args} --quiet ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "vorlan-headless (${name}) failed (${result}):\n${output}")
    endif()
endfunction()

function(dump_args prefix out)
    set(args --png ${WORK}/${prefix}.png)
    foreach(kind ${kinds})
        list(APPEND args --dump-${kind} ${WORK}/${prefix}.${kind})
    endforeach()
    set(${out} ${args} PARENT_SCOPE)
endfunction()

dump_args(whole whole_args)
run_headless(whole --frames ${total} ${whole_args})
run_headless(saving --frames ${FIRST} --save-state ${WORK}/state.bin)
dump_args(loaded loaded_args)
run_headless(loading --frames ${SECOND} --load-state ${WORK}/state.bin ${loaded_args})

# The file's bytes as hex, with the sound RAM's register bytes blanked.
function(read_compared file out)
    file(READ ${file} hex HEX)
    if(file MATCHES "\\.aram$")
        foreach(at 242 244 245 246 247 250 251 252)
            math(EXPR digit "${at} * 2")
            math(EXPR rest "${digit} + 2")
            string(SUBSTRING "${hex}" 0 ${digit} head)
            string(SUBSTRING "${hex}" ${rest} -1 tail)
            set(hex "${head}--${tail}")
        endforeach()
    endif()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

set(differ "")
foreach(item png ${kinds})
    read_compared(${WORK}/whole.${item} whole_bytes)
    read_compared(${WORK}/loaded.${item} loaded_bytes)
    if(NOT whole_bytes STREQUAL loaded_bytes)
        string(APPEND differ " ${item}")
    endif()
endforeach()
if(differ)
    message(FATAL_ERROR "after a save at frame ${FIRST} and a load, these differ from one run "
        "of ${total} frames:${differ}")
endif()
message(STATUS "a save at frame ${FIRST} and a load leave the run of ${total} frames unchanged")
