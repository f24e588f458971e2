; Sprites of OBSEL size 6 for the picture unit's ROM check (tests/ppu/ppu_rom_pictures.cpp):
; two small ones (16 x 32), the second flipped both ways, and a large one (32 x 64) on a black
; backdrop. Tile column c of tile row r is solid colour 1 + (r & 3) + 4 * (c & 1), so a pixel
; tells which tile of its sprite drew it.
.include "vorlan.inc"
.include "ppu_rom.inc"

ObjTileBase = $2000

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    DmaToCgram Backdrop, 0, 2
    DmaToCgram ObjPalette, 128, ObjPaletteEnd - ObjPalette
    DmaToVram ObjTiles, ObjTileBase, ObjTilesEnd - ObjTiles

    ; OAM: sprites 0-2 as the table gives them (sprite 2 large), the rest below the picture.
    LoadSprites Sprites, 3, $20

    lda #$01
    sta BgMode
    lda #$C0 | (ObjTileBase >> 13) ; 16 x 32 / 32 x 64
    sta ObjectSelect
    lda #$10                      ; sprites only
    sta MainScreenLayers
    lda #$0F
    sta ScreenDisplay
@forever:
    bra @forever

.segment "RODATA"
Backdrop:
    .word $0000                   ; black
ObjPalette:
    .word $0000
    .word $7FFF                   ; 1: white
    .word $03FF                   ; 2: yellow
    .word $001F                   ; 3: red
    .word $03E0                   ; 4: green
    .word $7C00                   ; 5: blue
    .word $7FE0                   ; 6: cyan
    .word $7C1F                   ; 7: magenta
    .word $2108                   ; 8: grey 8
ObjPaletteEnd:

; Eight rows of sixteen 4-bit tiles: bit planes 0 and 1 of eight rows, then planes 2 and 3.
ObjTiles:
    .repeat 8, row
        .repeat 16, column
            .repeat 8
                .byte ((1 + (row & 3) + 4 * (column & 1)) & 1) * $FF
                .byte (((1 + (row & 3) + 4 * (column & 1)) >> 1) & 1) * $FF
            .endrepeat
            .repeat 8
                .byte (((1 + (row & 3) + 4 * (column & 1)) >> 2) & 1) * $FF
                .byte (((1 + (row & 3) + 4 * (column & 1)) >> 3) & 1) * $FF
            .endrepeat
        .endrepeat
    .endrepeat
ObjTilesEnd:

Sprites:
    .byte 40, 39, 0, $30          ; small, from line 40
    .byte 80, 39, 0, $F0          ; small, both flips
    .byte 120, 39, 0, $30         ; large

RomHeader "VORLAN SPRITE SIZES"
RomVectors Reset
