; The DSP-1 port at each of its three places (coprocessor_roms.cmake builds this source as a
; HiROM, a 16-Mbit LoROM and a smaller LoROM): commands and parameter words sent with 16-bit
; stores, results read with 16-bit loads into WRAM. Multiply, Inverse, Triangle at 0 and a
; quarter turn, Radius, then Parameter and two streamed Raster lines; the status half and an
; empty read. dsp1.expect lists the results, the same for all three.
.include "vorlan.inc"

.if VORLAN_HIROM
    DspData   = $006000
    DspStatus = $007000
.elseif VORLAN_ROM_SIZE_CODE = 11
    DspData   = $606000
    DspStatus = $607000
.else
    DspData   = $208000
    DspStatus = $20C000
.endif

Results    = $0100
DoneMarker = $0140

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #Multiply
    ldy #3
    jsr SendWords
    ldx #Results + $00
    ldy #1
    jsr ReadWords
    ldx #Inverse
    ldy #3
    jsr SendWords
    ldx #Results + $02
    ldy #2
    jsr ReadWords
    ldx #TriangleAt0
    ldy #3
    jsr SendWords
    ldx #Results + $06
    ldy #2
    jsr ReadWords
    ldx #TriangleAtQuarter
    ldy #3
    jsr SendWords
    ldx #Results + $0A
    ldy #2
    jsr ReadWords
    ldx #Radius
    ldy #4
    jsr SendWords
    ldx #Results + $0E
    ldy #2
    jsr ReadWords
    lda f:DspData                 ; nothing left to read
    sta Results + $12
    lda f:DspStatus               ; the status half: ready
    sta Results + $13
    ldx #Parameter
    ldy #8
    jsr SendWords
    ldx #Results + $14
    ldy #4
    jsr ReadWords
    ldx #Raster
    ldy #2
    jsr SendWords
    ldx #Results + $1C
    ldy #8                        ; lines $10 and $11: the second streams after the first
    jsr ReadWords
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Sends Y words from the table at X (bank 0): the command word first (its high byte, 0, has
; no effect), then the parameters.
SendWords:
    rep #$20
    .a16
@next:
    lda a:0, x
    sta f:DspData
    inx
    inx
    dey
    bne @next
    sep #$20
    .a8
    rts

; Reads Y result words into WRAM from X on.
ReadWords:
    rep #$20
    .a16
@next:
    lda f:DspData
    sta a:0, x
    inx
    inx
    dey
    bne @next
    sep #$20
    .a8
    rts

.segment "RODATA"
Multiply:          .word $0000, $4000, $4000
Inverse:           .word $0010, $4000, $0000
TriangleAt0:       .word $0004, $0000, 1000
TriangleAtQuarter: .word $0004, $4000, 1000
Radius:            .word $0008, 3, 4, 5
Parameter:         .word $0002, $0400, $0300, $0100, $0200, $0100, $1000, $E000
Raster:            .word $000A, $0010

RomHeader "DSP1 PORT"
RomVectors Reset
