; The NMI flag ($4210), which a read of $4211 leaves alone, NMI enabled in the middle of V-blank with
; the flag set and with it clear, and where the NMI lands when the CPU waits in WAI: the
; handler latches the counters with its first instruction. nmi.expect lists the results.
.include "vorlan.inc"

FlagReads   = $0100 ; $4210, $4210; $4211, $4210; $4210 (see the phases below)
LateEnable  = $0108 ; the handler's mark a few instructions after NMI was enabled: flag
                    ; clear, then flag set
Slots       = $0110 ; per NMI, 8 bytes: H (2), V (2), $4210 twice, then 0, 0
SlotCount   = 3
InWindow    = $0130 ; per slot: 1 when H lies where a delivery to a waiting CPU puts it
NmiCount    = $0140 ; 16-bit
Mark        = $0142 ; set to 1 by the handler
DoneMarker  = $0150 ; $A5 once everything ran

; A waiting CPU gets the NMI at the first step boundary 2 clocks or more into line 225: 2 to
; 21 clocks, as a step of WAI is 20. Waking (12), the entry (60) and the handler's first
; instruction up to its read (24) add 96: the latch falls at clocks 98-117, H 24-29.
WaitLow     = 24
WaitHigh    = 29

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; NMI off
    ldx #0
    stx NmiCount

    ; Phase 1, NMI off: V-blank sets the flag, a read returns it and clears it.
    jsr WaitForVblank
    lda NmiFlag
    sta FlagReads + 0             ; $C2: the flag, open bus ($42) & $70, CPU version 2
    lda NmiFlag
    sta FlagReads + 1             ; $42: cleared by the first read
    ; Phase 2: a read of $4211 acknowledges the timer IRQ only.
    jsr WaitForVblank
    lda IrqFlag
    sta FlagReads + 2             ; $42: no timer IRQ, open bus & $7F
    lda NmiFlag
    sta FlagReads + 3             ; $C2: the NMI flag is still set
    ; Phase 3: enabling NMI in V-blank after the flag was read brings no NMI.
    jsr WaitForVblank
    lda NmiFlag
    sta FlagReads + 4             ; $C2
    stz Mark
    lda #$80
    sta InterruptEnable
    nop
    nop
    nop
    nop
    lda Mark
    sta LateEnable + 0            ; 0
    stz InterruptEnable
    ; Phase 4: with the flag still set it brings one at once.
    jsr WaitForVblank
    stz Mark
    lda #$80
    sta InterruptEnable
    nop
    nop
    nop
    nop
    lda Mark
    sta LateEnable + 1            ; 1
    ; Phase 5: NMI stays on; the CPU waits for the next ones in WAI.
@wait:
    wai
    ldx NmiCount
    cpx #SlotCount
    bcc @wait
    stz InterruptEnable

    ldx #0
@check:
    rep #$20
    .a16
    txa
    asl a
    asl a
    asl a
    tay
    lda Slots, y                  ; H of the slot
    ldy #0
    cmp #WaitLow
    bcc @out
    cmp #WaitHigh + 1
    bcs @out
    ldy #1
@out:
    sep #$20
    .a8
    tya
    sta InWindow, x
    inx
    cpx #SlotCount
    bne @check

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Returns early in the next V-blank: waits for the picture, then for V-blank to begin.
WaitForVblank:
@picture:
    bit ScreenStatus
    bmi @picture
@blank:
    bit ScreenStatus
    bpl @blank
    rts

Nmi:
    bit LatchCounters             ; first: the counters as the handler begins
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda #1
    sta Mark
    ldx NmiCount
    cpx #SlotCount
    bcs @leave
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
    lda NmiFlag
    sta Slots + 4, x              ; $C0: set from line 225 until read
    lda NmiFlag
    sta Slots + 5, x              ; $40
    stz Slots + 6, x
    stz Slots + 7, x
    rep #$20
    .a16
    inc NmiCount
@leave:
    rep #$30
    plx
    pla
    rti

RomHeader "VORLAN NMI"
RomVectors Reset, Nmi
