; The Super FX's STOP interrupt: the GSU stops, the main CPU's IRQ handler counts the interrupt
; and reads $3031 (which clears the flag and lowers the line); with CFGR bit 7 set a second STOP
; raises none. gsu_irq.expect holds the counts.
.include "vorlan.inc"
.include "gsu.inc"

IrqCount    = $0100 ; interrupts taken
FirstCount  = $0101 ; the count after the first run
SfrHigh     = $0102 ; $3031 as the handler read it
MaskedHigh  = $0103 ; $3031 after the masked run
LastCount   = $0104 ; the count after the masked run, with interrupts enabled
DoneMarker  = $0110 ; $A5 once everything ran

.segment "CODE"
Reset:
    ResetPrologue
    stz IrqCount
    stz GsuPbr
    stz GsuCfgr                   ; STOP raises the interrupt
    GsuStart GsuStopHere
    cli
    wai                           ; woken by the GSU's interrupt
    nop
    lda IrqCount
    sta FirstCount

    sei
    lda #$80
    sta GsuCfgr
    GsuStart GsuStopHere
    GsuWaitStop
    lda GsuSfrHigh
    sta MaskedHigh
    cli
    nop
    nop
    nop
    lda IrqCount
    sta LastCount
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Irq:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    lda GsuSfrHigh                ; acknowledges the GSU
    sta SfrHigh
    inc IrqCount
    rep #$30
    .a16
    pla
    sep #$20
    .a8
    rti

; The second start runs the NOP left in the pipeline, then this STOP again.
GsuStopHere:
    gsu_stop
    gsu_nop

RomHeader "GSU INTERRUPT"
RomVectors Reset, , Irq
