# Test ROMs that draw known pictures, and the check of chosen pixels of what the headless host
# shows after running them (ppu_rom_pictures.cpp). Native build only: it needs the headless host.
vorlan_add_rom(NAME ppu_scene SOURCES ../roms/ppu_scene.s MAP lorom)
vorlan_add_rom(NAME ppu_mode7 SOURCES ../roms/ppu_mode7.s MAP lorom)
vorlan_add_rom(NAME ppu_hdma SOURCES ../roms/ppu_hdma.s MAP lorom)
vorlan_add_rom(NAME ppu_sprite_sizes SOURCES ../roms/ppu_sprite_sizes.s MAP lorom)

if(TARGET vorlan_headless_host AND TARGET rom_ppu_scene)
    vorlan_add_gtest(ppu_rom_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_rom_pictures.cpp
        LIBS vorlan_headless_host)
    target_compile_definitions(ppu_rom_tests PRIVATE VORLAN_ROM_OUTPUT_DIR="${VORLAN_ROM_OUTPUT_DIR}")
    add_dependencies(ppu_rom_tests rom_ppu_scene rom_ppu_mode7 rom_ppu_hdma rom_ppu_sprite_sizes
        rom_demo)
endif()

# The picture-heavy scene of the benchmark (vorlan-bench build/native/roms/bench_ppu.sfc).
vorlan_add_rom(NAME bench_ppu SOURCES ../roms/bench_ppu.s MAP lorom)
