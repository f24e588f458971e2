; A mode 7 scene for the benchmark (vorlan-bench): a textured plane whose matrix (A, B, C, D)
; and scroll change on every line through six HDMA channels (a rotated floor seen in
; perspective), sixteen 16x16 sprites over it, and two voices of music looping on the sound
; chip. The NMI handler turns the plane a step each frame by moving the HDMA tables' start
; and moves the sprites; the main loop only waits.
.include "vorlan.inc"
.include "ppu_rom.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

FrameCount = $0000 ; 16-bit
OamShadow  = $0200 ; 544 bytes, copied to OAM every frame
UploadLog  = $0500 ; the ports seen during the upload
SoundLoad  = $0200 ; where the sound image goes in the sound CPU's memory

Lines      = 224
Turns      = 4     ; the tables hold this many turned copies, one after the other

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    SpcUpload SoundImage, SoundImageEnd - SoundImage, SoundLoad, UploadLog

    DmaToCgram Palette, 0, 512
    DmaToVramBytes Mode7Map, 0, 16384, 0     ; the map: low bytes of words 0-16383
    DmaToVramBytes Mode7Chars, 0, 4096, 1    ; characters 0-63: high bytes of words 0-4095
    DmaToVram SpriteTiles, $4000, 2048       ; sprite characters at word $4000

    ; Sixteen large sprites across the middle of the screen.
    ldx #0
@sprites:
    rep #$20
    .a16
    txa
    asl a
    asl a
    tay
    sep #$20
    .a8
    txa
    asl a
    asl a
    asl a
    asl a
    sta OamShadow, y              ; x = 16n
    txa
    asl a
    asl a
    asl a
    adc #40
    sta OamShadow + 1, y          ; y = 40 + 8n
    txa
    and #$07
    asl a
    asl a
    sta OamShadow + 2, y          ; tiles
    lda #$30                      ; priority 3, palette 0
    sta OamShadow + 3, y
    inx
    cpx #16
    bne @sprites
    HideSpritesFrom OamShadow     ; the other sprites below the picture

    lda #$07
    sta BgMode
    stz Mode7Select
    WriteTwice Mode7CenterX, 128
    WriteTwice Mode7CenterY, 200
    lda #$02                      ; 16 / 32 sprites, characters at word $4000
    sta ObjectSelect
    lda #$11                      ; BG1 and sprites
    sta MainScreenLayers

    HdmaChannel 0, $02, <Mode7MatrixA, TableA
    HdmaChannel 1, $02, <Mode7MatrixB, TableB
    HdmaChannel 2, $02, <Mode7MatrixC, TableC
    HdmaChannel 3, $02, <Mode7MatrixD, TableD
    HdmaChannel 4, $02, <Bg1ScrollX, TableH
    HdmaChannel 5, $02, <Bg1ScrollY, TableV

    rep #$20
    .a16
    stz FrameCount
    sep #$20
    .a8
    lda #$0F
    sta ScreenDisplay
    lda #$3F
    sta HdmaEnable
    lda #$80
    sta InterruptEnable           ; NMI
@idle:
    wai
    bra @idle

Nmi:
    NmiEnter                      ; A 8-bit, X/Y 16-bit
    DmaToOam OamShadow

    ; The next turned copy of the tables: each is Lines entries of three bytes and an end.
    rep #$20
    .a16
    inc FrameCount
    lda FrameCount
    and #Turns - 1
    asl a
    tax
    lda TurnStarts, x
    PointMatrixHdma TableA, TableB, TableC, TableD
    sep #$20
    .a8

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
    cpx #64
    bne @move
    NmiLeave

.segment "RODATA"
TurnStarts:
    .repeat Turns, i
        .word i * (Lines * 3 + 1)
    .endrepeat

Palette:
    .repeat 256, i
        .word ((i * 1337) ^ (i << 6)) & $7FFF
    .endrepeat

; Map entry (col, row): one of 64 characters. In the second bank.
.segment "BANK1"
Mode7Map:
    .repeat 128, row
        .repeat 128, col
            .byte ((col * 5 + row * 3 + (col ^ row) / 4) & 63)
        .endrepeat
    .endrepeat

.segment "RODATA"
; 64 characters of 64 pixels, one byte each; colours 1-255.
Mode7Chars:
    .repeat 4096, i
        .byte (((i >> 6) * 17 + (i & 7) * 3 + ((i >> 3) & 7) * 5) & $FF) | 1
    .endrepeat

SpriteTiles:
    .repeat 2048, i
        .byte ((i * 29) ^ (i >> 4)) & $FF
    .endrepeat

; Per line y (from 0), for turn t: scale s = 256 * 64 / (ln + 32) (8.8), angle a = t / Turns
; of a quarter turn: A = s cos a, B = s sin a, C = -s sin a, D = s cos a, each line its own
; one-line entry. Each turn's copy ends with an end entry.
.macro MatrixTable which
    .repeat Turns, turn
        .repeat Lines, ln
            .byte 1
            .if which = 0
                .word ((256 * 64 / (ln + 32)) * (64 - turn) / 64) & $FFFF
            .elseif which = 1
                .word ((256 * 64 / (ln + 32)) * turn / 48) & $FFFF
            .elseif which = 2
                .word (-((256 * 64 / (ln + 32)) * turn / 48)) & $FFFF
            .else
                .word ((256 * 64 / (ln + 32)) * (64 - turn) / 64) & $FFFF
            .endif
        .endrepeat
        .byte 0
    .endrepeat
.endmacro
TableA: MatrixTable 0
TableB: MatrixTable 1
TableC: MatrixTable 2
TableD: MatrixTable 3
; The scroll sways from line to line.
TableH:
    .repeat Lines, ln
        .byte 1
        .word ((ln * 7) & 63) & $1FFF
    .endrepeat
    .byte 0
TableV:
    .repeat Lines, ln
        .byte 1
        .word (ln * 3 + 40) & $1FFF
    .endrepeat
    .byte 0

; Two voices of a looping tune on a sine sample.
SoundImage:
    SoundSequencer Song
Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride
Song:
    SongDryStart Directory
    SongAdsrVoice Voice0, 48, 40, $FF, $60
    SongAdsrVoice Voice1, 32, 48, $FA, $40
Tune:
    SongWrite Voice0 + DspPitchHigh, $08, 0
    SongWrite Voice1 + DspPitchHigh, $04, 0
    SongWrite DspKeyOn, $03, 20
    SongWrite Voice0 + DspPitchHigh, $0A, 0
    SongWrite DspKeyOn, $01, 20
    SongWrite Voice0 + DspPitchHigh, $0C, 0
    SongWrite Voice1 + DspPitchHigh, $06, 0
    SongWrite DspKeyOn, $03, 20
    SongWrite DspKeyOff, $03, 5
    SongWrite DspKeyOff, $00, 0
    SongRepeat Song, Tune
    SineDirectory
SoundImageEnd:

RomHeader "VORLAN MODE 7 BENCH"
RomVectors Reset, Nmi
