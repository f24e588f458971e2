# The renderer host's contract with the real console runs built test ROMs and measures the
# sound it hands the device with the WAV checker's measures; the game switch plays two of them
# through the session's road.
if(NOT TARGET output_tests)
    return()
endif()
target_sources(output_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/apu/sound_check/wav_analysis.cpp)
if(TARGET rom_demo AND TARGET rom_sound_tone AND TARGET rom_tone_steady AND
   TARGET rom_sound_effects)
    add_dependencies(output_tests rom_demo rom_sound_tone rom_tone_steady rom_sound_effects)
    target_compile_definitions(output_tests PRIVATE
        VORLAN_TEST_ROMS_DIR="${VORLAN_HOST_ROOT}${VORLAN_ROM_OUTPUT_DIR}")
endif()
