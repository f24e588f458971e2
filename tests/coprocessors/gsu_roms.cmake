# Super FX test ROMs (tests/roms/gsu_*.s, GSU code through include/gsu.inc) on a GSU header:
# LoROM, cartridge type $13, the GSU RAM code in $FFBD.
set(gsu_header MAP lorom CART_TYPE 0x13)
# Arithmetic results and flags stored by the GSU, copied into WRAM.
vorlan_add_rom(NAME gsu_arith SOURCES ../roms/gsu_arith.s ${gsu_header} EXPANSION 0x05
    EXPECT ../roms/gsu_arith.expect)
# The STOP interrupt counted by the main CPU, and none with CFGR bit 7.
vorlan_add_rom(NAME gsu_irq SOURCES ../roms/gsu_irq.s ${gsu_header} EXPANSION 0x05
    EXPECT ../roms/gsu_irq.expect)
