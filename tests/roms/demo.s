; The bundled demo: a sky (the backdrop colour) over a wall of brick tiles on BG1 in mode 1, and
; a ball sprite that pad 1 moves. The NMI handler reads the pad through the auto-joypad
; registers and moves the ball one dot per frame, kept on the screen. Colour math darkens the
; sky towards the top: HDMA fades the fixed colour it subtracts from the backdrop. A tune plays
; over and over: the sound CPU's sequencer (sound.inc) plays an arpeggio on a sine sample
; (demo.sound checks its notes).
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

; WRAM variables (demo.expect checks them).
FrameCount  = $0000 ; 16-bit, counts NMIs
BallX       = $0002 ; 16-bit
BallY       = $0004 ; 16-bit
PadState    = $0006 ; 16-bit, the last auto-joypad word
ReadyMarker = $0010 ; $A5 once the picture is set up

BallStartX  = 120
BallStartY  = 100
BallMaxX    = 248  ; 256 - 8: the ball stays whole on the screen
BallMaxY    = 216  ; 224 - 8

; VRAM word addresses.
TilemapBase = $0000 ; BG1's 32x32 tilemap
BgTileBase  = $1000 ; BG1's 4-bit tiles
ObjTileBase = $2000 ; sprite tiles
SkyRows     = 10    ; tile rows of sky above the wall

SoundLoad   = $0200 ; where the sound image goes in the sound CPU's memory

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    SpcUpload SoundImage, SoundImageEnd - SoundImage, SoundLoad

    ; Palettes: colour 0 is the backdrop; BG palettes 0 and 1 are two brick colours,
    ; sprite palette 0 (colour 128 on) the ball.
    stz CgramAddress
    ldx #0
@palette:
    lda Palette, x
    sta CgramData
    inx
    cpx #PaletteEnd - Palette
    bne @palette
    lda #128
    sta CgramAddress
    ldx #0
@ball_palette:
    lda BallPalette, x
    sta CgramData
    inx
    cpx #BallPaletteEnd - BallPalette
    bne @ball_palette

    ; VRAM: step by one word after each write of the high byte.
    lda #$80
    sta VramControl

    ; BG tiles 0 (empty) and 1 (brick).
    ldx #BgTileBase
    stx VramAddressLow
    ldx #0
@bg_tiles:
    lda BgTiles, x
    sta VramDataLow
    lda BgTiles + 1, x
    sta VramDataHigh
    inx
    inx
    cpx #BgTilesEnd - BgTiles
    bne @bg_tiles

    ; Sprite tile 0: the ball.
    ldx #ObjTileBase
    stx VramAddressLow
    ldx #0
@obj_tiles:
    lda BallTile, x
    sta VramDataLow
    lda BallTile + 1, x
    sta VramDataHigh
    inx
    inx
    cpx #BallTileEnd - BallTile
    bne @obj_tiles

    ; Tilemap: sky rows of tile 0, then bricks in a checkerboard of palettes 0 and 1.
    ldx #TilemapBase
    stx VramAddressLow
    rep #$20
    .a16
    ldy #0                        ; tile index 0-1023
@tilemap:
    tya
    cmp #SkyRows * 32
    bcc @sky
    lsr a                         ; (column + row) & 1 picks the palette
    lsr a
    lsr a
    lsr a
    lsr a
    sta FrameCount                ; row, for a moment
    tya
    clc
    adc FrameCount
    and #$0001
    asl a
    asl a                         ; palette bits are 12-10 of the entry
    xba
    ora #$0001                    ; tile 1
    bra @store
@sky:
    lda #$0000
@store:
    sta VramDataLow               ; both bytes: the address steps after the high one
    iny
    cpy #1024
    bne @tilemap
    sep #$20
    .a8

    ; OAM: the ball is sprite 0; every other sprite sits below the screen.
    stz OamAddressLow
    stz OamAddressHigh
    lda #BallStartX
    sta OamData
    lda #BallStartY
    sta OamData
    stz OamData                   ; tile 0
    lda #$30                      ; priority 3, palette 0
    sta OamData
    ldx #1
@hide:
    stz OamData                   ; x
    lda #240
    sta OamData                   ; y: below the visible lines
    stz OamData
    stz OamData
    inx
    cpx #128
    bne @hide
    ldx #0
@high_table:                      ; x bit 8 clear, small size, for all
    stz OamData
    inx
    cpx #32
    bne @high_table

    ; Mode 1 with 8x8 tiles; BG1 tilemap at word 0, its tiles at $1000; sprites 8x8 with
    ; tiles at $2000; BG1 and sprites on the main screen; no scrolling.
    lda #$01
    sta BgMode
    lda #(TilemapBase >> 8) & $FC
    sta Bg1Tilemap
    lda #BgTileBase >> 12
    sta Bg12Tiles
    lda #ObjTileBase >> 13
    sta ObjectSelect
    stz Bg1ScrollX
    stz Bg1ScrollX
    stz Bg1ScrollY
    stz Bg1ScrollY
    lda #$11
    sta MainScreenLayers

    ; The sky's gradient: subtract the fixed colour from the backdrop only; HDMA channel 1
    ; writes COLDATA from the table, all three channels at once.
    stz ColorMathControl
    lda #$A0                      ; subtract, backdrop
    sta ColorMathLayers
    stz DmaControl + DmaChannelStride
    lda #<FixedColor
    sta DmaDestination + DmaChannelStride
    ldx #.loword(SkyGradient)
    stx DmaSourceLow + DmaChannelStride
    lda #^SkyGradient
    sta DmaSourceBank + DmaChannelStride
    lda #$02
    sta HdmaEnable

    rep #$20
    .a16
    stz FrameCount
    lda #BallStartX
    sta BallX
    lda #BallStartY
    sta BallY
    stz PadState
    sep #$20
    .a8

    lda #$0F
    sta ScreenDisplay             ; screen on, full brightness
    lda #$81
    sta InterruptEnable           ; NMI and auto-joypad reading
    lda #$A5
    sta ReadyMarker
@idle:
    wai
    bra @idle

Nmi:
    NmiEnter                      ; A 8-bit, X/Y 16-bit
@joypad_busy:
    lda ScreenStatus              ; the auto-joypad read takes a few lines into V-blank
    and #$01
    bne @joypad_busy
    rep #$20
    .a16
    lda Joypad1Low
    sta PadState

    bit #PadRight
    beq @not_right
    lda BallX
    cmp #BallMaxX
    bcs @not_right
    inc BallX
@not_right:
    lda PadState
    bit #PadLeft
    beq @not_left
    lda BallX
    beq @not_left
    dec BallX
@not_left:
    lda PadState
    bit #PadDown
    beq @not_down
    lda BallY
    cmp #BallMaxY
    bcs @not_down
    inc BallY
@not_down:
    lda PadState
    bit #PadUp
    beq @not_up
    lda BallY
    beq @not_up
    dec BallY
@not_up:
    inc FrameCount
    sep #$20
    .a8

    stz OamAddressLow             ; sprite 0's x and y
    stz OamAddressHigh
    lda BallX
    sta OamData
    lda BallY
    sta OamData
    NmiLeave

.segment "RODATA"
; Colours are 15-bit, blue in bits 14-10, green 9-5, red 4-0; low byte first.
Palette:
    .word $7E8C                   ; 0: sky blue, the backdrop
    .word $4210                   ; 1: mortar grey
    .word $10D8                   ; 2: brick red
    .res 13 * 2, 0
    .word $0000                   ; palette 1, colour 0 (transparent)
    .word $4210                   ; 1: mortar grey
    .word $1194                   ; 2: brick brown
PaletteEnd:
BallPalette:
    .word $0000                   ; transparent
    .word $7FFF                   ; 1: white outline
    .word $03FF                   ; 2: yellow
BallPaletteEnd:

; Ten bands of 8 lines over the sky, subtracting 10 down to 1 from each channel, then 0.
SkyGradient:
    .repeat 10, band
        .byte 8, $E0 | (10 - band)
    .endrepeat
    .byte 1, $E0
    .byte 0

; 4-bit tiles: eight rows of bit planes 0 and 1, then eight rows of planes 2 and 3.
BgTiles:
    .res 32, 0                    ; tile 0: transparent
    ; tile 1: brick, mortar (colour 1) at the top and middle rows and between bricks
    .byte $FF, $00, $80, $7F, $80, $7F, $80, $7F
    .byte $FF, $00, $08, $F7, $08, $F7, $08, $F7
    .res 16, 0
BgTilesEnd:
BallTile:
    ; white (colour 1) outline round a yellow (colour 2) ball
    .byte $3C, $00, $42, $3C, $81, $7E, $81, $7E
    .byte $81, $7E, $81, $7E, $42, $3C, $3C, $00
    .res 16, 0
BallTileEnd:

; The sound CPU's image: the sequencer, the tune, the sample directory and the sample.
SoundImage:
    SoundSequencer Tune

; One note of the tune on voice 0: PITCH for 200 ms, then key-off and 50 ms of release and
; silence. The frequency is PITCH * 32000 / 4096 / 16 Hz (16 samples a period).
.macro Note pitch
    SongWrite DspPitchLow, <(pitch), 0
    SongWrite DspPitchHigh, >(pitch), 0
    SongWrite DspKeyOff, $00, 0
    SongWrite DspKeyOn, $01, 20
    SongWrite DspKeyOff, $01, 5
.endmacro
NoteC5 = 1072                     ; 523.44 Hz
NoteE5 = 1350                     ; 659.18 Hz
NoteG5 = 1606                     ; 784.18 Hz
NoteC6 = 2143                     ; 1046.39 Hz
Tune:
    SongDryStart Directory
    SongWrite DspVolumeLeft, 80, 0
    SongWrite DspVolumeRight, 80, 0
    SongWrite DspSource, 0, 0
    SongWrite DspAdsr2, $A0, 0    ; sustain level 5 (three quarters), sustain rate 0
    SongWrite DspAdsr1, $DF, 0    ; ADSR, decay rate 5, attack rate 15
    ; The host hears nothing of the first video frame: start after it.
    SongWrite DspKeyOff, $01, 10
TuneLoop:
    Note NoteC5
    Note NoteE5
    Note NoteG5
    Note NoteC6
    Note NoteG5
    Note NoteE5
    SongRepeat Tune, TuneLoop
TuneEnd:
    .assert TuneEnd - Tune <= 255, error, "the tune is longer than the sequencer's table"

    SineDirectory
SoundImageEnd:

RomHeader "VORLAN DEMO"
RomVectors Reset, Nmi
