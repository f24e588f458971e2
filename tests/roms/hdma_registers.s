; HDMA as it runs on its channel registers, and HDMA ending a general DMA. Channel 0 feeds the
; VRAM port with pattern 5 (B, B+1, B, B+1: two whole words). At line 2 the live registers of
; channels 1 (direct) and 2 (indirect) are read; after the frame again, with the end entries
; read. Channel 3 is switched on at line 100 with $433A = $00, which counts down to $FF and
; repeats. Channel 5 writes INIDISP (forced blank) on every line; its general DMA from the same
; registers (DAS 0: 64 KiB) is ended by the next line's HDMA, or by the frame-start set-up, and
; channel 4's VRAM transfer, which no HDMA uses, goes on. hdma_registers.expect lists the results.
.include "vorlan.inc"
.include "wait_line.inc"

VramWords   = $0100 ; VRAM words 0 and 1 after channel 0's line
AtLine2     = $0104 ; at line 2: $4318-$431A, then $4325-$4326 less IndirectData, $4328-$432A
AfterFrame  = $010C ; after the frame: the same eight registers
MidFrame    = $0114 ; channel 3 at line 103: $433A, then $4338-$4339 less its start (2)
CutRun      = $0118 ; channel 5 alone in a line: A1T less start (2), DAS (2), their sum (2)
CutTwo      = $011E ; channels 4 and 5 over several lines: as CutRun for each
CutInit     = $012A ; channel 5 alone over the frame start: as CutRun
DoneMarker  = $0130 ; $A5 once everything ran

; Stores $43n8-$43nA less the table START (the address, 2 bytes) and the counter at DEST.
.macro LiveTable channel, start, dest
    rep #$20
    .a16
    lda HdmaTableLow + channel * DmaChannelStride
    sec
    sbc #.loword(start)
    sta dest
    sep #$20
    .a8
    lda HdmaLineCounter + channel * DmaChannelStride
    sta dest + 2
.endmacro

; Channel 1's table address and counter, channel 2's DAS less DAS_BASE, table address and
; counter at DEST.
.macro LiveRegisters dest, das_base
    LiveTable 1, Direct, dest
    rep #$20
    .a16
    lda DmaSizeLow + 2 * DmaChannelStride
    sec
    sbc #das_base
    sta dest + 3
    sep #$20
    .a8
    LiveTable 2, Indirect, dest + 5
.endmacro

; Channel 5's general DMA registers as the HDMA set them up: the table, DAS 0.
.macro Channel5Dma
    SetDmaChannel 5, $00, <ScreenDisplay, Blank
    ldx #0
    stx DmaSizeLow + 5 * DmaChannelStride
.endmacro

; A1T less START, DAS, and their sum (0 modulo 65536 when the count left is what the address
; did not reach) of CHANNEL to DEST (6 bytes).
.macro DmaLeft channel, start, dest
    rep #$20
    .a16
    lda DmaSourceLow + channel * DmaChannelStride
    sec
    sbc #.loword(start)
    sta dest
    lda DmaSizeLow + channel * DmaChannelStride
    sta dest + 2
    clc
    adc dest
    sta dest + 4
    sep #$20
    .a8
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank, HDMA off
    SetDmaChannel 0, $05, <VramDataLow, ToVram
    SetDmaChannel 1, $00, <CgramAddress, Direct
    SetDmaChannel 2, $40, <CgramAddress, Indirect
    lda #.bankbyte(IndirectData)
    sta HdmaIndirectBank + 2 * DmaChannelStride
    lda #$80
    sta VramControl               ; VMADD steps after the high byte
    ldx #$0000
    stx VramAddressLow

    ; The next frame: channels 0-2 from its start.
    WaitFrames 1
    lda #$07
    sta HdmaEnable
    WaitLine 2
    LiveRegisters AtLine2, .loword(IndirectData)
    WaitLine 100
    ; Channel 3 from here, without a table fetch: $00 in $433A, its data at A2A.
    SetDmaChannel 3, $00, <CgramAddress, Direct
    ldx #.loword(MidData)
    stx HdmaTableLow + 3 * DmaChannelStride
    stz HdmaLineCounter + 3 * DmaChannelStride
    lda #$0F
    sta HdmaEnable
    WaitLine 103
    lda HdmaLineCounter + 3 * DmaChannelStride
    sta MidFrame
    rep #$20
    .a16
    lda HdmaTableLow + 3 * DmaChannelStride
    sec
    sbc #.loword(MidData)
    sta MidFrame + 1
    sep #$20
    .a8
    WaitFrames 1
    stz HdmaEnable
    LiveRegisters AfterFrame, 0
    ldx #$0000
    stx VramAddressLow            ; the read buffer fetches word 0
    ldx VramReadLow
    stx VramWords
    ldx #$0001
    stx VramAddressLow
    ldx VramReadLow
    stx VramWords + 2

    ; Channel 5 alone: its 64 KiB into INIDISP, started at line 10, end at line 10's HDMA.
    Channel5Dma
    lda #$20
    sta HdmaEnable
    WaitFrames 1
    WaitLine 10
    lda #$20
    sta DmaEnable
    DmaLeft 5, Blank, CutRun

    ; Channels 4 and 5 of one write: 4's 4000 bytes into VRAM run over several lines' HDMA;
    ; 5 never starts.
    Channel5Dma
    lda #$01
    sta DmaControl + 4 * DmaChannelStride
    lda #<VramDataLow
    sta DmaDestination + 4 * DmaChannelStride
    ldx #.loword(Blank)
    stx DmaSourceLow + 4 * DmaChannelStride
    lda #.bankbyte(Blank)
    sta DmaSourceBank + 4 * DmaChannelStride
    ldx #4000
    stx DmaSizeLow + 4 * DmaChannelStride
    WaitLine 20
    lda #$30
    sta DmaEnable
    DmaLeft 4, Blank, CutTwo
    DmaLeft 5, Blank, CutTwo + 6

    ; Channel 5 alone again, started on the last line: the frame-start set-up ends it.
    Channel5Dma
    WaitFrames 1
    WaitLine 254
    lda #$20
    sta DmaEnable
    stz HdmaEnable
    DmaLeft 5, Blank, CutInit

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.segment "RODATA"
; Channel 0: one line of pattern 5.
ToVram:
    .byte $01, $11, $22, $33, $44, $00
; Channel 1: a repeat entry of five lines, the table address walks through its data.
Direct:
    .byte $85, $01, $02, $03, $04, $05, $00
; Channel 2: a three-line entry sends once through its pointer; the end entry reads one byte
; more ($5B) into $4326.
Indirect:
    .byte $03
    .word IndirectData
    .byte $00, $5B
IndirectData:
    .byte $07
; Channel 3's data from line 101 on.
MidData:
    .byte $08, $09, $0A, $0B
; Channel 5: forced blank on every line, two repeat entries of 127 lines, then the same data
; on to the end of the bank for the general DMA.
Blank:
    .byte $FF
    .res 127, $80
    .byte $FF
    .res 127, $80
    .byte $00
    .res 256, $80

RomHeader "VORLAN HDMA REGISTERS"
RomVectors Reset
