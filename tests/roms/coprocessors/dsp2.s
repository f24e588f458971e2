; The DSP-2's commands through its port at $20:8000: a byte script of writes and reads, each
; read stored in WRAM. Reverse, multiply, transparent colour and replace, scale, and a tile of
; pixel values 0-7 to bitplanes. dsp2.expect lists the bytes.
.include "vorlan.inc"

DspPort    = $208000
Results    = $0100
DoneMarker = $0180

OpWrite = 0
OpRead  = 1
OpEnd   = $FF

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #0
    ldy #0
@step:
    lda Script, x
    cmp #OpEnd
    beq @done
    cmp #OpRead
    beq @read
    lda Script + 1, x
    sta f:DspPort
    bra @next
@read:
    lda f:DspPort
    sta Results, y
    iny
@next:
    inx
    inx
    bra @step
@done:
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.macro Write b
    .byte OpWrite, b
.endmacro
.macro Reads count
    .repeat count
    .byte OpRead, 0
    .endrepeat
.endmacro

.segment "RODATA"
Script:
    Write $06                     ; reverse 2 bytes: 43 21, then FF
    Write $02
    Write $12
    Write $34
    Reads 3
    Write $09                     ; $1234 x $0100
    Write $34
    Write $12
    Write $00
    Write $01
    Reads 4
    Write $03                     ; transparent colour 0
    Write $00
    Write $05                     ; replace: A = AB, B = 10
    Write $01
    Write $AB
    Write $10
    Reads 1
    Write $0D                     ; scale 4 pixels onto 2 bytes
    Write $04
    Write $02
    Write $12
    Write $34
    Reads 2
    Write $01                     ; a tile whose every row holds the pixels 0 to 7
    .repeat 8
    Write $01
    Write $23
    Write $45
    Write $67
    .endrepeat
    Reads 32
    .byte OpEnd, 0

RomHeader "DSP2 PORT"
RomVectors Reset
