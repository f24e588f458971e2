; The main CPU's access times on the SA-1 board, timed by the H/V counters: loops of 256 turns
; run from I-RAM and from WRAM, each reading one part of the board. The console's own decoding
; sets the main CPU's time whatever answers: 6 clocks in $2000-$3FFF (I-RAM), 8 in $6000-$7FFF
; and in banks $40-$7D. The SA-1 stays in reset. Each result is the loop's time in dots
; (4 clocks) from one counter latch to the next, 16 bits (sa1_speed.expect).
.include "vorlan.inc"
.include "sa1.inc"

Results    = $0100 ; one 16-bit time per loop, in the order below
DoneMarker = $0120 ; $A5 once everything ran
H1         = $0130
V1         = $0132
H2         = $0134
V2         = $0136
Lines      = $0138

Turns      = 256
IramCode   = $3100 ; I-RAM $100
WramCode   = $2000 ; $7E:2000

; Times the loop at `target` (X = Turns) and stores the dots at Results + Y; Y steps by 2.
.macro Timed target
    ldx #Turns
    jsr LatchStart
    jsl target
    jsr LatchEnd
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; no NMI, no DMA

    ; The loops into I-RAM and WRAM.
    ldx #0
@copy:
    lda Loops, x
    sta IramCode, x
    sta f:$7E0000 + WramCode, x
    inx
    cpx #LoopsEnd - Loops
    bne @copy

    ; From the end of V-blank, so that no measurement spans the frame's end.
@vblank:
    bit ScreenStatus
    bpl @vblank
@display:
    bit ScreenStatus
    bmi @display

    ldy #0
    Timed $000000 + IramCode + (LoopPlain - Loops)
    Timed $000000 + IramCode + (LoopIram - Loops)
    Timed $000000 + IramCode + (LoopWindow - Loops)
    Timed $000000 + IramCode + (LoopBwRam - Loops)
    Timed $000000 + IramCode + (LoopBitmap - Loops)
    lda #$80
    sta Bmaps                     ; the window becomes the bitmap view
    Timed $000000 + IramCode + (LoopWindow - Loops)
    Timed $7E0000 + WramCode + (LoopPlain - Loops)

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

LatchStart:
    lda LatchCounters
    lda HorizontalCounter
    sta H1
    lda HorizontalCounter
    and #$01                      ; bits 7-1 are not the counter's
    sta H1 + 1
    lda VerticalCounter
    sta V1
    lda VerticalCounter
    and #$01
    sta V1 + 1
    rts

; Dots from the first latch: (V2 - V1) x 341 + H2 - H1, where 341 = 4^4 + 4^3 + 4^2 + 4 + 1.
LatchEnd:
    lda LatchCounters
    lda HorizontalCounter
    sta H2
    lda HorizontalCounter
    and #$01
    sta H2 + 1
    lda VerticalCounter
    sta V2
    lda VerticalCounter
    and #$01
    sta V2 + 1
    rep #$20
    .a16
    lda V2
    sec
    sbc V1
    sta Lines
    ldx #4
@horner:
    asl a
    asl a
    clc
    adc Lines
    dex
    bne @horner
    clc
    adc H2
    sec
    sbc H1
    sta Results, y
    sep #$20
    .a8
    iny
    iny
    rts

.segment "RODATA"
; Position-independent loops (relative branches only), each ending in RTL; X counts the turns.
; Clocks a turn, run from I-RAM (fetches at 6): DEX 6 + 6, BNE taken 2 x 6 + 6.
Loops:
LoopPlain:                        ; dex / bne: 30 (from WRAM, fetches at 8: 36)
    .byte $CA, $D0, $FD, $6B
LoopIram:                         ; lda $3100 (I-RAM, 6) / dex / bne: 3 x 6 + 6 + 30 = 54
    .byte $AD, $00, $31, $CA, $D0, $FA, $6B
LoopWindow:                       ; lda $6000 (the window, 8) / dex / bne: 3 x 6 + 8 + 30 = 56
    .byte $AD, $00, $60, $CA, $D0, $FA, $6B
LoopBwRam:                        ; lda $400000 (BW-RAM, 8) / dex / bne: 4 x 6 + 8 + 30 = 62
    .byte $AF, $00, $00, $40, $CA, $D0, $F9, $6B
LoopBitmap:                       ; lda $600000 (the bitmap view, 8) / dex / bne: 62
    .byte $AF, $00, $00, $60, $CA, $D0, $F9, $6B
LoopsEnd:

RomHeader "VORLAN SA1 SPEED"
RomVectors Reset
