# SA-1 test ROMs on an SA-1 header: map $23, cartridge type $35, 32 KB of BW-RAM.
set(sa1_header MAP lorom MAP_MODE 0x23 CART_TYPE 0x35 SRAM_CODE 0x05)
# The SA-1's table, arithmetic, DMA, type-2 conversion and interrupts both ways.
vorlan_add_rom(NAME sa1_basic SOURCES ../roms/sa1_basic.s ${sa1_header}
    EXPECT ../roms/sa1_basic.expect)
# Both CPUs busy in tight loops: the benchmark (vorlan-bench build/native/roms/sa1_bench.sfc).
vorlan_add_rom(NAME sa1_bench SOURCES ../roms/sa1_bench.s ${sa1_header})
# Both CPUs at work every frame, interrupting each other: a state saved and loaded through
# vorlan-headless matches an uninterrupted run.
vorlan_add_rom(NAME sa1_frames SOURCES ../roms/sa1_frames.s ${sa1_header}
    EXPECT ../roms/sa1_frames.expect)
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_sa1_frames)
    add_test(NAME rom_sa1_state_round_trip
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/sa1_frames.sfc
            -DINPUT=${VORLAN_ROMS_DIR}/gsu_plot.input -DFIRST=5 -DSECOND=4
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/sa1_frames.dir/round-trip
            -P ${VORLAN_ROMS_DIR}/scripts/state_round_trip.cmake)
endif()
# A type-1 conversion: the main CPU's DMA from BW-RAM receives bitplane tiles (vram lines).
vorlan_add_rom(NAME sa1_convert SOURCES ../roms/sa1_convert.s ${sa1_header}
    EXPECT ../roms/sa1_convert.expect)
# The main CPU's access times on this board: loops in I-RAM and WRAM timed by the H/V counters.
vorlan_add_rom(NAME sa1_speed SOURCES ../roms/sa1_speed.s ${sa1_header})
