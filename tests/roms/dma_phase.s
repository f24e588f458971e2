; The same one-byte DMA on eight frames running: it waits for the next edge of the DMA clock (a
; master-clock count divided by 8 that no line or frame resets), costs 8 + 8 + 8, and the CPU
; comes back on a boundary of its own 8-clock cycle (this code runs from slow ROM) counted from
; where it stopped. So the stall is 24 clocks when the MDMAEN write falls on an edge and 32
; otherwise. The counters are latched before and after the transfer in an H and V IRQ at line
; 20, H 150: the latches are 168 clocks of instructions and the stall apart, a whole number of
; dots either way. dma_phase.expect lists the results.
.include "vorlan.inc"

Dots        = $0100 ; H after less H before, one byte per frame, 8 frames
Lines       = $0108 ; the line of each transfer
Frame       = $0110 ; frames done (2 bytes)
Before      = $0112 ; H of the first latch
DoneMarker  = $0120 ; $A5 once everything ran
.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    ldx #0
    stx Frame
    lda #$00                      ; channel 0: one byte of ROM into the WRAM port
    sta DmaControl
    lda #<WramData
    sta DmaDestination
    ldx #$2000
    stx WramAddressLow
    stz WramAddressHigh
    ldx #150
    stx HTimerLow
    ldx #20
    stx VTimerLow
    lda #$30                      ; H and V IRQ: line 20, H 150
    sta InterruptEnable
@frame:
    ldx #.loword(Filler)
    stx DmaSourceLow
    lda #.bankbyte(Filler)
    sta DmaSourceBank
    ldx #1
    stx DmaSizeLow
    cli
    wai                           ; the IRQ's handler runs the transfer
    sei
    lda Frame
    cmp #8
    bne @frame
    stz InterruptEnable
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; From the first latch's read to the second's: LDA $213C (30), STA (32), LDA $213C (30),
; LDA # (16), STA $420B (30), the stall, BIT $2137 (30): 168 and the stall.
Irq:
    bit LatchCounters
    lda HorizontalCounter
    sta Before
    lda HorizontalCounter
    lda #$01
    sta DmaEnable
    bit LatchCounters
    phx
    ldx Frame
    lda HorizontalCounter
    sec
    sbc Before
    sta Dots, x
    lda HorizontalCounter
    lda VerticalCounter
    sta Lines, x
    lda VerticalCounter
    inc Frame
    plx
    lda IrqFlag
    rti

.segment "RODATA"
Filler:
    .byte $E7

RomHeader "VORLAN DMA PHASE"
RomVectors Reset, , Irq
