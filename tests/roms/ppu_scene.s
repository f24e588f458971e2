; A known mode 1 scene for the picture unit's ROM check (tests/ppu/ppu_rom_pictures.cpp):
; BG1 scrolled by 4 with red rows, a plain and a flipped half-green tile and a window that
; hides it on pixels 200-219; BG2's priority tiles in blue in front of BG1; two 16x16 sprites
; of four quadrant tiles, the second flipped horizontally.
.include "vorlan.inc"
.include "ppu_rom.inc"

Bg1Map      = $0000
Bg2Map      = $0400
BgTileBase  = $1000
ObjTileBase = $2000

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    DmaToCgram Palette, 0, PaletteEnd - Palette
    DmaToCgram ObjPalette, 128, ObjPaletteEnd - ObjPalette
    DmaToVram BgTiles, BgTileBase, BgTilesEnd - BgTiles
    DmaToVram ObjTiles01, ObjTileBase, 64
    DmaToVram ObjTiles1617, ObjTileBase + 16 * 16, 64

    ; BG1: four rows of tile 1, then tile 2 and tile 2 flipped; VRAM is zero elsewhere.
    lda #$80
    sta VramControl
    ldx #Bg1Map
    stx VramAddressLow
    ldx #128
@red_rows:
    lda #$01
    sta VramDataLow
    stz VramDataHigh
    dex
    bne @red_rows
    lda #$02
    sta VramDataLow
    stz VramDataHigh
    lda #$02
    sta VramDataLow
    lda #$40                      ; horizontal flip
    sta VramDataHigh

    ; BG2: tile 3, palette 1, priority, on rows 0-7 of columns 10-13.
    ldy #0
@bg2_rows:
    rep #$20
    .a16
    tya
    asl a
    asl a
    asl a
    asl a
    asl a
    clc
    adc #Bg2Map + 10
    tax
    sep #$20
    .a8
    stx VramAddressLow
    ldx #4
@bg2_columns:
    lda #$03
    sta VramDataLow
    lda #$24                      ; priority, palette 1
    sta VramDataHigh
    dex
    bne @bg2_columns
    iny
    cpy #8
    bne @bg2_rows

    ; OAM: sprites 0 and 1 large at y 50; the rest below the picture.
    LoadSprites Sprites, 2, $0A

    lda #$01
    sta BgMode
    lda #(Bg1Map >> 8) & $FC
    sta Bg1Tilemap
    lda #(Bg2Map >> 8) & $FC
    sta Bg2Tilemap
    lda #(BgTileBase >> 12) | ((BgTileBase >> 12) << 4)
    sta Bg12Tiles
    lda #ObjTileBase >> 13        ; 8 / 16 sizes
    sta ObjectSelect
    WriteTwice Bg1ScrollX, 4
    WriteTwice Bg1ScrollY, 0
    WriteTwice Bg2ScrollX, 0
    WriteTwice Bg2ScrollY, 0
    lda #$02                      ; window 1 on BG1
    sta WindowBg12Select
    lda #200
    sta Window1Left
    lda #219
    sta Window1Right
    lda #$01
    sta MainScreenWindows
    lda #$13                      ; BG1, BG2 and sprites
    sta MainScreenLayers
    lda #$0F
    sta ScreenDisplay
@forever:
    bra @forever

.segment "RODATA"
Palette:
    .word $2108                   ; 0: the backdrop, grey 8
    .word $001F                   ; 1: red
    .word $03E0                   ; 2: green
    .res 13 * 2, 0                ; colours 3-15
    .word $0000                   ; 16: palette 1, transparent
    .word $7C00                   ; 17: blue
PaletteEnd:
ObjPalette:
    .word $0000
    .word $7FFF                   ; 129: white
    .word $03FF                   ; 130: yellow
ObjPaletteEnd:

; 4-bit tiles: eight rows of bit planes 0 and 1, then eight rows of planes 2 and 3.
BgTiles:
    .res 32, 0                    ; 0: empty
    .repeat 8                     ; 1: solid colour 1
        .byte $FF, $00
    .endrepeat
    .res 16, 0
    .repeat 8                     ; 2: colour 2 on the left half
        .byte $00, $F0
    .endrepeat
    .res 16, 0
    .repeat 8                     ; 3: solid colour 1
        .byte $FF, $00
    .endrepeat
    .res 16, 0
BgTilesEnd:
SolidOne:
ObjTiles01:                       ; tile 0 colour 1, tile 1 colour 2
    .repeat 8
        .byte $FF, $00
    .endrepeat
    .res 16, 0
    .repeat 8
        .byte $00, $FF
    .endrepeat
    .res 16, 0
ObjTiles1617:                     ; tile 16 colour 2, tile 17 colour 1
    .repeat 8
        .byte $00, $FF
    .endrepeat
    .res 16, 0
    .repeat 8
        .byte $FF, $00
    .endrepeat
    .res 16, 0

Sprites:
    .byte 100, 50, 0, $30         ; priority 3
    .byte 140, 50, 0, $70         ; priority 3, horizontal flip

RomHeader "VORLAN PPU SCENE"
RomVectors Reset
