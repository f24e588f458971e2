; What general DMA costs, and how it holds NMI and IRQ back: the counters are latched before
; and after, and dma_timing.s checks the clocks between the two latches against the costs the
; transfers must charge. dma_timing.expect lists the results.
.include "vorlan.inc"

CostH       = $0100 ; H after less H before, for 16 and for 48 bytes (2 bytes each)
CostOk      = $0104 ; 1 per transfer size when that difference is right
HeldNmi     = $0108 ; clocks from the latch before the DMA to the NMI handler's (2), then 1
                    ; when they are right, then the line the NMI came on (2)
HeldIrq     = $0110 ; the same for an IRQ that fell during the DMA
DoneMarker  = $0120 ; $A5 once everything ran

IrqTarget   = $0130 ; where the IRQ handler goes
Before      = $0140 ; H (2), V (2) of the first latch
After       = $0144 ; H (2), V (2) of the second latch
Clocks      = $0148 ; 16-bit scratch: clocks from Before to After (and 2 more bytes)
Scratch     = $7E8000 ; where the transfers go, through the WRAM port

; The clocks of the instructions between the latch and the DMA, and after it. In the IRQ
; handler (cost): the latch's read is 6 clocks before its end; two LDA $213C (30 each) and two
; STA (32 each); LDA # (16); STA $420B (30) stops the CPU. The transfer waits for the next edge
; of the DMA clock (a master-clock count divided by 8 that runs on across lines and frames),
; then costs 8, 8 for the channel and 8 per byte; the CPU resumes on a boundary of its next
; cycle, counted in cycles of 8 (this code runs from slow ROM) from where it stopped. The wait
; and that resumption add 0 (the write fell on an edge) or 8 clocks in all. The second latch
; reads 24 clocks into its instruction: 6 + 124 + 16 + 30 + 16 + 24 = 216, and 0 or 8.
CostFixed   = 216
; The latch before a held transfer: 6, four reads and stores (248), LDA # (16), STA $420B (30):
; 300 to the stop, then 8 + 8 + 8 per byte, 40 per refresh it passes, and 0 or 8 as above. A
; held delivery goes out 24 clocks after the end: at the end of the second NOP (28), then the
; entry (60) and the handler's latch (24): 112 for the NMI, and 40 more for the IRQ handler's
; JMP (IrqTarget). Latched H are whole quarters: the sums are checked to +-3 of either.
HeldFixed   = 300 + 16
NmiBytes    = 120
NmiClocks   = HeldFixed + 8 * NmiBytes + 40 + 112 ; one refresh, at line 225
IrqBytes    = 200
IrqClocks   = HeldFixed + 8 * IrqBytes + 80 + 152 ; refreshes at lines 99 and 100

; Channel 0 transfer of COUNT bytes of ROM into WRAM through the port.
.macro SetTransfer count
    lda #$00
    sta DmaControl
    lda #<WramData
    sta DmaDestination
    ldx #.loword(Filler)
    stx DmaSourceLow
    lda #.bankbyte(Filler)
    sta DmaSourceBank
    ldx #count
    stx DmaSizeLow
    ldx #.loword(Scratch)
    stx WramAddressLow
    lda #.bankbyte(Scratch) & 1
    sta WramAddressHigh
.endmacro

; Stores H and V of the latched counters at DEST (the latch came before).
.macro StoreCounters dest
    lda HorizontalCounter
    sta dest + 0
    lda HorizontalCounter
    sta dest + 1
    lda VerticalCounter
    sta dest + 2
    lda VerticalCounter
    sta dest + 3
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off

    ; 1: the cost of 16 and of 48 bytes, measured in an H and V IRQ at lines 50 and 60 (H
    ; 130): the latches fall between the line's refresh and its end.
    ldx #.loword(CostIrq)
    stx IrqTarget
    ldx #130
    stx HTimerLow
    SetTransfer 16
    ldx #50
    stx VTimerLow
    lda #$30
    sta InterruptEnable
    cli
    wai
    sei
    rep #$20
    .a16
    lda After
    sec
    sbc Before
    sta CostH + 0
    sep #$20
    .a8
    SetTransfer 48
    ldx #60
    stx VTimerLow
    cli
    wai
    sei
    rep #$20
    .a16
    lda After
    sec
    sbc Before
    sta CostH + 2
    sep #$20
    .a8
    stz InterruptEnable

    ; 2: NMI held. An IRQ at line 224, H 200, starts 120 bytes that run over the start of
    ; line 225; the NMI then comes 24 clocks after their end.
    ldx #.loword(HoldNmiIrq)
    stx IrqTarget
    ldx #200
    stx HTimerLow
    ldx #224
    stx VTimerLow
    SetTransfer NmiBytes
    lda #$B0                      ; NMI, H and V IRQ
    sta InterruptEnable
    cli
    wai                           ; the IRQ, with the NMI inside its handler
    sei
    stz InterruptEnable
    jsr ClocksBetween
    ldx Clocks
    stx HeldNmi
    ldx After + 2
    stx HeldNmi + 3
    ldx #NmiClocks
    jsr ClocksRight
    sta HeldNmi + 2

    ; 3: IRQ held. At line 99, 200 bytes run over the start of line 100, whose V-IRQ then
    ; comes 24 clocks after their end.
    ldx #.loword(HeldIrqHandler)
    stx IrqTarget
    ldx #100
    stx VTimerLow
    SetTransfer IrqBytes
    lda #$20
    sta InterruptEnable
    cli
@line99:
    lda LatchCounters
    lda VerticalCounter
    cmp #99
    bne @line99
    bit LatchCounters
    StoreCounters Before
    lda #$01
    sta DmaEnable
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    sei
    stz InterruptEnable
    jsr ClocksBetween
    ldx Clocks
    stx HeldIrq
    ldx After + 2
    stx HeldIrq + 3
    ldx #IrqClocks
    jsr ClocksRight
    sta HeldIrq + 2

    ; The cost checks: H after - H before, in clocks, as for the held transfers.
    rep #$20
    .a16
    lda CostH + 0
    asl a
    asl a
    sta Clocks
    sep #$20
    .a8
    ldx #CostFixed + 8 * 16
    jsr ClocksRight
    sta CostOk + 0
    rep #$20
    .a16
    lda CostH + 2
    asl a
    asl a
    sta Clocks
    sep #$20
    .a8
    ldx #CostFixed + 8 * 48
    jsr ClocksRight
    sta CostOk + 1

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Clocks = (V after - V before) * 1364 + (H after - H before) * 4, with the high bytes of the
; counters (which carry open bus above bit 0) masked.
ClocksBetween:
    rep #$20
    .a16
    lda Before + 0
    and #$01FF
    sta Before + 0
    lda Before + 2
    and #$01FF
    sta Before + 2
    lda After + 0
    and #$01FF
    sta After + 0
    lda After + 2
    and #$01FF
    sta After + 2
    lda After + 0
    sec
    sbc Before + 0
    asl a
    asl a
    sta Clocks
    lda After + 2
    sec
    sbc Before + 2
    tax
    beq @done
@line:
    lda Clocks
    clc
    adc #1364
    sta Clocks
    dex
    bne @line
@done:
    sep #$20
    .a8
    rts

; A = 1 when Clocks lies within 3 of X or of X + 8 (the DMA clock's edge), else 0.
ClocksRight:
    rep #$20
    .a16
    lda Clocks
    sec
    sbc #8
    sta Clocks + 2                ; measured - 8, for X + 8
    txa
    sec
    sbc Clocks                    ; expected - measured
    clc
    adc #3                        ; 0-6 when within 3
    cmp #7
    bcc @right
    txa
    sec
    sbc Clocks + 2
    clc
    adc #3
    cmp #7
    bcc @right
    sep #$20
    .a8
    lda #0
    rts
@right:
    .a16
    sep #$20
    .a8
    lda #1
    rts

Irq:
    jmp (IrqTarget)

; The cost: latch, transfer, latch.
CostIrq:
    bit LatchCounters
    lda HorizontalCounter
    sta Before + 0
    lda HorizontalCounter
    sta Before + 1
    lda #$01
    sta DmaEnable
    bit LatchCounters
    lda HorizontalCounter
    sta After + 0
    lda HorizontalCounter
    and #$01
    sta After + 1
    lda Before + 1
    and #$01
    sta Before + 1
    lda IrqFlag
    rti

; Starts the transfer over the start of V-blank; the NMI comes after the second NOP.
HoldNmiIrq:
    bit LatchCounters
    StoreCounters Before
    lda #$01
    sta DmaEnable
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    lda IrqFlag
    rti

; The IRQ that the transfer held.
HeldIrqHandler:
    bit LatchCounters
    StoreCounters After
    lda IrqFlag
    rti

Nmi:
    bit LatchCounters
    pha
    StoreCounters After
    lda NmiFlag
    pla
    rti

.segment "RODATA"
Filler:
    .res 256, $E7

RomHeader "VORLAN DMA TIMING"
RomVectors Reset, Nmi, Irq
