# Test ROMs: 65C816 assembly assembled and linked by ca65/ld65 (cc65) into
# build/<preset>/roms/<name>.sfc, in every build but the fuzz build.
#
#   vorlan_add_rom(NAME name SOURCES file.s... MAP lorom|hirom [BANKS n | SIZE bytes]
#                  [MAP_MODE m] [CART_TYPE t] [SRAM_CODE c] [EXPANSION e] [LICENSEE l]
#                  [TITLE text] [ZERO_PADDED_TITLE] [EXPECT file])
#
# Sources are relative to the calling file's folder and include include/vorlan.inc (the
# registers, RomHeader, RomVectors and the prologues). BANKS (a power of two, default 1) gives
# the image size: banks of 32 KiB (LoROM) or 64 KiB (HiROM). SIZE gives it in bytes instead, a
# multiple of 8 KiB of at least one bank, so the last bank may be partial. MAP is where the
# header and the banks lie in the file. The header bytes a coprocessor board looks at can be set
# over what RomHeader wrote: MAP_MODE ($FFD5), CART_TYPE ($FFD6), SRAM_CODE ($FFD8), LICENSEE
# ($FFDA), EXPANSION ($FFBD, the coprocessor RAM code) and TITLE (at most 21 characters, padded
# with spaces, or with zeros under ZERO_PADDED_TITLE); numbers are decimal or 0x hex. After linking, tools/fix_checksum.py writes those bytes, checks the header against
# the image and writes its checksum.
#
# ROM checks: when the ROM has an expectation (EXPECT, or <name>.expect beside the first
# source), the test rom_<name> runs vorlan-headless on it and compares WRAM bytes with it; see
# scripts/check_rom.cmake for the file's lines. The checks need the headless host of the
# native build (tools/ is added before tests/, so TARGET vorlan-headless is known here), and
# are registered only when VORLAN_ROM_CHECKS is on.

# On now that the main CPU runs real code. The default is not cached, so a change reaches
# existing build folders; -DVORLAN_ROM_CHECKS=ON|OFF overrides it.
set(vorlan_rom_checks_by_default ON)
if(DEFINED CACHE{VORLAN_ROM_CHECKS})
    set(vorlan_rom_checks ${VORLAN_ROM_CHECKS})
else()
    set(vorlan_rom_checks ${vorlan_rom_checks_by_default})
endif()

find_program(VORLAN_CA65 ca65)
find_program(VORLAN_LD65 ld65)
find_package(Python3 COMPONENTS Interpreter)
if(NOT VORLAN_CA65 OR NOT VORLAN_LD65 OR NOT Python3_Interpreter_FOUND)
    message(WARNING "cc65 (ca65, ld65) or Python 3 not found: the test ROMs are not built")
endif()
set(VORLAN_ROMS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORLAN_ROM_OUTPUT_DIR ${CMAKE_BINARY_DIR}/roms)

function(vorlan_add_rom)
    cmake_parse_arguments(R "ZERO_PADDED_TITLE"
        "NAME;MAP;BANKS;SIZE;MAP_MODE;CART_TYPE;SRAM_CODE;EXPANSION;LICENSEE;TITLE;EXPECT" "SOURCES"
        ${ARGN})
    if(NOT R_NAME OR NOT R_SOURCES OR NOT R_MAP MATCHES "^(lorom|hirom)$")
        message(FATAL_ERROR "vorlan_add_rom(NAME name SOURCES ... MAP lorom|hirom ...)")
    endif()
    if(NOT VORLAN_CA65 OR NOT VORLAN_LD65 OR NOT Python3_Interpreter_FOUND)
        return()
    endif()
    if(R_MAP STREQUAL lorom)
        set(hirom 0)
        set(bank_bytes 32768)
    else()
        set(hirom 1)
        set(bank_bytes 65536)
    endif()
    if(DEFINED R_SIZE)
        if(DEFINED R_BANKS)
            message(FATAL_ERROR "${R_NAME}: BANKS or SIZE, not both")
        endif()
        math(EXPR granule "${R_SIZE} % 8192")
        if(R_SIZE LESS bank_bytes OR NOT granule EQUAL 0)
            message(FATAL_ERROR "${R_NAME}: SIZE must be a multiple of 8 KiB of at least one bank")
        endif()
        set(rom_bytes ${R_SIZE})
    else()
        if(NOT R_BANKS)
            set(R_BANKS 1)
        endif()
        math(EXPR low_bits "${R_BANKS} & (${R_BANKS} - 1)")
        if(R_BANKS LESS 1 OR NOT low_bits EQUAL 0)
            message(FATAL_ERROR "${R_NAME}: BANKS must be a power of two")
        endif()
        math(EXPR rom_bytes "${R_BANKS} * ${bank_bytes}")
    endif()
    set(header_args --size ${rom_bytes})
    foreach(field MAP_MODE CART_TYPE SRAM_CODE EXPANSION LICENSEE)
        if(DEFINED R_${field})
            string(TOLOWER ${field} option)
            string(REPLACE "_" "-" option ${option})
            list(APPEND header_args --${option} ${R_${field}})
        endif()
    endforeach()
    if(DEFINED R_TITLE)
        list(APPEND header_args --title ${R_TITLE})
    endif()
    if(R_ZERO_PADDED_TITLE)
        list(APPEND header_args --zero-padded-title)
    endif()

    # The map: the fixed first bank comes from the template, further banks (the last one
    # perhaps partial) are added here.
    math(EXPR VORLAN_ROM_BANKS "(${rom_bytes} + ${bank_bytes} - 1) / ${bank_bytes}")
    set(VORLAN_ROM_EXTRA_MEMORY "")
    set(VORLAN_ROM_EXTRA_SEGMENTS "")
    foreach(bank RANGE 1 ${VORLAN_ROM_BANKS})
        if(bank EQUAL VORLAN_ROM_BANKS)
            break()
        endif()
        math(EXPR left "${rom_bytes} - ${bank} * ${bank_bytes}")
        if(left GREATER bank_bytes)
            set(left ${bank_bytes})
        endif()
        math(EXPR size "${left}" OUTPUT_FORMAT HEXADECIMAL)
        if(hirom)
            math(EXPR start "0xC00000 + ${bank} * 0x10000" OUTPUT_FORMAT HEXADECIMAL)
        else()
            math(EXPR start "${bank} * 0x10000 + 0x8000" OUTPUT_FORMAT HEXADECIMAL)
        endif()
        string(REPLACE "0x" "$" start ${start})
        string(REPLACE "0x" "$" size ${size})
        string(APPEND VORLAN_ROM_EXTRA_MEMORY
            "    BANK${bank}: start = ${start}, size = ${size}, fill = yes, fillval = $FF;\n")
        string(APPEND VORLAN_ROM_EXTRA_SEGMENTS
            "    BANK${bank}: load = BANK${bank}, type = ro, optional = yes;\n")
    endforeach()
    set(size_code 0)
    while(TRUE)
        math(EXPR covered "1024 << ${size_code}")
        if(covered GREATER_EQUAL rom_bytes)
            break()
        endif()
        math(EXPR size_code "${size_code} + 1")
    endwhile()

    set(work ${VORLAN_ROM_OUTPUT_DIR}/${R_NAME}.dir)
    set(config ${work}/${R_NAME}.cfg)
    configure_file(${VORLAN_ROMS_DIR}/${R_MAP}.cfg.in ${config} @ONLY)

    set(objects)
    foreach(src ${R_SOURCES})
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
        get_filename_component(stem ${src} NAME_WE)
        set(object ${work}/${stem}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${VORLAN_CA65} --cpu 65816 -I ${VORLAN_ROMS_DIR}/include
                -D VORLAN_HIROM=${hirom} -D VORLAN_ROM_SIZE_CODE=${size_code}
                --create-dep ${object}.d -o ${object} ${src}
            DEPENDS ${src}
            DEPFILE ${object}.d
            COMMENT "Assembling ${R_NAME}: ${stem}"
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()

    set(image ${VORLAN_ROM_OUTPUT_DIR}/${R_NAME}.sfc)
    add_custom_command(OUTPUT ${image}
        COMMAND ${VORLAN_LD65} -C ${config} -m ${work}/${R_NAME}.map -o ${work}/${R_NAME}.bin
            ${objects}
        COMMAND ${Python3_EXECUTABLE} ${VORLAN_ROMS_DIR}/tools/fix_checksum.py
            ${work}/${R_NAME}.bin ${image} ${R_MAP} ${header_args}
        DEPENDS ${objects} ${config} ${VORLAN_ROMS_DIR}/tools/fix_checksum.py
        COMMENT "Linking test ROM ${R_NAME}.sfc"
        VERBATIM)
    add_custom_target(rom_${R_NAME} ALL DEPENDS ${image})

    if(R_EXPECT)
        get_filename_component(expect ${R_EXPECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
    else()
        list(GET R_SOURCES 0 first)
        get_filename_component(first ${first} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
        get_filename_component(folder ${first} DIRECTORY)
        set(expect ${folder}/${R_NAME}.expect)
    endif()
    if(R_EXPECT AND NOT EXISTS ${expect})
        message(FATAL_ERROR "${R_NAME}: no expectation file ${expect}")
    endif()
    if(vorlan_rom_checks AND TARGET vorlan-headless AND EXISTS ${expect})
        add_test(NAME rom_${R_NAME}
            COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless> -DROM=${image}
                -DEXPECT=${expect} -DWORK=${work}/check -P ${VORLAN_ROMS_DIR}/scripts/check_rom.cmake)
    endif()
endfunction()

# The bundled demo (./run.sh runs it): a picture and a sprite that pad 1 moves.
vorlan_add_rom(NAME demo SOURCES demo.s MAP lorom)
# A few instructions that leave their results in WRAM, built in both maps.
vorlan_add_rom(NAME smoke SOURCES smoke.s MAP lorom)
vorlan_add_rom(NAME smoke_hirom SOURCES smoke.s MAP hirom EXPECT smoke.expect)
# The same, run for 7,200 frames: stored times stay in range (run it in the sanitizer build).
vorlan_add_rom(NAME smoke_long_run SOURCES smoke.s MAP lorom EXPECT smoke_long_run.expect)
# Uploads a program to the sound CPU through its boot program and trades values through ports.
vorlan_add_rom(NAME spc_boot SOURCES spc_boot.s MAP lorom)
# Two notes on the sound chip; tests/apu/sound_roms.cmake checks what they sound like.
vorlan_add_rom(NAME sound_tone SOURCES sound_tone.s MAP lorom)
# A steady 1250 Hz tone: the sound stream's phase check, headless and through the renderer.
vorlan_add_rom(NAME tone_steady SOURCES tone_steady.s MAP lorom)
# Short notes over a steady tone: the note checks, headless and through the renderer.
vorlan_add_rom(NAME tone_notes SOURCES tone_notes.s MAP lorom)
# Echo and noise on the sound chip, checked the same way.
vorlan_add_rom(NAME sound_effects SOURCES sound_effects.s MAP lorom)
# Notes held over many frames with envelopes, noise, pitch modulation and echo: the state tests.
vorlan_add_rom(NAME sound_held SOURCES sound_held.s MAP lorom)
# A sample bank and a sequencer sent block after block through the boot program: the state tests.
vorlan_add_rom(NAME sound_upload SOURCES sound_upload.s MAP lorom)
# A driver that writes the sound chip's registers every few hundred clocks: the state tests.
vorlan_add_rom(NAME sound_driver SOURCES sound_driver.s MAP lorom)

# The main CPU: addressing modes, wraps, branches, jumps, calls, block moves, BRK, COP, WAI.
vorlan_add_rom(NAME cpu_modes SOURCES cpu_modes.s MAP lorom)
# Decimal ADC and SBC at 8 and 16 bits, digits above 9 and V included.
vorlan_add_rom(NAME cpu_decimal SOURCES cpu_decimal.s MAP lorom)
# Code off the ends of ROM and WRAM, through I/O and open bus: it must come back (and, in the
# sanitizer build, never fetch outside a host buffer).
vorlan_add_rom(NAME cpu_wild SOURCES cpu_wild.s MAP lorom BANKS 2)
# A CPU-bound loop for bench/ (vorlan-bench, cpu-bench).
vorlan_add_rom(NAME bench_cpu SOURCES bench_cpu.s MAP lorom)
# A mode 7 plane whose matrix and scroll HDMA rewrites on every line, sprites and music, for
# bench/ (vorlan-bench).
vorlan_add_rom(NAME bench_mode7 SOURCES bench_mode7.s MAP lorom BANKS 2)
# A mode 7 game scene for bench/ (vorlan-bench, ppu-bench): a mode 1 sky over a perspective
# floor whose matrix, scroll and distance fog (fixed-colour math) HDMA rewrites on every line,
# sprites and music.
vorlan_add_rom(NAME bench_mode7_fog SOURCES bench_mode7_fog.s MAP lorom BANKS 4)
# DMA into VRAM, CGRAM and OAM and back through the read ports.
vorlan_add_rom(NAME dma_memories SOURCES dma_memories.s MAP lorom)
# DMA between WRAM and the WRAM port, which writes nothing and keeps the port's address.
vorlan_add_rom(NAME dma_wram_port SOURCES dma_wram_port.s MAP lorom)
# General DMA and HDMA into BBAD $FF: the byte after $21FF goes to $2100, also on an SA-1
# board, whose control register at $2200 it would reach otherwise.
vorlan_add_rom(NAME dma_bbus_wrap SOURCES dma_bbus_wrap.s MAP lorom)
vorlan_add_rom(NAME dma_bbus_wrap_sa1 SOURCES dma_bbus_wrap.s MAP lorom MAP_MODE 0x23
    CART_TYPE 0x35 SRAM_CODE 0x05 EXPECT dma_bbus_wrap_sa1.expect)
# The multiplier, the divider and the mode 7 product over tables of operands.
vorlan_add_rom(NAME muldiv SOURCES muldiv.s MAP lorom)
# Pad 1 through the automatic read and through the serial ports, with joypad.input.
vorlan_add_rom(NAME joypad SOURCES joypad.s MAP lorom)
# The NMI flag, NMI enabled inside V-blank, and where an NMI lands after WAI.
vorlan_add_rom(NAME nmi SOURCES nmi.s MAP lorom)
# What clears the NMI flag ($4211 reads and $4210 writes do not), and its version bits.
vorlan_add_rom(NAME nmi_flags SOURCES nmi_flags.s MAP lorom)
# Where the timer IRQs land, WAI and CLI with a waiting IRQ, and one H-IRQ per line.
vorlan_add_rom(NAME irq SOURCES irq.s MAP lorom)
# VTIME and HTIME written on the current line, and the writes that acknowledge.
vorlan_add_rom(NAME irq_writes SOURCES irq_writes.s MAP lorom)
# An IRQ acknowledged in its delay, late H-IRQ and V-IRQ enables, and NMI enables in V-blank.
vorlan_add_rom(NAME irq_edges SOURCES irq_edges.s MAP lorom)
# HDMA tables of every kind of entry, logged in CGRAM.
vorlan_add_rom(NAME hdma SOURCES hdma.s MAP lorom)
# HDMA on its live channel registers, pattern 5, and HDMA ending general DMA.
vorlan_add_rom(NAME hdma_registers SOURCES hdma_registers.s MAP lorom)
# The frame-start HDMA set-up of an indirect end entry, seen from a loop waiting for the picture.
vorlan_add_rom(NAME hdma_setup SOURCES hdma_setup.s MAP lorom)
# A loop's turns per frame with and without eight indirect HDMA channels fetching every line.
vorlan_add_rom(NAME hdma_speed SOURCES hdma_speed.s MAP lorom)
# Fast ROM from the instruction after the MEMSEL write, in the page that wrote it.
vorlan_add_rom(NAME fast_rom_page SOURCES fast_rom_page.s MAP lorom)
# What general DMA costs, and NMI and IRQ held back until 24 clocks after a transfer.
vorlan_add_rom(NAME dma_timing SOURCES dma_timing.s MAP lorom)
# One general DMA at the same clock of eight frames: where the DMA clock's edge puts its end.
vorlan_add_rom(NAME dma_phase SOURCES dma_phase.s MAP lorom)
# General DMA run past the frame end: where the CPU's cycle stands after it.
vorlan_add_rom(NAME dma_frame_end SOURCES dma_frame_end.s MAP lorom)
# The CPU side of the VRAM, OAM, CGRAM and WRAM ports, the counter latches and H-blank.
vorlan_add_rom(NAME ports SOURCES ports.s MAP lorom)
# The undriven bits of the picture chips' read registers, from each chip's own bus.
vorlan_add_rom(NAME ppu_bus SOURCES ppu_bus.s MAP lorom)
# A moving picture with HDMA, a split IRQ, DMA and pad input: the state round trip's ROM.
vorlan_add_rom(NAME replay SOURCES replay.s MAP lorom)

# The header options on a 40 KiB image: header bytes and the 8 KiB remainder, also in save RAM.
vorlan_add_rom(NAME header_options SOURCES header_options.s MAP lorom SIZE 40960 MAP_MODE 0x30
    CART_TYPE 0x02 SRAM_CODE 1 EXPANSION 0x05 TITLE "OPTIONS TITLE")

# A state saved and loaded through vorlan-headless, part-way through the replay ROM.
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_replay)
    add_test(NAME rom_replay_state_round_trip
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/replay.sfc -DINPUT=${VORLAN_ROMS_DIR}/replay_held.input
            -DFIRST=40 -DSECOND=30 -DWORK=${VORLAN_ROM_OUTPUT_DIR}/replay.dir/round-trip
            -P ${VORLAN_ROMS_DIR}/scripts/state_round_trip.cmake)
endif()

# The same through a state file in the middle of dma_phase's frames, whose stalls follow the DMA
# clock's phase from frame to frame.
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_dma_phase)
    add_test(NAME rom_dma_phase_state_round_trip
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/dma_phase.sfc -DFIRST=4 -DSECOND=8
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/dma_phase.dir/round-trip
            -P ${VORLAN_ROMS_DIR}/scripts/state_round_trip.cmake)
endif()

# The ROM checks themselves, against a stand-in host: they run whether or not the checks are on.
if(Python3_Interpreter_FOUND)
    add_test(NAME rom_checks_judge_right
        COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE}
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/check-selftest
            -P ${VORLAN_ROMS_DIR}/scripts/check_rom_selftest.cmake)
endif()

# The state-file header, a refused cut file and the SPC dump of vorlan-headless.
if(vorlan_rom_checks AND TARGET vorlan-headless AND TARGET rom_sound_tone)
    add_test(NAME rom_sound_tone_state_file_checks
        COMMAND ${CMAKE_COMMAND} -DHEADLESS=$<TARGET_FILE:vorlan-headless>
            -DROM=${VORLAN_ROM_OUTPUT_DIR}/sound_tone.sfc
            -DWORK=${VORLAN_ROM_OUTPUT_DIR}/sound_tone.dir/state-files
            -P ${VORLAN_ROMS_DIR}/scripts/state_file_checks.cmake)
endif()
