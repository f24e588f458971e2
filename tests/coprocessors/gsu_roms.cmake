# Super FX test ROMs (tests/roms/gsu_*.s, GSU code through include/gsu.inc) on a GSU header:
# LoROM, cartridge type $13, the GSU RAM code in $FFBD.
set(gsu_header MAP lorom CART_TYPE 0x13)
# Arithmetic results and flags stored by the GSU, copied into WRAM.
vorlan_add_rom(NAME gsu_arith SOURCES ../roms/gsu_arith.s ${gsu_header} EXPANSION 0x05
    EXPECT ../roms/gsu_arith.expect)
# The same with its title padded with zeros and licensee $33: a Super FX cartridge still, not a
# memory pack.
vorlan_add_rom(NAME gsu_arith_zero_padded SOURCES ../roms/gsu_arith.s ${gsu_header}
    EXPANSION 0x05 LICENSEE 0x33 ZERO_PADDED_TITLE EXPECT ../roms/gsu_arith.expect)
# The STOP interrupt counted by the main CPU, and none with CFGR bit 7.
vorlan_add_rom(NAME gsu_irq SOURCES ../roms/gsu_irq.s ${gsu_header} EXPANSION 0x05
    EXPECT ../roms/gsu_irq.expect)
# A picture plotted by the GSU in 2, 4 and 8 bitplanes, copied by DMA into VRAM and shown.
foreach(depth 2 4 8)
    vorlan_add_rom(NAME gsu_plot${depth} SOURCES ../roms/gsu_plot${depth}.s ${gsu_header}
        EXPANSION 0x05 EXPECT ../roms/gsu_plot${depth}.expect)
endforeach()
if(TARGET vorlan_headless_host AND TARGET rom_gsu_plot8)
    vorlan_add_gtest(gsu_rom_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/gsu_rom_pictures.cpp
        LIBS vorlan_headless_host)
    target_compile_definitions(gsu_rom_tests PRIVATE VORLAN_ROM_OUTPUT_DIR="${VORLAN_ROM_OUTPUT_DIR}")
    add_dependencies(gsu_rom_tests rom_gsu_plot2 rom_gsu_plot4 rom_gsu_plot8)
endif()

# A state saved and loaded through vorlan-headless while the GSU plots (it ends at frame 10).
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_gsu_plot4)
    add_test(NAME rom_gsu_state_round_trip
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/gsu_plot4.sfc
            -DINPUT=${VORLAN_ROMS_DIR}/gsu_plot.input -DFIRST=5 -DSECOND=9
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/gsu_plot4.dir/round-trip
            -P ${VORLAN_ROMS_DIR}/scripts/state_round_trip.cmake)
endif()

# The GSU-bound scene of the benchmark (vorlan-bench build/native/roms/bench_gsu.sfc).
vorlan_add_rom(NAME bench_gsu SOURCES ../roms/bench_gsu.s ${gsu_header} EXPANSION 0x05)
