; Pad 1 through the automatic read ($4218-$421F) and by shifting $4016/$4017 by hand, with the
; buttons of joypad.input. The NMI handler takes two captures: at NMI 2 (first buttons) and at
; NMI 8 (second buttons, then the serial reads). joypad.expect lists the results.
.include "vorlan.inc"

FirstWords  = $0100 ; $4218-$421F at NMI 2
SecondWords = $0108 ; $4218-$421F at NMI 8
AfterAuto1  = $0110 ; 17 reads of $4016 right after the automatic read
AfterAuto2  = $0130 ; 16 reads of $4017 right after it
Strobed1    = $0140 ; 32 reads of $4016 after the latch was pulsed
Strobed2    = $0160 ; 16 reads of $4017 after that
FrameCount  = $0170 ; 16-bit, counts NMIs
ReadLine    = $0172 ; the line on which the automatic read was seen done (16-bit)
DoneMarker  = $0180 ; $A5 after the second capture

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #0
    stx FrameCount
    lda #$81
    sta InterruptEnable           ; NMI and the automatic joypad read
@idle:
    wai
    bra @idle

; Spins until the automatic read of this V-blank is done.
WaitForPads:
@busy:
    lda ScreenStatus
    and #$01
    bne @busy
    rts

; Copies $4218-$421F to 8 bytes at X.
CopyPadWords:
    ldy #0
@copy:
    lda Joypad1Low, y
    sta a:0, x
    inx
    iny
    cpy #8
    bne @copy
    rts

; Y reads of the port at $4016 + A's bit 0 into bytes at X.
ReadSerial:
    pha
    lsr a
    pla
    bcs @second
@first:
    lda JoypadSerial1
    sta a:0, x
    inx
    dey
    bne @first
    rts
@second:
    lda JoypadSerial2
    sta a:0, x
    inx
    dey
    bne @second
    rts

Nmi:
    NmiEnter                      ; A 8-bit, X/Y 16-bit
    rep #$20
    .a16
    inc FrameCount
    lda FrameCount
    sep #$20
    .a8
    cmp #2
    beq @first_capture
    cmp #8
    beq @second_capture
    jmp @leave

@first_capture:
    jsr WaitForPads
    lda LatchCounters             ; the line the wait ended on
    lda VerticalCounter
    sta ReadLine
    lda VerticalCounter
    and #$01
    sta ReadLine + 1
    ldx #FirstWords
    jsr CopyPadWords
    jmp @leave

@second_capture:
    jsr WaitForPads
    ldx #SecondWords
    jsr CopyPadWords
    ; The automatic read left both ports' bit counters at 16: the next sixteen reads give
    ; the all-ones upper half of the word, and the seventeenth starts over at B.
    ldx #AfterAuto1
    ldy #17
    lda #0
    jsr ReadSerial
    ldx #AfterAuto2
    ldy #16
    lda #1
    jsr ReadSerial
    ; Pulsing the latch restarts both ports at B.
    lda #$01
    sta JoypadSerial1
    stz JoypadSerial1
    ldx #Strobed1
    ldy #32
    lda #0
    jsr ReadSerial
    ldx #Strobed2
    ldy #16
    lda #1
    jsr ReadSerial
    lda #$A5
    sta DoneMarker

@leave:
    NmiLeave

RomHeader "VORLAN JOYPAD"
RomVectors Reset, Nmi
