# States earlier builds saved, which must keep loading (tests/engine/files/earlier_states/
# README.md): each is unpacked into the built ROMs' folder at configure time.
set(earlier_states ${CMAKE_CURRENT_LIST_DIR}/files/earlier_states)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${earlier_states}/states.tar.xz
    ${earlier_states}/driver_states.tar.xz)
if(vorlan_rom_checks AND TARGET vorlan-headless AND DEFINED VORLAN_ROM_OUTPUT_DIR)
    # The build before the synthesizer's chunk: the test earlier_state_<name> loads <name> into
    # its ROM headless, runs on and compares WRAM with <name>.expect
    # (tests/roms/scripts/check_rom.cmake).
    file(ARCHIVE_EXTRACT INPUT ${earlier_states}/states.tar.xz
        DESTINATION ${VORLAN_ROM_OUTPUT_DIR}/earlier_states)
    foreach(state demo.f1 sound_tone.f1 sound_held.f1)
        string(REGEX REPLACE "\\..*" "" rom ${state})
        add_test(NAME earlier_state_${state}
            COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
                -DROM=${VORLAN_ROM_OUTPUT_DIR}/${rom}.sfc -DEXPECT=${earlier_states}/${state}.expect
                -DWORK=${CMAKE_CURRENT_BINARY_DIR}/earlier_states/${state}
                -P ${VORLAN_ROMS_DIR}/scripts/check_rom.cmake)
    endforeach()
    # The build before the load took queued writes behind the sound clock: sound_driver saved
    # after frame N, loaded and run on 60 frames. Its samples must follow those of frames 1 to N of a
    # straight run to that run's end, the count included, and the WRAM must be what the straight
    # run leaves (tests/apu/sound_check/split_runs.cmake).
    file(ARCHIVE_EXTRACT INPUT ${earlier_states}/driver_states.tar.xz
        DESTINATION ${VORLAN_ROM_OUTPUT_DIR}/earlier_states)
    foreach(frame 22 94 136 294)
        set(state sound_driver.f${frame})
        math(EXPR frames "${frame} + 60")
        add_test(NAME earlier_state_${state}
            COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
                -DROM=${VORLAN_ROM_OUTPUT_DIR}/sound_driver.sfc
                -DWORK=${CMAKE_CURRENT_BINARY_DIR}/earlier_states/${state} -DFRAMES=${frames}
                -DSAVES=${frame} -DSTATES=${VORLAN_ROM_OUTPUT_DIR}/earlier_states/${state}.sv0
                -P ${CMAKE_CURRENT_LIST_DIR}/../apu/sound_check/split_runs.cmake)
    endforeach()
endif()
