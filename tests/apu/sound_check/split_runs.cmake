# Runs a test ROM headless once straight with --wav, and split at each given frame: a run that
# saves the state there, then a run from that state to the same end. Both halves' samples, one
# after the other, must be the straight run's exactly, and end with it: the same count, no
# tolerance. The run from the state counts no frames of its own before the load, so this
# checks that it asks for the shares of a second the straight run asks for from that frame on.
# Usage: cmake -DHEADLESS=exe -DROM=image -DWORK=dir -DFRAMES=n -DSAVES="a;b;..."
#              -P split_runs.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)

# The samples of a WAV the headless runner wrote (its header is 44 bytes), as hex text, and
# their number of stereo frames.
function(read_samples file out_hex out_frames)
    file(READ ${file} hex OFFSET 44 HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR frames "${digits} / 8")
    set(${out_hex} "${hex}" PARENT_SCOPE)
    set(${out_frames} ${frames} PARENT_SCOPE)
endfunction()

run_headless(--frames ${FRAMES} --wav ${WORK}/straight.wav)
read_samples(${WORK}/straight.wav straight straight_frames)
if(straight_frames EQUAL 0)
    message(FATAL_ERROR "${ROM}: the straight run wrote no sound")
endif()
set(failures 0)
foreach(save ${SAVES})
    math(EXPR rest "${FRAMES} - ${save}")
    run_headless(--frames ${save} --wav ${WORK}/first_${save}.wav
        --save-state ${WORK}/saved_${save}.state)
    run_headless(--frames ${rest} --load-state ${WORK}/saved_${save}.state
        --wav ${WORK}/resumed_${save}.wav)
    read_samples(${WORK}/first_${save}.wav first first_frames)
    read_samples(${WORK}/resumed_${save}.wav resumed resumed_frames)
    math(EXPR split_frames "${first_frames} + ${resumed_frames}")
    if(NOT split_frames EQUAL straight_frames)
        message("saved after frame ${save}: ${first_frames} + ${resumed_frames} = "
            "${split_frames} sample frames, the straight run has ${straight_frames}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT "${first}${resumed}" STREQUAL "${straight}")
        message("saved after frame ${save}: the samples differ from the straight run's")
        math(EXPR failures "${failures} + 1")
    else()
        message("saved after frame ${save}: ${split_frames} sample frames, as the straight run")
    endif()
endforeach()
if(NOT failures EQUAL 0)
    message(FATAL_ERROR "${ROM}: ${failures} split runs differ from the straight run")
endif()
