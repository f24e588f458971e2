# The tone through the renderer host under Wine: tone_player plays tone_steady on the real
# devices while tone_check.py records the PulseAudio null sink and checks pitch, level and phase
# with vorlan-wav-check (built for Windows here, since the windows build has no native tools);
# short notes after a game switch, judged where the recording keeps the sound CPU's time; and
# the tone without an audio device: paced, the failure logged, nothing heard.
if(WIN32 AND TARGET vorlan_win32 AND TARGET rom_tone_steady)
    add_executable(tone_player ${CMAKE_CURRENT_LIST_DIR}/tone_player_win32.cpp)
    target_link_libraries(tone_player PRIVATE vorlan_win32 vorlan_host vorlan_console)
    if(NOT TARGET vorlan-wav-check)
        add_executable(vorlan-wav-check ${CMAKE_SOURCE_DIR}/tests/apu/sound_check/wav_check_main.cpp
            ${CMAKE_SOURCE_DIR}/tests/apu/sound_check/wav_analysis.cpp)
        target_link_libraries(vorlan-wav-check PRIVATE vorlan_options)
    endif()
    # A check of ROM played after the demo's tune, which the ROM then replaces as File > open
    # switches games: tone_check.py in MODE (switch or notes) against tests/roms/EXPECT; any
    # more arguments are more test properties.
    function(tone_road_after_demo name mode rom expect timeout)
        if(NOT TARGET rom_demo OR NOT TARGET rom_${rom})
            return()
        endif()
        add_test(NAME ${name}
            COMMAND python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tone_check.py ${mode}
                $<TARGET_FILE:tone_player> ${VORLAN_ROM_OUTPUT_DIR}/${rom}.sfc
                $<TARGET_FILE:vorlan-wav-check> ${CMAKE_SOURCE_DIR}/tests/roms/${expect}
                ${VORLAN_ROM_OUTPUT_DIR}/demo.sfc ${CMAKE_BINARY_DIR}/tone_road/${name})
        set_tests_properties(${name} PROPERTIES RUN_SERIAL ON TIMEOUT ${timeout}
            SKIP_RETURN_CODE 77 ${ARGN})
    endfunction()
    # Opt-in (-DVORLAN_SOUND_ROAD=ON): on a loaded machine Wine's output to the sink drops out
    # for 10 to 15 ms at times, which breaks the phase whatever the road does.
    option(VORLAN_SOUND_ROAD "Record the tone from the PulseAudio null sink under Wine" OFF)
    if(VORLAN_SOUND_ROAD)
        add_test(NAME tone_road_null_sink
            COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tone_check.py play $<TARGET_FILE:tone_player>
                ${VORLAN_ROM_OUTPUT_DIR}/tone_steady.sfc $<TARGET_FILE:vorlan-wav-check>
                ${CMAKE_SOURCE_DIR}/tests/roms/tone_steady_road.sound
                ${CMAKE_BINARY_DIR}/tone_road/null_sink)
        set_tests_properties(tone_road_null_sink PROPERTIES RUN_SERIAL ON TIMEOUT 240
            SKIP_RETURN_CODE 77 ENVIRONMENT VORLAN_SOUND_ROAD=1)
        # The same tone after the demo's tune has played and the tone ROM took its place.
        tone_road_after_demo(tone_road_after_switch switch tone_steady tone_steady_road.sound 300
            ENVIRONMENT VORLAN_SOUND_ROAD=1)
    endif()
    # Short notes after the same switch: each note's length and spacing, judged where the
    # clock beside the notes shows that the recording neither dropped out nor had time put in,
    # so it runs always.
    tone_road_after_demo(tone_road_notes_after_switch notes tone_notes tone_notes_road.sound 240)
    # Without an audio device the game plays on, paced and silent.
    add_test(NAME tone_road_no_device
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tone_check.py nodevice
            $<TARGET_FILE:tone_player> ${VORLAN_ROM_OUTPUT_DIR}/tone_steady.sfc
            ${CMAKE_BINARY_DIR}/tone_road/no_device)
    set_tests_properties(tone_road_no_device PROPERTIES RUN_SERIAL ON TIMEOUT 240
        SKIP_RETURN_CODE 77)
endif()
