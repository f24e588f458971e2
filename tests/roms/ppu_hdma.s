; HDMA through the picture unit for its ROM check (tests/ppu/ppu_rom_pictures.cpp): channel 1
; writes the fixed colour (a blue gradient in bands of 16 lines, shown by colour math on the
; black backdrop) and channel 2 the edges of window 1 (bands of 32 lines), which hides a
; white BG1.
.include "vorlan.inc"
.include "ppu_rom.inc"

BgTileBase = $1000

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    DmaToCgram Palette, 0, PaletteEnd - Palette
    DmaToVram BgTiles, BgTileBase, BgTilesEnd - BgTiles

    ; The map: every entry tile 1. A fixed-source DMA writes the low bytes only.
    stz VramControl               ; step after the low byte
    ldx #0
    stx VramAddressLow
    lda #$08                      ; fixed source, one register
    sta DmaControl
    lda #<VramDataLow
    sta DmaDestination
    ldx #.loword(TileOne)
    stx DmaSourceLow
    lda #^TileOne
    sta DmaSourceBank
    ldx #1024
    stx DmaSizeLow
    lda #$01
    sta DmaEnable

    lda #$01
    sta BgMode
    stz Bg1Tilemap
    lda #BgTileBase >> 12
    sta Bg12Tiles
    lda #$01
    sta MainScreenLayers
    lda #$02                      ; window 1 on BG1
    sta WindowBg12Select
    lda #$01
    sta MainScreenWindows
    stz ColorMathControl          ; math with the fixed colour
    lda #$20                      ; on the backdrop
    sta ColorMathLayers
    lda #$E0                      ; fixed colour black
    sta FixedColor

    ; HDMA channel 1: one byte to COLDATA; channel 2: two bytes to WH0 and WH1.
    stz DmaControl + DmaChannelStride
    lda #<FixedColor
    sta DmaDestination + DmaChannelStride
    ldx #.loword(Gradient)
    stx DmaSourceLow + DmaChannelStride
    lda #^Gradient
    sta DmaSourceBank + DmaChannelStride
    lda #$01
    sta DmaControl + 2 * DmaChannelStride
    lda #<Window1Left
    sta DmaDestination + 2 * DmaChannelStride
    ldx #.loword(WindowEdges)
    stx DmaSourceLow + 2 * DmaChannelStride
    lda #^WindowEdges
    sta DmaSourceBank + 2 * DmaChannelStride
    lda #$06
    sta HdmaEnable

    lda #$0F
    sta ScreenDisplay
@forever:
    bra @forever

.segment "RODATA"
Palette:
    .word $0000                   ; 0: black
    .word $7FFF                   ; 1: white
PaletteEnd:
BgTiles:
    .res 32, 0                    ; 0: empty
    .repeat 8                     ; 1: solid colour 1
        .byte $FF, $00
    .endrepeat
    .res 16, 0
BgTilesEnd:
TileOne:
    .byte $01

; Band k of 16 lines: blue 2k.
Gradient:
    .repeat 14, k
        .byte 16, $80 | (k * 2)
    .endrepeat
    .byte 0

; Band k of 32 lines: window 1 from 10 + 20k to 60 + 20k.
WindowEdges:
    .repeat 7, k
        .byte 32, 10 + 20 * k, 60 + 20 * k
    .endrepeat
    .byte 0

RomHeader "VORLAN PPU HDMA"
RomVectors Reset
