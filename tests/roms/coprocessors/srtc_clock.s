; The S-RTC clock through its ports: sets 2000-01-01 00:00:00 (a Saturday) at $2801, waits 150
; frames (about two and a half emulated seconds), then reads the fifteen bytes of a full digit
; sequence from $2800 into WRAM. srtc_clock.expect lists them.
.include "vorlan.inc"

ClockRead  = $2800
ClockWrite = $2801
Results    = $0100
DoneMarker = $0180
FramesToWait = 150

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    lda #$0E                      ; command mode
    sta ClockWrite
    stz ClockWrite                ; command 0: write the digits
    ldx #0
@digit:
    lda Digits, x
    sta ClockWrite
    inx
    cpx #13
    bne @digit
    lda #$0D                      ; back to reading
    sta ClockWrite

    WaitFrames FramesToWait

    ldx #0
@read:
    lda ClockRead
    sta Results, x
    inx
    cpx #15
    bne @read
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Seconds, minutes, hours and the day (units, tens), the month, the year (units, tens), the
; century (10 for the 2000s) and the weekday.
Digits:
    .byte 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 10, 6

RomHeader "DAIKAIJYUMONOGATARI2", 1
RomVectors Reset
