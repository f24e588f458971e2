; Interrupt edges a program sees: an IRQ acknowledged inside its delivery delay, an H-IRQ
; switched on after its position, V-IRQ mode entered again and again on the VTIME line, a
; V-IRQ mode written on another line, and the NMI enable dropped and raised within V-blank.
; Everything runs from fast ROM in bank $80, so that the timed runs are short enough.
; irq_edges.expect lists the results.
.include "vorlan.inc"

Results     = $0100 ; one byte per test, below
Polled      = Results + 0 ; 1: $80 when a poll of $4211 saw the timer flag
Taken1      = Results + 1 ; 1: IRQs the CPU took meanwhile
FirstHv     = Results + 2 ; 2: H low, V low, H high, V high of the first IRQ
Taken3      = Results + 6 ; 3: timer flags seen after three entries into V-IRQ mode on the VTIME line
Flag4       = Results + 7 ; 4: $4211 & $80 after V-IRQ mode written on a later line
Nmis5       = Results + 8 ; 5: NMIs from $80, $00, $80, $00 within one V-blank
IrqCount    = $0120 ; 16-bit
Record      = $0124 ; when not 0, the next IRQ keeps its counters in FirstHv
NmiCount    = $0122 ; 16-bit
DoneMarker  = $0130 ; $A5 once everything ran

Fast        = $800000 ; bank $80: fast ROM once MEMSEL is set

.macro WaitForLine line
    .local wait
wait:
    lda PpuStatus2                ; the counters' read flip-flops start at the low byte
    lda LatchCounters
    lda VerticalCounter
    cmp #line
    bne wait
.endmacro

.macro Wait count
    .repeat count
        nop
    .endrep
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    lda #$01
    sta RomSpeed
    jml Fast + .loword(Main)
Main:
    ldx #0
    stx IrqCount
    stx NmiCount
    stx Record

    ; 1: the H-IRQ at clock 404 of every line while a run of reads of $4211 through the direct
    ; page ($4200), 18 clocks apart, acknowledges each inside its 24-clock delay: the flag is
    ; seen, and no IRQ is taken.
    ldx #100
    stx HTimerLow
    rep #$20
    .a16
    lda #$4200
    tcd
    sep #$20
    .a8
    lda #$10
    sta InterruptEnable
    cli
    lda #0
    .repeat 200                   ; 3600 clocks: past two H-IRQs
        ora $11
    .endrep
    sei
    stz InterruptEnable
    and #$80
    sta Polled
    rep #$20
    .a16
    lda #$0000
    tcd
    sep #$20
    .a8
    lda IrqCount
    sta Taken1

    ; 2: HTIME 0 (clock 4); the H-IRQ switched on well after clock 4 of line 40 comes on line 41.
    ldx #0
    stx HTimerLow
    inc Record
    cli
    WaitForLine 40
    Wait 10
    stz InterruptEnable
    lda #$10
    sta InterruptEnable
    wai
    sei
    stz InterruptEnable

    ; 3: VTIME 60, I set; on line 60, three entries into V-IRQ mode raise the timer flag three
    ; times (each read of $4211 acknowledges).
    ldx #60
    stx VTimerLow
    stz Taken3
    WaitForLine 60
    .repeat 3
        lda #$20
        sta InterruptEnable
        Wait 2
        lda IrqFlag
        asl a                     ; the flag into C
        lda Taken3
        adc #0
        sta Taken3
        stz InterruptEnable
    .endrep

    ; 4: VTIME 70 with I set: the flag latched on line 70 outlives a write of V-IRQ mode on
    ; line 72.
    ldx #70
    stx VTimerLow
    lda #$20
    sta InterruptEnable
    WaitForLine 72
    lda #$20
    sta InterruptEnable
    lda IrqFlag
    and #$80
    sta Flag4
    stz InterruptEnable

    ; 5: within V-blank (the NMI flag up and unread), two enables give two NMIs.
@picture:
    bit ScreenStatus
    bmi @picture
@blank:
    bit ScreenStatus
    bpl @blank
    lda #$80
    sta InterruptEnable
    Wait 4
    stz InterruptEnable
    Wait 4
    lda #$80
    sta InterruptEnable
    Wait 4
    stz InterruptEnable
    Wait 4
    lda NmiCount
    sta Nmis5

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Irq:
    jml Fast + .loword(IrqFast)
; Acknowledges, counts, and keeps the counters of the first IRQ. With 16-bit A a read of
; $213C reads $213D after it: H low and V low, then both high bytes.
IrqFast:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda IrqFlag
    lda Record
    beq @counted
    stz Record
    lda PpuStatus2
    lda LatchCounters
    rep #$20
    .a16
    lda HorizontalCounter
    sta FirstHv
    lda HorizontalCounter
    sta FirstHv + 2
@counted:
    rep #$20
    .a16
    inc IrqCount
    plx
    pla
    rti

Nmi:
    jml Fast + .loword(NmiFast)
NmiFast:
    rep #$20
    .a16
    inc NmiCount
    rti
    .a8

RomHeader "VORLAN IRQ EDGES"
RomVectors Reset, Nmi, Irq
