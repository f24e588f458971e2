; The timer IRQs: where a V-IRQ lands when the CPU waits in WAI and when it runs, an H and V
; IRQ, WAI woken by an IRQ with I set (and WAI going on at once while the line is still
; asserted), CLI taking the waiting IRQ, the $4211 acknowledge, and one H-IRQ per line over
; whole frames. The handlers latch the counters with their first instruction; irq.s keeps the
; windows the scheduler's delivery clocks imply, and irq.expect the results.
.include "vorlan.inc"

Slots       = $0100 ; per IRQ (the first four), 8 bytes: H (2), V (2), $4211 twice, 0, 0
SlotCount   = 4
WaiWake     = $0120 ; WAI with I set: H (2), V (2) after the wake; IRQs so far (2)
WaiAgain    = $0126 ; V after a second WAI with the line still asserted (2)
AfterCli    = $0128 ; IRQs taken a few instructions after CLI (2)
InWindow    = $0130 ; 1 per check: slots 0, 1, 2, then the wake from WAI
Frames      = $0140 ; H-IRQs before the first NMI of phase 5, then from one NMI to the next
                    ; over three frames (2 bytes each)
IrqCount    = $0150 ; 16-bit, every IRQ taken
LineIrqs    = $0152 ; 16-bit, IRQs since the last NMI
NmiCount    = $0154 ; 16-bit
DoneMarker  = $0160 ; $A5 once everything ran

; Delivery to a CPU waiting in WAI falls at the first step boundary (a step is 20 clocks) at
; or after the IRQ time; a running CPU gets it at the first instruction boundary 24 clocks
; after. After that: waking 12 clocks, the entry 60, the handler's first instruction up to its
; read 24.
; V-IRQ at line start + 3, CPU waiting: 3-22, then + 96: clocks 99-118, H 24-29.
VWaitLow    = 24
VWaitHigh   = 29
; V-IRQ, CPU running NOPs (14 clocks each): 27-40, then + 84: clocks 111-124, H 27-31.
VRunLow     = 27
VRunHigh    = 31
; H and V IRQ with HTIME 64: the H-IRQ at 64 * 4 + 4 = 260, the line 3 clocks later: the
; delivery at 263-282, then + 96: clocks 359-378, H 89-94.
HTimeValue  = 64
HvWaitLow   = 89
HvWaitHigh  = 94
; WAI with I set: 3-22, waking 12, then the next instruction up to its read 24: 39-58, H 9-14.
WakeLow     = 9
WakeHigh    = 14

; Y = 1 when the 16-bit value at ADDRESS lies in LOW-HIGH, else 0; stored at FLAG.
.macro CheckWindow address, low, high, flag
    .local out
    rep #$20
    .a16
    lda address
    ldy #0
    cmp #low
    bcc out
    cmp #high + 1
    bcs out
    ldy #1
out:
    sep #$20
    .a8
    tya
    sta flag
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    ldx #0
    stx IrqCount
    stx LineIrqs
    stx NmiCount

    ; 1: a V-IRQ at line 100 wakes the waiting CPU.
    ldx #100
    stx VTimerLow
    lda #$20
    sta InterruptEnable
    cli
    wai
    sei
    stz InterruptEnable

    ; 2: the V-IRQ at line 100 of the next frame, while the CPU runs NOPs.
@line95:
    lda LatchCounters
    lda VerticalCounter
    cmp #95
    bne @line95
    lda #$20
    sta InterruptEnable
    cli
    .repeat 1500                  ; about 15 lines of NOPs, over line 100
        nop
    .endrep
    sei
    stz InterruptEnable

    ; 3: an H and V IRQ at line 50, HTIME 64.
    ldx #HTimeValue
    stx HTimerLow
    ldx #50
    stx VTimerLow
    lda #$30
    sta InterruptEnable
    cli
    wai
    sei
    stz InterruptEnable

    ; 4: with I set, the V-IRQ at line 120 wakes WAI without entering the handler.
    ldx #120
    stx VTimerLow
    lda #$20
    sta InterruptEnable
    wai
    bit LatchCounters
    lda HorizontalCounter
    sta WaiWake + 0
    lda HorizontalCounter
    and #$01
    sta WaiWake + 1
    lda VerticalCounter
    sta WaiWake + 2
    lda VerticalCounter
    and #$01
    sta WaiWake + 3
    ldx IrqCount
    stx WaiWake + 4               ; 3: not taken
    ; The line is still asserted: a second WAI goes on at once, on the same line.
    wai
    bit LatchCounters
    lda VerticalCounter
    sta WaiAgain + 0
    lda VerticalCounter
    and #$01
    sta WaiAgain + 1
    ; CLI with the line asserted: the IRQ is taken right after it.
    cli
    nop
    nop
    nop
    nop
    ldx IrqCount
    stx AfterCli                  ; 4
    sei
    stz InterruptEnable

    ; 5: an H-IRQ on every line, counted between NMIs.
    ldx #200
    stx HTimerLow
    lda #$90                      ; NMI, H-IRQ
    sta InterruptEnable
    cli
@frames:
    wai
    ldx NmiCount
    cpx #4
    bcc @frames
    sei
    stz InterruptEnable

    CheckWindow Slots + 0, VWaitLow, VWaitHigh, InWindow + 0
    CheckWindow Slots + 8, VRunLow, VRunHigh, InWindow + 1
    CheckWindow Slots + 16, HvWaitLow, HvWaitHigh, InWindow + 2
    CheckWindow WaiWake, WakeLow, WakeHigh, InWindow + 3

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Irq:
    bit LatchCounters             ; first: the counters as the handler begins
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    ldx IrqCount
    cpx #SlotCount
    bcs @acknowledge
    rep #$20
    .a16
    txa
    asl a
    asl a
    asl a
    tax
    sep #$20
    .a8
    lda HorizontalCounter
    sta Slots + 0, x
    lda HorizontalCounter
    and #$01
    sta Slots + 1, x
    lda VerticalCounter
    sta Slots + 2, x
    lda VerticalCounter
    and #$01
    sta Slots + 3, x
    lda IrqFlag                   ; acknowledges: $C2, the timer bit and open bus & $7F
    sta Slots + 4, x
    lda IrqFlag                   ; $42
    sta Slots + 5, x
    stz Slots + 6, x
    stz Slots + 7, x
    bra @counted
@acknowledge:
    lda IrqFlag
@counted:
    rep #$30
    .a16
    inc IrqCount
    inc LineIrqs
    plx
    pla
    rti

Nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda NmiFlag
    ldx NmiCount
    cpx #4
    bcs @leave
    rep #$20
    .a16
    txa
    asl a
    tax
    lda LineIrqs
    sta Frames, x
    stz LineIrqs
    inc NmiCount
@leave:
    rep #$30
    plx
    pla
    rti

RomHeader "VORLAN IRQ"
RomVectors Reset, Nmi, Irq
