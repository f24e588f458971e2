; A DSP-1 sequence spread over frames, one port byte per frame, for the state round trip
; (coprocessor_roms.cmake saves part-way through a parameter word and loads in a second run):
; Parameter with its seven words, its four results, then Raster streaming two lines. Each read
; byte goes to WRAM. dsp1_resume.expect checks the results, the same as dsp1.s gives.
.include "vorlan.inc"

DspData    = $208000
Results    = $0100
Progress   = $0140
DoneMarker = $0142

OpWriteEven = 0
OpWriteOdd  = 1
OpReadEven  = 2
OpReadOdd   = 3
OpEnd       = $FF

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #0                        ; script offset
    ldy #0                        ; result byte
@frame:
    lda NmiFlag                   ; set at each V-blank, cleared by the read
    bpl @frame
    lda Script, x
    cmp #OpEnd
    beq @done
    cmp #OpReadEven
    bcs @read
    lsr a                         ; carry: the odd address
    lda Script + 1, x
    bcs @odd
    sta f:DspData
    bra @next
@odd:
    sta f:DspData + 1
    bra @next
@read:
    lsr a
    bcs @read_odd
    lda f:DspData
    bra @store
@read_odd:
    lda f:DspData + 1
@store:
    sta Results, y
    iny
@next:
    inx
    inx
    stx Progress
    bra @frame
@done:
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.macro WriteWord value
    .byte OpWriteEven, <(value), OpWriteOdd, >(value)
.endmacro
.macro ReadWord
    .byte OpReadEven, 0, OpReadOdd, 0
.endmacro

.segment "RODATA"
Script:
    .byte OpWriteEven, $02        ; Parameter
    WriteWord $0400
    WriteWord $0300
    WriteWord $0100
    WriteWord $0200
    WriteWord $0100
    WriteWord $1000
    WriteWord $E000
    .repeat 4
    ReadWord
    .endrepeat
    .byte OpWriteEven, $0A        ; Raster, line $10
    WriteWord $0010
    .repeat 8
    ReadWord
    .endrepeat
    .byte OpEnd, 0

RomHeader "DSP1 RESUME"
RomVectors Reset
