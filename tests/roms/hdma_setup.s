; The frame-start HDMA set-up of one indirect channel whose table holds only its end entry ($00,
; then $AA $BB): it still reads the line counter and one byte of the pointer that would follow,
; 8 clocks each. A loop of BIT $4212 / BMI in slow ROM waits for the end of vertical blank, then
; eight NOPs, STZ $420C and LDA $2137 latch the counters. The loop is entered from a wake-up at
; line 261, H = 200 + frame, on 32 frames, so that the set-up meets it at many points of its
; 52 clocks. hdma_setup.expect lists the results.
.include "vorlan.inc"

Latched     = $0100 ; the latched H, one byte per frame, 32 frames
Registers   = $0120 ; after the last: $4305, $4306, $4308, $4309, $430A
Frame       = $0128 ; frames done (2 bytes)
DoneMarker  = $0130 ; $A5 once everything ran
Table       = $7F0000

Frames      = 32

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    lda #$00                      ; the end entry, and the pointer bytes after it
    sta f:Table
    lda #$AA
    sta f:Table + 1
    lda #$BB
    sta f:Table + 2
    SetDmaChannel 0, $40, <ObjectSelect, Table
    ldx #$5555
    stx DmaSizeLow
    lda #.bankbyte(Table)
    sta HdmaIndirectBank
    ldx #0
    stx HdmaTableLow
    stz HdmaLineCounter
    stx Frame
    ldx #261
    stx VTimerLow
@frame:
    rep #$20
    .a16
    lda Frame
    clc
    adc #200
    sta HTimerLow
    sep #$20
    .a8
    lda #$30                      ; H and V IRQ: line 261, H 200 + frame
    sta InterruptEnable
    wai                           ; I is set: the IRQ only wakes the CPU
    lda IrqFlag
    stz InterruptEnable
    lda #$01
    sta HdmaEnable                ; for the next frame's set-up
@vblank:
    bit ScreenStatus
    bmi @vblank
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    stz HdmaEnable
    lda LatchCounters
    lda HorizontalCounter
    ldx Frame
    sta Latched, x
    lda HorizontalCounter         ; the high byte: the next frame reads the low one first
    lda DmaSizeLow
    sta Registers + 0
    lda DmaSizeHigh
    sta Registers + 1
    lda HdmaTableLow
    sta Registers + 2
    lda HdmaTableHigh
    sta Registers + 3
    lda HdmaLineCounter
    sta Registers + 4
    inx
    stx Frame
    cpx #Frames
    bne @frame
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

RomHeader "VORLAN HDMA SETUP"
RomVectors Reset
