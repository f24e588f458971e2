# Sound checks of the test ROMs: the ROMs run headless with --wav, and vorlan-wav-check
# (sound_check/) measures the WAV against the ROM's .sound expectation file: pitch, level,
# silence, and a run resumed from a saved state against a straight one.

# The measures are unit-tested in apu_tests too (sound_check/wav_analysis_test.cpp).
if(TARGET apu_tests)
    target_sources(apu_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_check/wav_analysis.cpp)
endif()

if(NOT TARGET vorlan-headless)
    return()
endif()
add_executable(vorlan-wav-check ${CMAKE_CURRENT_LIST_DIR}/sound_check/wav_check_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_check/wav_analysis.cpp)
target_link_libraries(vorlan-wav-check PRIVATE vorlan_options)

# vorlan_sound_check(NAME test ROM rom-name EXPECT file MODE play|resume)
function(vorlan_sound_check)
    cmake_parse_arguments(S "" "NAME;ROM;EXPECT;MODE" "" ${ARGN})
    if(NOT TARGET rom_${S_ROM} OR NOT vorlan_rom_checks)
        return()
    endif()
    get_filename_component(expect ${S_EXPECT} ABSOLUTE BASE_DIR ${VORLAN_ROMS_DIR})
    add_test(NAME ${S_NAME}
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DCHECKER=$<TARGET_FILE:vorlan-wav-check> -DROM=${VORLAN_ROM_OUTPUT_DIR}/${S_ROM}.sfc
            -DEXPECT=${expect} -DWORK=${VORLAN_ROM_OUTPUT_DIR}/${S_NAME}.check -DMODE=${S_MODE}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sound_check/run_sound_check.cmake)
endfunction()

# The tone ROM: pitch, level, key-off and silence of its two notes.
vorlan_sound_check(NAME sound_tone_wav ROM sound_tone EXPECT sound_tone.sound MODE play)

# A steady tone whose period does not divide a sound block: its pitch, level and unbroken phase.
vorlan_sound_check(NAME tone_steady_wav ROM tone_steady EXPECT tone_steady.sound MODE play)

# Short notes over a stepped tone: each note's length and spacing, the clock unbroken.
vorlan_sound_check(NAME tone_notes_wav ROM tone_notes EXPECT tone_notes.sound MODE play)

# The demo's tune: each note's pitch, its level, the gaps, and the tune starting over.
vorlan_sound_check(NAME demo_wav ROM demo EXPECT demo.sound MODE play)

# Echo (delay, tap, feedback and echo volume from the delayed copies' times and levels) and the
# noise generator (its rate from the sign changes, its level).
vorlan_sound_check(NAME sound_effects_wav ROM sound_effects EXPECT sound_effects.sound MODE play)

# The tone ROM saved mid-note and resumed from the state, against a straight run.
vorlan_sound_check(NAME sound_tone_resume ROM sound_tone EXPECT sound_tone.resume MODE resume)
# Held notes with echo and noise saved and resumed from the state file: the same samples.
vorlan_sound_check(NAME sound_held_resume ROM sound_held EXPECT sound_held.resume MODE resume)

# vorlan_sound_split(NAME test ROM rom-name FRAMES n SAVES frame...): one straight run of n
# frames against runs split at each frame by a saved state; the halves must hold the straight
# run's samples exactly, the count included.
function(vorlan_sound_split)
    cmake_parse_arguments(S "" "NAME;ROM;FRAMES" "SAVES" ${ARGN})
    if(NOT TARGET rom_${S_ROM} OR NOT vorlan_rom_checks)
        return()
    endif()
    string(REPLACE ";" "\\;" saves "${S_SAVES}")
    add_test(NAME ${S_NAME}
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/${S_ROM}.sfc -DWORK=${VORLAN_ROM_OUTPUT_DIR}/${S_NAME}.check
            -DFRAMES=${S_FRAMES} -DSAVES=${saves}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sound_check/split_runs.cmake)
endfunction()

# A driver uploaded block by block through the boot program, saved mid-upload (frames 1 to 5),
# as it starts and while it plays; the tone and held notes at their resume checks' frames.
vorlan_sound_split(NAME sound_upload_split ROM sound_upload FRAMES 90 SAVES 1 2 3 4 5 6 8 30)
vorlan_sound_split(NAME sound_tone_split ROM sound_tone FRAMES 90 SAVES 2 15 40)
vorlan_sound_split(NAME sound_held_split ROM sound_held FRAMES 90 SAVES 2 30 61)

# The checker itself, over a table of expectations that must pass, fail or be refused.
if(TARGET rom_sound_tone AND vorlan_rom_checks)
    add_test(NAME wav_check_judges_right
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DCHECKER=$<TARGET_FILE:vorlan-wav-check>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/sound_tone.sfc
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/wav_check_selftest
            -P ${CMAKE_CURRENT_LIST_DIR}/sound_check/wav_check_selftest.cmake)
endif()
