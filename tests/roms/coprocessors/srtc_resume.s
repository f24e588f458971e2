; The S-RTC clock resumed from a clock block: nothing is set; after 30 frames (under one emulated
; second) the fifteen bytes of a digit sequence are read from $2800 into WRAM. Run on the block
; srtc_clock left, with a host clock a known time later; srtc_resume.expect lists the digits.
.include "vorlan.inc"

ClockRead  = $2800
ClockWrite = $2801
Results    = $0100
DoneMarker = $0180
FramesToWait = 30

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    WaitFrames FramesToWait
    lda #$0D                      ; read mode: the sequence starts again
    sta ClockWrite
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

RomHeader "DAIKAIJYUMONOGATARI2", 1
RomVectors Reset
