; A mode 7 plane turned a quarter and scaled by two for the picture unit's ROM check
; (tests/ppu/ppu_rom_pictures.cpp): a checkerboard of 32-pixel red and green squares, seen
; through the matrix (0, 0.5; -0.5, 0) about the centre (128, 112).
.include "vorlan.inc"
.include "ppu_rom.inc"

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    DmaToCgram Palette, 0, PaletteEnd - Palette
    DmaToVramBytes Mode7Map, 0, 16384, 0     ; the map: low bytes of words 0-16383
    DmaToVramBytes Mode7Chars, 0, 192, 1     ; characters 0-2: high bytes of words 0-191

    lda #$07
    sta BgMode
    stz Mode7Select
    WriteTwice Mode7MatrixA, $0000
    WriteTwice Mode7MatrixB, $0080            ; 0.5
    WriteTwice Mode7MatrixC, $FF80            ; -0.5
    WriteTwice Mode7MatrixD, $0000
    WriteTwice Mode7CenterX, 128
    WriteTwice Mode7CenterY, 112
    WriteTwice Bg1ScrollX, 0                  ; M7HOFS
    WriteTwice Bg1ScrollY, 0                  ; M7VOFS
    lda #$01
    sta MainScreenLayers
    lda #$0F
    sta ScreenDisplay
@forever:
    bra @forever

.segment "RODATA"
Palette:
    .word $0000
    .word $001F                   ; 1: red
    .word $03E0                   ; 2: green
PaletteEnd:

; Map entry (col, row): character 1 or 2 in 4 x 4-tile squares.
Mode7Map:
    .repeat 128, row
        .repeat 128, col
            .byte ((col / 4 + row / 4) & 1) + 1
        .endrepeat
    .endrepeat

; Characters 0 (empty), 1 (all colour 1) and 2 (all colour 2), one byte per pixel.
Mode7Chars:
    .res 64, 0
    .res 64, 1
    .res 64, 2

RomHeader "VORLAN PPU MODE 7"
RomVectors Reset
