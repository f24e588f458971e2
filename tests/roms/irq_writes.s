; Writes that change IRQ timing on the current line: VTIME set to the current line (V-IRQ at
; once, and only once per line; an H and V IRQ still to come on the line), HTIME moved on past
; the H-IRQ that has just come (a second one on the same line), and writes that acknowledge
; ($4200 with IRQs off, $4211), and a write of $4210, which leaves the NMI flag alone.
; irq_writes.expect lists the results.
.include "vorlan.inc"

Slots       = $0100 ; per IRQ (the first six): H (2), V (2)
SlotCount   = 6
Hook        = $0142 ; when not 0, a routine the IRQ handler calls
Counts      = $0120 ; IRQs taken after each test (1 byte each)
Acks        = $0128 ; $4211 after $4200 = 0 released the line; after a $4211 write; $4210
                    ; after a $4210 write in V-blank
InWindow    = $0130 ; 1 each: the H-IRQ of test 2 at HTIME 150; the second of test 3 at 250
IrqCount    = $0140 ; 16-bit
DoneMarker  = $0150 ; $A5 once everything ran

; An H-IRQ at HTIME h lands, after WAI, 3-22 clocks after clock h * 4 + 4, and the handler's
; latch 96 clocks later: for h = 150 clocks 703-722, H 175-180. While running NOPs (test 3,
; second IRQ, HTIME 250): 27-40 after clock 1004, then 84: H 278-282. (The handler is short,
; so that test 3's first IRQ, at HTIME 20, is over before the second.)
Htime2      = 150
H2Low       = 175
H2High      = 180
Htime3      = 250
H3Low       = 278
H3High      = 282

.macro WaitForLine line
    .local wait
wait:
    lda LatchCounters
    lda VerticalCounter
    cmp #line
    bne wait
.endmacro

.macro InRange address, low, high, flag
    .local out
    rep #$20
    .a16
    lda address
    ldx #0
    cmp #low
    bcc out
    cmp #high + 1
    bcs out
    ldx #1
out:
    sep #$20
    .a8
    txa
    sta flag
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    ldx #0
    stx IrqCount
    stx Hook

    ; 1: V-IRQ mode with VTIME elsewhere; at line 150 VTIME becomes 150: the IRQ comes at
    ; once. Setting VTIME to 151 and back to 150 on the same line brings no second one.
    ldx #200
    stx VTimerLow
    lda #$20
    sta InterruptEnable
    cli
    WaitForLine 150
    ldx #150
    stx VTimerLow
    nop
    nop
    nop
    nop
    ldx #151
    stx VTimerLow
    ldx #150
    stx VTimerLow
    nop
    nop
    nop
    nop
    lda IrqCount
    sta Counts + 0                ; 1
    sei
    stz InterruptEnable

    ; 2: H and V mode with VTIME elsewhere; early on line 160 VTIME becomes 160: the H-IRQ
    ; (HTIME 150) still comes on this line.
    ldx #Htime2
    stx HTimerLow
    ldx #300
    stx VTimerLow
    lda #$30
    sta InterruptEnable
    cli
    WaitForLine 160
    ldx #160
    stx VTimerLow
    wai
    lda IrqCount
    sta Counts + 1                ; 2
    sei
    stz InterruptEnable

    ; 3: H and V IRQ at line 170, HTIME 20; the handler moves HTIME on to 250, which has not
    ; passed yet: a second IRQ on line 170.
    ldx #.loword(MoveHtime)
    stx Hook
    ldx #20
    stx HTimerLow
    ldx #170
    stx VTimerLow
    lda #$30
    sta InterruptEnable
    cli
    wai                           ; the first, which moves HTIME
    .repeat 100                   ; running when the second comes
        nop
    .endrep
    ldx #0
    stx Hook
    lda IrqCount
    sta Counts + 2                ; 4
    sei
    stz InterruptEnable

    ; 4: with I set a V-IRQ wakes WAI and leaves the line asserted; $4200 with IRQs off
    ; releases it, so $4211 reads no timer IRQ.
    ldx #180
    stx VTimerLow
    lda #$20
    sta InterruptEnable
    wai
    stz InterruptEnable
    lda IrqFlag
    sta Acks + 0                  ; $42: open bus & $7F only
    ; 5: a write of $4211 acknowledges as a read does.
    ldx #190
    stx VTimerLow
    lda #$20
    sta InterruptEnable
    wai
    stz IrqFlag
    lda IrqFlag
    sta Acks + 1                  ; $42
    stz InterruptEnable
    lda IrqCount
    sta Counts + 3                ; still 4: I was set

    ; 6: a write of $4210 does not clear the NMI flag; only a read does.
@picture:
    bit ScreenStatus
    bmi @picture
@blank:
    bit ScreenStatus
    bpl @blank
    stz NmiFlag
    lda NmiFlag
    sta Acks + 2                  ; $C2: the flag, open bus & $70, CPU version 2

    ; The handler kept H low, V low, H high, V high: make that H, V with the top bits alone.
    ldx #0
@slot:
    lda Slots + 1, x
    xba
    lda Slots + 2, x
    and #$01
    sta Slots + 1, x
    xba
    sta Slots + 2, x
    lda Slots + 3, x
    and #$01
    sta Slots + 3, x
    inx
    inx
    inx
    inx
    cpx #SlotCount * 4
    bne @slot

    InRange Slots + 4 * 1, H2Low, H2High, InWindow + 0
    InRange Slots + 4 * 3, H3Low, H3High, InWindow + 1
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Test 3's hook, called before the count goes up: the first IRQ (the third of all) moves
; HTIME on; the second leaves it.
MoveHtime:
    .a16
    lda IrqCount
    cmp #2
    bne @leave
    ldx #Htime3
    stx HTimerLow
@leave:
    rts

; Short: the main code keeps nothing in A, X or Y across an interrupt. With 16-bit A each
; read of $213C reads $213D after it, so a slot takes H low and V low, then both high bytes.
Irq:
    bit LatchCounters             ; first: the counters as the handler begins
    rep #$30
    .a16
    .i16
    lda IrqFlag                   ; acknowledge
    ldx Hook
    beq @record
    ldx #0
    jsr (Hook, x)
@record:
    ldx IrqCount
    cpx #SlotCount
    bcs @counted
    txa
    asl a
    asl a
    tax
    lda HorizontalCounter
    sta Slots + 0, x
    lda HorizontalCounter
    sta Slots + 2, x
@counted:
    inc IrqCount
    rti

RomHeader "VORLAN IRQ WRITES"
RomVectors Reset, , Irq
