# Test ROMs of the command-level chips (sources in tests/roms/coprocessors/): the DSP-1 at its
# three port places, the DSP-2, the Cx4 with DMA from its RAM into VRAM, and a state saved in
# the middle of a DSP-1 parameter sequence.
set(dir ../roms/coprocessors)
vorlan_add_rom(NAME dsp1_hirom SOURCES ${dir}/dsp1.s MAP hirom CART_TYPE 0x03
    EXPECT ${dir}/dsp1.expect)
# Header ROM size code 11 (16 Mbit) moves the port to banks $60-$6F.
vorlan_add_rom(NAME dsp1_lorom_16m SOURCES ${dir}/dsp1.s MAP lorom BANKS 64 CART_TYPE 0x03
    EXPECT ${dir}/dsp1.expect)
vorlan_add_rom(NAME dsp1_lorom SOURCES ${dir}/dsp1.s MAP lorom BANKS 8 CART_TYPE 0x03
    EXPECT ${dir}/dsp1.expect)
vorlan_add_rom(NAME dsp1_resume SOURCES ${dir}/dsp1_resume.s MAP lorom BANKS 8 CART_TYPE 0x03
    EXPECT ${dir}/dsp1_resume.expect)
vorlan_add_rom(NAME dsp2 SOURCES ${dir}/dsp2.s MAP lorom BANKS 8 CART_TYPE 0x05
    EXPECT ${dir}/dsp2.expect)
vorlan_add_rom(NAME cx4 SOURCES ${dir}/cx4.s MAP lorom BANKS 8 MAP_MODE 0x20 CART_TYPE 0xF3
    EXPECT ${dir}/cx4.expect)
# The same with its title padded with zeros and licensee $33, as test programs have it: a Cx4
# cartridge still, not a memory pack.
vorlan_add_rom(NAME cx4_zero_padded SOURCES ${dir}/cx4.s MAP lorom BANKS 8 MAP_MODE 0x20
    CART_TYPE 0xF3 LICENSEE 0x33 ZERO_PADDED_TITLE EXPECT ${dir}/cx4.expect)

# Saved at frame 12, between the low and the high byte of a Parameter word, and loaded again.
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_dsp1_resume)
    add_test(NAME rom_dsp1_resume_state_round_trip
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/dsp1_resume.sfc
            -DINPUT=${VORLAN_ROMS_DIR}/replay_held.input -DFIRST=12 -DSECOND=40
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/dsp1_resume.dir/round-trip
            -P ${VORLAN_ROMS_DIR}/scripts/state_round_trip.cmake)
endif()

# The S-RTC clock on its MODE25 board (the title selects it): set, two seconds, read back.
vorlan_add_rom(NAME srtc_clock SOURCES ${dir}/srtc_clock.s MAP hirom MAP_MODE 0x35 CART_TYPE 0x02
    SRAM_CODE 0x01 EXPECT ${dir}/srtc_clock.expect)
# Resumed from the clock block srtc_clock's check writes back (--rtc), a known host time later.
# Both run in UTC, since the S-RTC reads its digits in local time.
vorlan_add_rom(NAME srtc_resume SOURCES ${dir}/srtc_resume.s MAP hirom MAP_MODE 0x35
    CART_TYPE 0x02 SRAM_CODE 0x01 EXPECT ${dir}/srtc_resume.expect)
if(TEST rom_srtc_resume)
    set_tests_properties(rom_srtc_clock PROPERTIES ENVIRONMENT TZ=UTC
        FIXTURES_SETUP srtc_clock_block)
    set_tests_properties(rom_srtc_resume PROPERTIES ENVIRONMENT TZ=UTC
        FIXTURES_REQUIRED srtc_clock_block)
endif()
# The SPC7110 clock from a fresh start: run, set, two seconds, read back by the serial protocol.
vorlan_add_rom(NAME spc7110_clock SOURCES ${dir}/spc7110_clock.s MAP hirom BANKS 16
    MAP_MODE 0x3A CART_TYPE 0xF9 EXPECT ${dir}/spc7110_clock.expect)

# A memory-pack game on the base-unit board, run as a cartridge, and booted through a stand-in
# base-unit image of our own (--pack with boot_from_bsrom): both must reach the same game.
vorlan_add_rom(NAME bsx_base SOURCES ${dir}/bsx_base.s MAP lorom BANKS 2)
vorlan_add_rom(NAME bsx_game SOURCES ${dir}/bsx_game.s MAP lorom BANKS 2
    EXPECT ${dir}/bsx_game.expect)
vorlan_add_rom(NAME bsx_boot SOURCES ${dir}/bsx_game.s MAP lorom BANKS 2
    EXPECT ${dir}/bsx_boot.expect)
