; A moving picture for the save-state round trip (tests/core/state/): every frame it changes
; something that lives in each part of a saved state. Mode 0, BG1 over a backdrop: HDMA
; channel 0 paints a backdrop gradient from a table that starts further on each frame, and
; channel 1 a wave into BG1's horizontal scroll on lines 0-111 through a table in WRAM whose
; pointer moves on each frame; an H and V IRQ at line 112 moves the lower half; the NMI
; handler moves a sprite with pad 1, cycles four colours by DMA and writes the frame count
; to an APU port. replay.expect checks the counters after replay.input.
.include "vorlan.inc"

FrameCount  = $0000 ; 16-bit, counts NMIs
SpriteX     = $0002 ; 16-bit
SpriteY     = $0004 ; 16-bit
PadState    = $0006 ; 16-bit, the last auto-joypad word
IrqCount    = $0008 ; 16-bit
Scratch     = $000A ; 16-bit
ReadyMarker = $0010 ; $A5 once the picture is set up
WaveTable   = $0020 ; channel 1's table: one indirect repeat entry of 112 lines, then the end

TilemapBase = $0000 ; VRAM word addresses: BG1's 32x32 tilemap,
BgTileBase  = $1000 ; its 2-bit tiles,
ObjTileBase = $2000 ; the sprite tiles
SplitLine   = 112

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank

    ; VRAM, CGRAM and OAM from ROM tables by DMA on channel 0.
    lda #$80
    sta VramControl
    ldx #TilemapBase
    stx VramAddressLow
    ldx #.loword(Tilemap)
    ldy #TilemapEnd - Tilemap
    jsr DmaToVram
    ldx #BgTileBase
    stx VramAddressLow
    ldx #.loword(BgTiles)
    ldy #BgTilesEnd - BgTiles
    jsr DmaToVram
    ldx #ObjTileBase
    stx VramAddressLow
    ldx #.loword(ObjTile)
    ldy #ObjTileEnd - ObjTile
    jsr DmaToVram

    stz CgramAddress
    lda #$02
    sta DmaControl
    lda #<CgramData
    sta DmaDestination
    ldx #.loword(Palette)
    stx DmaSourceLow
    stz DmaSourceBank
    ldx #PaletteEnd - Palette
    stx DmaSizeLow
    lda #$01
    sta DmaEnable

    stz OamAddressLow
    stz OamAddressHigh
    stz DmaControl
    lda #<OamData
    sta DmaDestination
    ldx #.loword(OamInit)
    stx DmaSourceLow
    ldx #OamInitEnd - OamInit
    stx DmaSizeLow
    lda #$01
    sta DmaEnable

    ; Mode 0; BG1's tilemap at word 0 and tiles at $1000; 8x8 sprites with tiles at $2000;
    ; BG1 and sprites on the main screen.
    stz BgMode
    lda #(TilemapBase >> 8) & $FC
    sta Bg1Tilemap
    lda #BgTileBase >> 12
    sta Bg12Tiles
    lda #ObjTileBase >> 13
    sta ObjectSelect
    lda #$11
    sta MainScreenLayers

    ; HDMA channel 0: backdrop colour per line ($2121 twice, $2122 twice), direct; channel 1:
    ; BG1's horizontal scroll per line ($210D twice), indirect. SetHdmaTables moves them on.
    lda #$03
    sta DmaControl
    lda #<CgramAddress
    sta DmaDestination
    stz DmaSourceBank
    lda #$42
    sta DmaControl + DmaChannelStride
    lda #<Bg1ScrollX
    sta DmaDestination + DmaChannelStride
    ldx #WaveTable
    stx DmaSourceLow + DmaChannelStride
    stz DmaSourceBank + DmaChannelStride
    lda #.bankbyte(WaveData)
    sta HdmaIndirectBank + DmaChannelStride
    lda #$80 | SplitLine
    sta WaveTable
    stz WaveTable + 3
    jsr SetHdmaTables
    lda #$03
    sta HdmaEnable

    rep #$20
    .a16
    stz FrameCount
    stz IrqCount
    stz PadState
    lda #120
    sta SpriteX
    lda #100
    sta SpriteY
    sep #$20
    .a8

    ; The split: an H and V IRQ on line 112, well after that line is drawn.
    ldx #150
    stx HTimerLow
    ldx #SplitLine
    stx VTimerLow
    lda #$0F
    sta ScreenDisplay
    lda #$B1                      ; NMI, H and V IRQ, automatic joypad read
    sta InterruptEnable
    cli
    lda #$A5
    sta ReadyMarker
@idle:
    wai
    bra @idle

; Channel 0 DMA of Y bytes from bank 0 at X to VRAM's data ports, two at a time.
DmaToVram:
    lda #$01
    sta DmaControl
    lda #<VramDataLow
    sta DmaDestination
    stx DmaSourceLow
    stz DmaSourceBank
    sty DmaSizeLow
    lda #$01
    sta DmaEnable
    rts

; The gradient's table and the wave's data start (FrameCount & 31) lines on, so both move.
SetHdmaTables:
    rep #$20
    .a16
    lda FrameCount
    and #31
    sta Scratch
    asl a
    asl a
    clc
    adc Scratch                   ; x 5: the bytes of a one-line entry
    adc #.loword(Gradient)
    sta DmaSourceLow
    lda Scratch
    asl a
    adc #.loword(WaveData)
    sta WaveTable + 1
    sep #$20
    .a8
    rts

Nmi:
    NmiEnter                      ; A 8-bit, X/Y 16-bit
    rep #$20
    .a16
    inc FrameCount
    sep #$20
    .a8
    jsr SetHdmaTables

    ; The top half is not moved vertically; the IRQ moves the lower half.
    stz Bg1ScrollY
    stz Bg1ScrollY

    ; Four colours cycle: colours 1-4 from a window of eight that moves one each frame.
    lda #1
    sta CgramAddress
    lda #$02
    sta DmaControl + 2 * DmaChannelStride
    lda #<CgramData
    sta DmaDestination + 2 * DmaChannelStride
    rep #$20
    .a16
    lda FrameCount
    and #7
    asl a
    adc #.loword(CycleColours)
    sta DmaSourceLow + 2 * DmaChannelStride
    lda #8
    sta DmaSizeLow + 2 * DmaChannelStride
    sep #$20
    .a8
    stz DmaSourceBank + 2 * DmaChannelStride
    lda #$04
    sta DmaEnable

    lda FrameCount
    sta ApuPort1                  ; nothing on the sound side listens: the byte is only kept

@joypad_busy:
    lda ScreenStatus
    and #$01
    bne @joypad_busy
    rep #$20
    .a16
    lda Joypad1Low
    sta PadState
    bit #PadRight
    beq @not_right
    inc SpriteX
@not_right:
    bit #PadLeft
    beq @not_left
    dec SpriteX
@not_left:
    bit #PadDown
    beq @not_down
    inc SpriteY
@not_down:
    bit #PadUp
    beq @not_up
    dec SpriteY
@not_up:
    sep #$20
    .a8
    stz OamAddressLow
    stz OamAddressHigh
    lda SpriteX
    sta OamData
    lda SpriteY
    sta OamData
    NmiLeave

Irq:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    lda IrqFlag                   ; acknowledge
    lda #40                       ; the lower half: 40 lines down, scrolled twice as fast
    sta Bg1ScrollY
    stz Bg1ScrollY
    rep #$20
    .a16
    inc IrqCount
    lda FrameCount
    asl a
    sep #$20
    .a8
    sta Bg1ScrollX
    xba
    and #$03
    sta Bg1ScrollX
    rep #$30
    pla
    rti

.segment "RODATA"
; Tile (x, y) of the 32x32 map is tile (x + 3y) & 3 with palette (x / 4) & 7.
Tilemap:
    .repeat 32, row
        .repeat 32, column
            .word ((column + 3 * row) & 3) | (((column / 4) & 7) << 10)
        .endrep
    .endrep
TilemapEnd:

; 2-bit tiles, a row's two planes after each other: blank, a checker, stripes, a diagonal.
BgTiles:
    .res 16, 0
    .repeat 4
        .byte $AA, $00, $55, $00
    .endrep
    .repeat 4
        .byte $FF, $FF, $00, $FF
    .endrep
    .repeat 8, row
        .byte $80 >> row, $01 << row
    .endrep
BgTilesEnd:

; A 4-bit sprite tile: a ring of colour 1 round colour 2.
ObjTile:
    .byte $3C, $00, $42, $3C, $81, $7E, $81, $7E
    .byte $81, $7E, $81, $7E, $42, $3C, $3C, $00
    .res 16, 0
ObjTileEnd:

; BG palettes 0-7 (four colours each), then sprite palette 0 at colour 128 is set apart.
Palette:
    .repeat 32, i
        .word ((i * 1093) ^ $02A5) & $7FFF
    .endrep
    .res (128 - 32) * 2, 0
    .word $0000, $7FFF, $03FF, $001F
PaletteEnd:

CycleColours:
    .word $001F, $03E0, $7C00, $03FF, $7FE0, $7C1F, $4210, $7FFF
    .word $001F, $03E0, $7C00, $03FF
; Sprite 0 starts at (120, 100); the others sit below the screen.
OamInit:
    .byte 120, 100, 0, $30
    .repeat 127
        .byte 0, 240, 0, 0
    .endrep
    .res 32, 0
OamInitEnd:

; One-line entries: the backdrop colour of 256 lines (32 more than the picture, for the
; moving start), then the end.
Gradient:
    .repeat 256, line
        .byte 1, 0, 0
        .word ((line & 31) << 10) | (((line >> 3) & 31) << 5) | (31 - (line & 31))
    .endrep
    .byte 0
; BG1's horizontal scroll by line: a triangle wave, for lines 0-111 from any of the 32 starts.
WaveData:
    .repeat SplitLine + 32, line
        .if (line & 15) < 8
            .word line & 7
        .else
            .word 15 - (line & 15)
        .endif
    .endrep

RomHeader "VORLAN REPLAY"
RomVectors Reset, Nmi, Irq
