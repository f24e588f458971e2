; HDMA tables, logged in CGRAM: three channels write whole colours to CGDATA, whose address
; steps after each, so CGRAM ends up holding every transfer of the frame in order. Channel 0
; writes a tick (the line number) on lines 0-139 through two repeat entries; channel 1 has
; direct repeat and non-repeat entries; channel 2 indirect ones, among them the $80 entry;
; channel 3 writes VRAM's data port, which takes its words in forced blank as from a DMA.
; After one frame the log and the table addresses are copied to WRAM (hdma.expect).
.include "vorlan.inc"

Log         = $7E2000 ; all 256 colours of CGRAM
TableEnds   = $0100 ; per channel 0-3: the table address after the frame, less the table start
IndirectBank = $0108 ; channel 2's DASB as read back
VramAfter   = $010A ; VMADD, then VRAM words 0 and 1, after channel 3's frame
DoneMarker  = $0110 ; $A5 once everything ran

; The table address of CHANNEL less START, to the 16-bit word at DEST.
.macro TableEnd channel, start, dest
    rep #$20
    .a16
    lda HdmaTableLow + channel * DmaChannelStride
    sec
    sbc #.loword(start)
    sta dest
    sep #$20
    .a8
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank, HDMA off
    HdmaChannel 0, $02, <CgramData, Ticks
    HdmaChannel 1, $02, <CgramData, Direct
    HdmaChannel 2, $42, <CgramData, Indirect
    lda #.bankbyte(IndirectData)
    sta HdmaIndirectBank + 2 * DmaChannelStride
    HdmaChannel 3, $01, <VramDataLow, ToVram
    lda #$80
    sta VramControl               ; VMADD steps after the high byte
    ldx #$0000
    stx VramAddressLow

    ; HDMA from the next frame's start: the log begins at colour 0.
    jsr WaitForVblank
    stz CgramAddress
    lda #$0F
    sta HdmaEnable
    jsr WaitForVblank
    stz HdmaEnable

    TableEnd 0, Ticks, TableEnds + 0
    TableEnd 1, Direct, TableEnds + 2
    TableEnd 2, Indirect, TableEnds + 4
    TableEnd 3, ToVram, TableEnds + 6
    lda HdmaIndirectBank + 2 * DmaChannelStride
    sta IndirectBank
    ldx VramAddressLow
    stx VramAfter
    ldx #$0000
    stx VramAddressLow            ; the read buffer fetches word 0
    ldx VramReadLow
    stx VramAfter + 2
    ldx #$0001
    stx VramAddressLow            ; and then word 1
    ldx VramReadLow
    stx VramAfter + 4

    ; CGRAM to WRAM on channel 7.
    stz CgramAddress
    lda #$80
    sta DmaControl + 7 * DmaChannelStride
    lda #<CgramRead
    sta DmaDestination + 7 * DmaChannelStride
    ldx #.loword(Log)
    stx DmaSourceLow + 7 * DmaChannelStride
    lda #.bankbyte(Log)
    sta DmaSourceBank + 7 * DmaChannelStride
    ldx #512
    stx DmaSizeLow + 7 * DmaChannelStride
    lda #$80
    sta DmaEnable

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Returns early in the next V-blank: waits for the picture, then for V-blank to begin.
WaitForVblank:
@picture:
    bit ScreenStatus
    bmi @picture
@blank:
    bit ScreenStatus
    bpl @blank
    rts

.segment "RODATA"
; Channel 0: a tick of $4000 + the line on lines 0-126 (127 lines), then 127-139 (13).
Ticks:
    .byte $80 | 127
    .repeat 127, line
        .word $4000 + line
    .endrep
    .byte $80 | 13
    .repeat 13, line
        .word $4000 + 127 + line
    .endrep
    .byte $00

; Channel 1: $1D00 + n. A repeat entry of three lines; a two-line entry that sends once; a
; repeat entry of one line; a one-line entry.
Direct:
    .byte $83
    .word $1D00, $1D01, $1D02
    .byte $02
    .word $1D03
    .byte $81
    .word $1D04
    .byte $01
    .word $1D05
    .byte $00

; Channel 2: $2E00 + n through pointers. A repeat entry of two lines reads on from its
; pointer; a three-line entry sends once; the $80 entry sends once and then waits 127 lines.
Indirect:
    .byte $82
    .word IndirectData
    .byte $03
    .word IndirectData + 4
    .byte $80
    .word IndirectData + 6
    .byte $01
    .word IndirectData + 8
    .byte $00
IndirectData:
    .word $2E00, $2E01, $2E02, $2E03, $2E04

; Channel 3: a VRAM word sent once for a two-line entry, then one for a one-line entry.
ToVram:
    .byte $02
    .word $BEEF
    .byte $01
    .word $CAFE
    .byte $00

RomHeader "VORLAN HDMA"
RomVectors Reset
