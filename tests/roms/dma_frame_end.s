; A general DMA that runs past the frame end: 200 bytes into the WRAM port from an H and V IRQ
; at H 150 of line 100 and of line 261, on eight frames, each followed at once by dma_phase's
; measure of a one-byte DMA between two counter latches (its stall is 24 clocks when the MDMAEN
; write falls on an edge of the DMA clock, else 32). The long transfer ends on an edge and the
; CPU comes back on a boundary of its 8-clock cycle (this code runs from slow ROM) counted in
; clocks since reset, so the CPU stands at the same phase against the DMA clock after it as
; before, on either line. The rebase at the frame end lowers the stored times by 357366 clocks,
; 6 modulo 8: counted from those, the CPU came back 2 clocks off its cycle, and the short
; transfer after line 261's met the DMA clock at another phase. dma_frame_end.expect lists the
; results.
.include "vorlan.inc"

Dots        = $0100 ; H after less H before of the short transfer: line 100, line 261, per frame
Lines       = $0110 ; the line of its second latch, the same way
Frame       = $0120 ; frames done (2 bytes)
Before      = $0122 ; H of the first latch
Slot        = $0124 ; 0 for line 100, 1 for line 261 (2 bytes)
DoneMarker  = $0130 ; $A5 once everything ran

; Channel 0: one byte, channel 1: 200 bytes, both from ROM into the WRAM port at $7E:2000.
.macro SetTransfers
    ldx #.loword(Filler)
    stx DmaSourceLow
    stx DmaSourceLow + DmaChannelStride
    ldx #1
    stx DmaSizeLow
    ldx #200
    stx DmaSizeLow + DmaChannelStride
    ldx #$2000
    stx WramAddressLow
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    ldx #0
    stx Frame
    SetDmaChannel 0, $00, <WramData, Filler
    SetDmaChannel 1, $00, <WramData, Filler
    stz WramAddressHigh
    ldx #150
    stx HTimerLow
@frame:
    SetTransfers
    ldx #0
    stx Slot
    ldx #100
    stx VTimerLow
    lda #$30                      ; H and V IRQ: H 150 of line 100, then of line 261
    sta InterruptEnable
    cli
    wai                           ; the IRQ's handler runs the transfers
    sei
    SetTransfers
    ldx #1
    stx Slot
    ldx #261
    stx VTimerLow
    cli
    wai
    sei
    rep #$20
    .a16
    inc Frame
    sep #$20
    .a8
    lda Frame
    cmp #8
    bne @frame
    stz InterruptEnable
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; The long transfer, then the short one between the latches: LDA $213C (30), STA (32),
; LDA $213C (30), LDA # (16), STA $420B (30), the stall, BIT $2137 (30): 168 and the stall.
Irq:
    lda #$02
    sta DmaEnable
    bit LatchCounters
    lda HorizontalCounter
    sta Before
    lda HorizontalCounter
    lda #$01
    sta DmaEnable
    bit LatchCounters
    phx
    rep #$20
    .a16
    lda Frame
    asl a
    ora Slot
    tax
    sep #$20
    .a8
    lda HorizontalCounter
    sec
    sbc Before
    sta Dots, x
    lda HorizontalCounter
    lda VerticalCounter
    sta Lines, x
    lda VerticalCounter
    plx
    lda IrqFlag
    rti

.segment "RODATA"
Filler:
    .res 200, $E7

RomHeader "VORLAN DMA FRAME END"
RomVectors Reset, , Irq
