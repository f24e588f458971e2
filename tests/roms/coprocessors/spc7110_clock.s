; The SPC7110 clock through its serial protocol: clears hold and stop (registers 13-15), sets
; 2012-07-01 12:30:30 in registers 0-12, waits 150 frames (about two and a half emulated
; seconds), refreshes the registers by switching the chip off, then reads all sixteen in read
; mode into WRAM. spc7110_clock.expect lists them.
.include "vorlan.inc"

ClockSelect = $4840
ClockData   = $4841
Results     = $0100
DoneMarker  = $0180
FramesToWait = 150

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #0
@write:
    lda Script, x
    cmp #$FF
    beq @wait
    cmp #$FE                      ; $FE v: v to the select register, else v to the data port
    bne @data
    lda Script + 1, x
    sta ClockSelect
    inx
    inx
    bra @write
@data:
    sta ClockData
    inx
    bra @write

@wait:
    WaitFrames FramesToWait

    stz ClockSelect               ; off: the registers take the running time
    lda #1
    sta ClockSelect
    lda #$0C                      ; read mode, index 0
    sta ClockData
    stz ClockData
    ldx #0
@read:
    lda ClockData
    sta Results, x
    inx
    cpx #16
    bne @read
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Script:
    .byte $FE, 1, $03, 13, $00, $0F, $00          ; registers 13-15: run
    .byte $FE, 0, $FE, 1, $03, 0                  ; again from register 0
    .byte 0, 3, 0, 3, 2, 1, 1, 0, 7, 0, 2, 1, 1   ; 2012-07-01 12:30:30, a Sunday
    .byte $FE, 0, $FF

RomHeader "SPC7110 CLOCK"
RomVectors Reset
