# Runs a test ROM headless with --wav and checks the sound with vorlan-wav-check.
# Usage: cmake -DHEADLESS=exe -DCHECKER=exe -DROM=image -DEXPECT=file -DWORK=dir
#              -DMODE=play|resume -P run_sound_check.cmake
#
# play:   `frames N` in the expectation file: one run of N frames.
# resume: `frames N M`: one straight run of N + M frames; one of N frames that saves the state
#         at its end; one of M frames from that state. The checker compares the last two with
#         the first.

file(STRINGS ${EXPECT} lines REGEX "^[ \t]*frames[ \t]")
list(LENGTH lines count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "${EXPECT}: needs one `frames` line")
endif()
string(REGEX REPLACE "#.*" "" lines "${lines}")
string(STRIP "${lines}" lines)
if(MODE STREQUAL play AND lines MATCHES "^frames[ \t]+([0-9]+)$")
    set(frames ${CMAKE_MATCH_1})
elseif(MODE STREQUAL resume AND lines MATCHES "^frames[ \t]+([0-9]+)[ \t]+([0-9]+)$")
    set(before ${CMAKE_MATCH_1})
    set(after ${CMAKE_MATCH_2})
    math(EXPR frames "${before} + ${after}")
else()
    message(FATAL_ERROR "${EXPECT}: expected `frames N` (play) or `frames N M` (resume), got "
        "`${lines}` in mode ${MODE}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)

if(MODE STREQUAL play)
    run_headless(--frames ${frames} --wav ${WORK}/sound.wav)
    set(check_args play ${WORK}/sound.wav ${EXPECT})
else()
    run_headless(--frames ${frames} --wav ${WORK}/straight.wav)
    run_headless(--frames ${before} --wav ${WORK}/first.wav --save-state ${WORK}/saved.state)
    run_headless(--frames ${after} --load-state ${WORK}/saved.state --wav ${WORK}/resumed.wav)
    set(check_args resume ${WORK}/straight.wav ${WORK}/first.wav ${WORK}/resumed.wav ${EXPECT})
endif()

execute_process(COMMAND ${CHECKER} ${check_args}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ROM}: the sound checks failed (${result})")
endif()
