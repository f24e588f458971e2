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
    add_test(NAME tone_road_null_sink
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tone_check.py play $<TARGET_FILE:tone_player>
            ${VORLAN_ROM_OUTPUT_DIR}/tone_steady.sfc $<TARGET_FILE:vorlan-wav-check>
            ${CMAKE_SOURCE_DIR}/tests/roms/tone_steady_road.sound
            ${CMAKE_BINARY_DIR}/tone_road/null_sink)
    # Without an audio device the game plays on, paced and silent.
    add_test(NAME tone_road_no_device
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tone_check.py nodevice
            $<TARGET_FILE:tone_player> ${VORLAN_ROM_OUTPUT_DIR}/tone_steady.sfc
            ${CMAKE_BINARY_DIR}/tone_road/no_device)
    set_tests_properties(tone_road_null_sink tone_road_no_device PROPERTIES RUN_SERIAL ON
        TIMEOUT 240 SKIP_RETURN_CODE 77)
endif()
