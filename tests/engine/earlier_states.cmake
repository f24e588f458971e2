# States the build before the synthesizer's chunk saved, which must keep loading
# (tests/engine/files/earlier_states/README.md): each is unpacked into the built ROMs' folder at
# configure time, and the test earlier_state_<name> loads it into its ROM headless, runs on and
# compares WRAM with <name>.expect (tests/roms/scripts/check_rom.cmake).
set(earlier_states ${CMAKE_CURRENT_LIST_DIR}/files/earlier_states)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${earlier_states}/states.tar.xz)
if(vorlan_rom_checks AND TARGET vorlan-headless AND DEFINED VORLAN_ROM_OUTPUT_DIR)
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
endif()
