# Self-test of vorlan-wav-check: runs it over one WAV of the tone ROM with a table of
# expectation files, and checks that each passes, fails or is refused as it should, and why. A
# checker that passed whatever the sound was would let every sound check pass.
# Usage: cmake -DHEADLESS=exe -DCHECKER=exe -DROM=sound_tone.sfc -DWORK=dir -P wav_check_selftest.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(wav ${WORK}/tone.wav)
execute_process(COMMAND ${HEADLESS} ${ROM} --frames 90 --wav ${wav} --quiet
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "vorlan-headless failed (${result}):\n${output}")
endif()

# name | mode | exit code wanted (0 pass, 1 a check failed, 2 refused) | regex of the output |
# expectation lines. The tone ROM plays 1000 Hz, then 500 Hz (sound_tone.sound).
set(cases
    "the right pitch|play|0|ok   tone L 20..280 ms: 1000.0000 Hz|tone 20 280 L 1000 0.05"
    "a pitch a step off|play|1|FAIL tone L|tone 20 280 L 1000.49 0.05"
    "the second note is not the first|play|1|FAIL tone R 540..790 ms: 500.0000|tone 540 790 R 1000 1"
    "a level too low|play|1|FAIL rms L|rms 20 280 L 5000 6000"
    "sound where silence is wanted|play|1|FAIL silent 200..400 ms: peak [1-9]|silent 200 400 0"
    "the stop in the wrong place|play|1|FAIL stops|stops 0 450 300 301"
    "a tone's sign changes, twice its frequency|play|0|ok   crossings L 20..280 ms: 2000.0|crossings 20 280 L 1990 2010"
    "sign changes too few|play|1|FAIL crossings R|crossings 20 280 R 3000 5000"
    "a steady tone keeps its phase|play|0|ok   phase L 20..280 ms: largest jump 0.0|phase 20 280 L 0.5"
    "a break between two notes is a break of phase|play|1|FAIL phase L|phase 20 790 L 0.5"
    "the onset in the wrong place|play|1|FAIL onset|onset 0 10"
    "notes with no stepped tone beside them are not judged|play|1|FAIL notes L 20..790 ms: [0-9]+ notes, 0 judged|notes 20 790 L 1000 200 300 500 10 2 1"
    "too few notes for the span are lost or merged|play|1|FAIL notes L 20..790 ms: [0-9]+ notes where the span holds 7|notes 20 790 L 1000 20 30 100 10 2 0"
    "one failure among passes fails|play|1|3 checks, 1 failed|onset 80 120\ntone 20 280 L 1000 0.05\ntone 20 280 L 999 0.05"
    "an unknown check|play|2|unknown check `pitch`|pitch 20 280 L 1000"
    "a resume check in play mode|play|2|`same_tone` belongs to the resume mode|same_tone 0 10 L 1"
    "a missing number|play|2|cannot read `rms`|rms 20 280 L 5000"
    "a notes line short of its count|play|2|cannot read `notes`|notes 20 280 L 1000 30 40 130 10 2"
    "a span that ends before it starts|play|2|cannot read `tone`|tone 280 20 L 1000 1"
    "nothing to check|play|2|nothing to check|# a comment\nframes 90"
    "the same run resumes the same|resume|0|largest difference 0|align 0 500 0 0 0\nsame_tone 20 280 L 0.01\nsame_stop 0 450 0"
    "a resumed run that is not the same|resume|1|FAIL align|align 0 500 1 5 0")

set(problems "")
foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 mode)
    list(GET entry 2 wanted)
    list(GET entry 3 pattern)
    list(GET entry 4 lines)
    string(REPLACE "\\n" "\n" lines "${lines}")
    file(WRITE ${WORK}/case.expect "${lines}\n")
    if(mode STREQUAL play)
        set(args play ${wav} ${WORK}/case.expect)
    else()
        # The run against itself, resumed at its start.
        file(WRITE ${WORK}/empty.wav "")
        execute_process(COMMAND ${HEADLESS} ${ROM} --frames 0 --wav ${WORK}/empty.wav --quiet
            OUTPUT_QUIET ERROR_QUIET)
        set(args resume ${wav} ${WORK}/empty.wav ${wav} ${WORK}/case.expect)
    endif()
    execute_process(COMMAND ${CHECKER} ${args}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL wanted)
        string(APPEND problems "  ${name}: exit ${result}, wanted ${wanted}:\n${output}\n")
    elseif(NOT output MATCHES "${pattern}")
        string(APPEND problems "  ${name}: the output does not say `${pattern}`:\n${output}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "vorlan-wav-check judged wrong:\n${problems}")
endif()
list(LENGTH cases count)
message(STATUS "vorlan-wav-check judged all ${count} cases right")
