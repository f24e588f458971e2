; The bits the picture chips' read registers leave undriven: each chip answers them from the last
; byte it put on its own bus, never from the CPU's (which holds $21, the high address byte of
; the `lda $213x` just run). Results in WRAM (ppu_bus.expect).
.include "vorlan.inc"

Results     = $0100
DoneMarker  = $0110 ; $A5 once everything ran
Scratch     = $0120

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank

    ; Colour 0 = $9ABC (bit 15 is not kept), VRAM word 0 = $00FF.
    stz CgramAddress
    lda #$BC
    sta CgramData
    lda #$9A
    sta CgramData
    stz VramControl
    ldx #0
    stx VramAddressLow
    lda #$FF
    sta VramDataLow
    stz VramDataHigh

    ; Colour 0 read back: the high byte's bit 7 is the low byte's, on the second chip's bus.
    stz CgramAddress
    lda CgramRead
    sta Results + 0               ; $BC
    lda CgramRead
    sta Results + 1               ; $9A

    ; STAT78 bit 5 from the second chip's bus, which holds $BC again.
    stz CgramAddress
    lda CgramRead
    lda PpuStatus2
    and #$20
    sta Results + 2               ; $20

    ; STAT77 bit 4 from the first chip's bus, after the VRAM byte $FF.
    ldx #0
    stx VramAddressLow
    lda VramReadLow
    lda PpuStatus1
    and #$10
    sta Results + 3               ; $10

    ; The counters' high bytes drive bit 0 only: bits 7-1 are the low byte's just read, so
    ; (high EOR low) & $FE is 0.
    lda LatchCounters
    lda HorizontalCounter
    sta Scratch
    lda HorizontalCounter
    eor Scratch
    and #$FE
    sta Results + 4               ; $00
    lda VerticalCounter
    sta Scratch
    lda VerticalCounter
    eor Scratch
    and #$FE
    sta Results + 5               ; $00

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

RomHeader "VORLAN PPU BUS"
RomVectors Reset
