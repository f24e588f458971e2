; A picture-heavy scene for the benchmark (vorlan-bench): mode 1 with three busy layers (BG1
; and BG2 of 4 bits, BG1 in 16x16 tiles, BG3 of 2 bits on the sub screen), halved colour math,
; a window on BG2 and 128 sprites of 16x16 crowded onto the upper half, so that many lines
; reach the 32-sprite and 34-tile limits. The NMI handler scrolls the layers and moves the
; sprites every frame; the main loop only waits.
.include "vorlan.inc"
.include "ppu_rom.inc"

FrameCount = $0000 ; 16-bit
OamShadow  = $0200 ; 544 bytes, copied to OAM every frame

Tiles4     = $0000 ; 4-bit tiles of BG1, BG2 and the sprites
Tiles2     = $1000 ; 2-bit tiles of BG3
Bg1Map     = $1800
Bg2Map     = $1C00
Bg3Map     = $2000

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    DmaToCgram Palette, 0, 512
    DmaToVram Tile4Data, Tiles4, 8192
    DmaToVram Tile2Data, Tiles2, 4096
    DmaToVram Map1Data, Bg1Map, 2048
    DmaToVram Map2Data, Bg2Map, 2048
    DmaToVram Map1Data + 512, Bg3Map, 2048

    ; Sprites: 128 of 16x16 on the upper 100 lines, spread over the width.
    ldx #0
@sprites:
    rep #$20
    .a16
    txa
    asl a
    asl a
    tay                           ; 4 * n
    sep #$20
    .a8
    txa
    asl a
    asl a
    asl a
    asl a
    adc #3
    sta OamShadow, y              ; x = 16n + 3 (mod 256)
    txa
    and #$3F
    clc
    adc #8
    sta OamShadow + 1, y          ; y: the upper 72 lines
    txa
    asl a
    sta OamShadow + 2, y          ; tile
    txa
    and #$3E
    sta OamShadow + 3, y          ; palette and priority from n
    inx
    cpx #128
    bne @sprites
    ldx #0
    lda #$AA                      ; every sprite large
@high:
    sta OamShadow + 512, x
    inx
    cpx #32
    bne @high

    lda #$31                      ; mode 1, BG1 16x16
    sta BgMode
    lda #(Bg1Map >> 8) & $FC
    sta Bg1Tilemap
    lda #(Bg2Map >> 8) & $FC
    sta Bg2Tilemap
    lda #(Bg3Map >> 8) & $FC
    sta Bg3Tilemap
    stz Bg12Tiles                 ; BG1 and BG2 tiles at word 0
    lda #Tiles2 >> 12
    sta Bg34Tiles
    stz ObjectSelect              ; 8 / 16, tiles at word 0
    lda #$13                      ; BG1, BG2, sprites
    sta MainScreenLayers
    lda #$04                      ; BG3
    sta SubScreenLayers
    lda #$20                      ; window 1 on BG2
    sta WindowBg12Select
    lda #60
    sta Window1Left
    lda #180
    sta Window1Right
    lda #$02
    sta MainScreenWindows
    lda #$02                      ; math with the sub screen
    sta ColorMathControl
    lda #$43                      ; add, halve; BG1 and BG2
    sta ColorMathLayers

    rep #$20
    .a16
    stz FrameCount
    sep #$20
    .a8
    lda #$0F
    sta ScreenDisplay
    lda #$80
    sta InterruptEnable           ; NMI
@idle:
    wai
    bra @idle

Nmi:
    NmiEnter                      ; A 8-bit, X/Y 16-bit
    ; OAM from the shadow.
    DmaToOam OamShadow

    ; Scroll BG1 right, BG2 left and down, BG3 down.
    rep #$20
    .a16
    inc FrameCount
    lda FrameCount
    sep #$20
    .a8
    sta Bg1ScrollX
    stz Bg1ScrollX
    eor #$FF
    sta Bg2ScrollX
    stz Bg2ScrollX
    lda FrameCount
    sta Bg2ScrollY
    stz Bg2ScrollY
    sta Bg3ScrollY
    stz Bg3ScrollY

    ; Every sprite one pixel right.
    ldx #0
@move:
    lda OamShadow, x
    inc a
    sta OamShadow, x
    inx
    inx
    inx
    inx
    cpx #512
    bne @move
    NmiLeave

.segment "RODATA"
; Colours and tiles from fixed mixing formulas: busy, with few empty tiles.
Palette:
    .repeat 256, i
        .word ((i * 2663) ^ (i << 7)) & $7FFF
    .endrepeat
Tile4Data:
    .repeat 8192, i
        .byte ((i * 73) ^ (i >> 5) ^ $5A) & $FF
    .endrepeat
Tile2Data:
    .repeat 4096, i
        .byte ((i * 151) ^ (i >> 3)) & $FF
    .endrepeat
; Entries: tile numbers 0-255, palettes, flips and priorities.
Map1Data:
    .repeat 1024, i
        .word ((i * 37) & $FF) | (((i >> 2) & 7) << 10) | (((i * 5) & 3) << 14) | ((i & 16) << 9)
    .endrepeat
Map2Data:
    .repeat 1024, i
        .word ((i * 11 + 3) & $FF) | (((i >> 4) & 7) << 10) | (((i >> 1) & 1) << 13)
    .endrepeat

RomHeader "VORLAN PPU BENCH"
RomVectors Reset, Nmi
