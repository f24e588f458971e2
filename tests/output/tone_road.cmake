# The tone through the renderer host under Wine: tone_player plays tone_steady on the real
# devices while tone_check.py records the PulseAudio null sink and checks pitch, level and phase
# with vorlan-wav-check (built for Windows here, since the windows build has no native tools);
# and the same without an audio device: paced, the failure logged, nothing heard.
if(WIN32 AND TARGET vorlan_win32 AND TARGET rom_tone_steady)
    add_executable(tone_player ${CMAKE_CURRENT_LIST_DIR}/tone_player_win32.cpp)
    target_link_libraries(tone_player PRIVATE vorlan_win32 vorlan_host vorlan_console)
    if(NOT TARGET vorlan-wav-check)
        add_executable(vorlan-wav-check ${CMAKE_SOURCE_DIR}/tests/apu/sound_check/wav_check_main.cpp
            ${CMAKE_SOURCE_DIR}/tests/apu/sound_check/wav_analysis.cpp)
        target_link_libraries(vorlan-wav-check PRIVATE vorlan_options)
    endif()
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
        # The same tone after the demo's tune has played and the tone ROM took its place, as
        # File > open switches games.
        if(TARGET rom_demo)
            add_test(NAME tone_road_after_switch
                COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tone_check.py switch
                    $<TARGET_FILE:tone_player> ${VORLAN_ROM_OUTPUT_DIR}/tone_steady.sfc
                    $<TARGET_FILE:vorlan-wav-check>
                    ${CMAKE_SOURCE_DIR}/tests/roms/tone_steady_road.sound
                    ${VORLAN_ROM_OUTPUT_DIR}/demo.sfc ${CMAKE_BINARY_DIR}/tone_road/switch)
            set_tests_properties(tone_road_after_switch PROPERTIES RUN_SERIAL ON TIMEOUT 300
                SKIP_RETURN_CODE 77 ENVIRONMENT VORLAN_SOUND_ROAD=1)
        endif()
    endif()
    # Without an audio device the game plays on, paced and silent.
    add_test(NAME tone_road_no_device
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tone_check.py nodevice
            $<TARGET_FILE:tone_player> ${VORLAN_ROM_OUTPUT_DIR}/tone_steady.sfc
            ${CMAKE_BINARY_DIR}/tone_road/no_device)
    set_tests_properties(tone_road_no_device PROPERTIES RUN_SERIAL ON TIMEOUT 240
        SKIP_RETURN_CODE 77)
endif()
