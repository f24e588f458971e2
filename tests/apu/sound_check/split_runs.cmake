# Runs a test ROM headless once straight with --wav, and split at each given frame: a run that
# saves the state there, then a run from that state to the same end. Both halves' samples, one
# after the other, must be the straight run's exactly, and end with it: the same count, no
# tolerance. The run from the state counts no frames of its own before the load, so this
# checks that it asks for the shares of a second the straight run asks for from that frame on.
# STATES, when given, names a state file for each frame of SAVES, which an earlier build saved
# there: the second half loads it in place of a state of its own, and the WRAM it leaves must
# be the straight run's as well, since nothing else shows that the file put the program where
# the straight run had it.
# Usage: cmake -DHEADLESS=exe -DROM=image -DWORK=dir -DFRAMES=n -DSAVES="a;b;..."
#              [-DSTATES="file-a;file-b;..."] -P split_runs.cmake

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

# With STATES the straight run and each second half dump WRAM as well.
set(straight_wram)
if(DEFINED STATES)
    list(LENGTH SAVES saves)
    list(LENGTH STATES states)
    if(NOT saves EQUAL states)
        message(FATAL_ERROR "${saves} frames in SAVES, but ${states} files in STATES")
    endif()
    set(straight_wram --dump-wram ${WORK}/straight.wram)
endif()
run_headless(--frames ${FRAMES} --wav ${WORK}/straight.wav ${straight_wram})
read_samples(${WORK}/straight.wav straight straight_frames)
if(straight_frames EQUAL 0)
    message(FATAL_ERROR "${ROM}: the straight run wrote no sound")
endif()
set(failures 0)
foreach(save state IN ZIP_LISTS SAVES STATES)
    math(EXPR rest "${FRAMES} - ${save}")
    set(resumed_wram)
    if(DEFINED STATES)
        run_headless(--frames ${save} --wav ${WORK}/first_${save}.wav)
        set(resumed_wram --dump-wram ${WORK}/resumed_${save}.wram)
    else()
        set(state ${WORK}/saved_${save}.state)
        run_headless(--frames ${save} --wav ${WORK}/first_${save}.wav --save-state ${state})
    endif()
    run_headless(--frames ${rest} --load-state ${state} --wav ${WORK}/resumed_${save}.wav
        ${resumed_wram})
    read_samples(${WORK}/first_${save}.wav first first_frames)
    read_samples(${WORK}/resumed_${save}.wav resumed resumed_frames)
    math(EXPR split_frames "${first_frames} + ${resumed_frames}")
    set(wram_differs FALSE)
    if(DEFINED STATES)
        file(READ ${WORK}/straight.wram straight_ram HEX)
        file(READ ${WORK}/resumed_${save}.wram resumed_ram HEX)
        if(NOT resumed_ram STREQUAL straight_ram)
            set(wram_differs TRUE)
        endif()
    endif()
    if(NOT split_frames EQUAL straight_frames)
        message("saved after frame ${save}: ${first_frames} + ${resumed_frames} = "
            "${split_frames} sample frames, the straight run has ${straight_frames}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT "${first}${resumed}" STREQUAL "${straight}")
        message("saved after frame ${save}: the samples differ from the straight run's")
        math(EXPR failures "${failures} + 1")
    elseif(wram_differs)
        message("saved after frame ${save}: the WRAM differs from the straight run's")
        math(EXPR failures "${failures} + 1")
    else()
        message("saved after frame ${save}: ${split_frames} sample frames, as the straight run")
    endif()
endforeach()
if(NOT failures EQUAL 0)
    message(FATAL_ERROR "${ROM}: ${failures} split runs differ from the straight run")
endif()
