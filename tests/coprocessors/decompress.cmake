# The decompressor test ROMs. vorlan-pack-tiles, built from the test encoders, writes their
# packed tiles and the same tiles unpacked as assembly at build time; a cross build cannot run
# it, so only native builds make these ROMs.
if(CMAKE_CROSSCOMPILING OR NOT COMMAND vorlan_add_rom)
    return()
endif()

add_executable(vorlan-pack-tiles ${CMAKE_CURRENT_LIST_DIR}/pack_tiles.cpp)
target_link_libraries(vorlan-pack-tiles PRIVATE vorlan_console)

foreach(chip sdd1 spc7110)
    set(${chip}_tiles ${CMAKE_BINARY_DIR}/roms/${chip}_tiles.s)
    add_custom_command(OUTPUT ${${chip}_tiles}
        COMMAND vorlan-pack-tiles ${chip} ${${chip}_tiles}
        DEPENDS vorlan-pack-tiles
        COMMENT "Packing the ${chip} test ROM's tiles"
        VERBATIM)
endforeach()

# Two streams by decompressing DMA into VRAM, checked there (cartridge type $43: ROM and chip).
vorlan_add_rom(NAME sdd1_decompress SOURCES ../roms/sdd1_decompress.s ${sdd1_tiles}
    MAP lorom BANKS 4 MAP_MODE 0x32 CART_TYPE 0x43 EXPECT ../roms/sdd1_decompress.expect)
# Three streams from a 2 MB image's data ROM: by DMA from bank $50, through $4800 and bank $50.
vorlan_add_rom(NAME spc7110_decompress SOURCES ../roms/spc7110_decompress.s ${spc7110_tiles}
    MAP hirom BANKS 32 MAP_MODE 0x3A CART_TYPE 0xF5 EXPECT ../roms/spc7110_decompress.expect)
