; What clears the NMI flag ($4210) and what its read holds besides: an IRQ handler that
; acknowledges at $4211 inside V-blank, followed by a wait for V-blank on $4210 (a common start
; of a game's frame loop); writes of $4210; and bits 3-0 of the read, the CPU's version.
; nmi_flags.expect lists the results.
.include "vorlan.inc"

AfterAck    = $0100 ; $4210 read after the IRQ handler's $4211 read on line 230
WaitEnd     = $0101 ; low byte of the line on which the wait for the flag ended
AfterWrite  = $0102 ; $4210 read after writes of $00 and $FF to it in V-blank
Version     = $0103 ; $4210 read with the flag clear: absolute, then long addressing
DoneMarker  = $0150 ; $A5 once everything ran

IrqLine     = 230   ; in V-blank, after the NMI flag was set on line 225

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    WaitFrames 1                  ; start in V-blank: its IRQ line is still to come
    ldx #IrqLine
    stx VTimerLow
    lda #$20                      ; V-IRQ, no NMI
    sta InterruptEnable
    cli

    ; 1: the handler reads $4211 on line 230; the NMI flag of this V-blank is still set.
    wai
    lda NmiFlag
    sta AfterAck                  ; $C2: the flag, open bus ($42) & $70, version 2
    ; 2: the next frame, waiting on $4210 after the handler: the wait ends at once, on line
    ; 230, and not at the start of the V-blank after.
    wai
@wait:
    lda NmiFlag
    bpl @wait
    lda LatchCounters
    lda VerticalCounter
    sta WaitEnd                   ; $E6: line 230
    sei
    stz InterruptEnable

    ; 3: writes of $4210 do not clear the flag.
    WaitFrames 1
    stz NmiFlag
    lda #$FF
    sta NmiFlag
    lda NmiFlag
    sta AfterWrite                ; $C2

    ; 4: bits 3-0 read 2 whatever the open bus holds: $42 after an absolute read, $00 (the
    ; bank byte) after a long one.
    lda NmiFlag
    sta Version + 0               ; $42
    lda f:NmiFlag
    sta Version + 1               ; $02

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Irq:
    pha
    lda IrqFlag                   ; acknowledges the timer IRQ
    pla
    rti

RomHeader "VORLAN NMI FLAGS"
RomVectors Reset, , Irq
