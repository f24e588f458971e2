; How much of the CPU's time HDMA takes: eight indirect channels of pattern 3 (four bytes a line
; into $2111/$2112) whose table holds an entry of one line for each of lines 0-223, so every
; channel sends its bytes and fetches a new entry (line counter and pointer) on every line. A
; loop of INX / BRA in slow ROM (36 clocks a turn) counts its turns from one NMI to the next,
; on frames with and without HDMA by turns; the NMI handler stores the count and sets HDMAEN
; for the next frame. hdma_speed.expect lists the results.
.include "vorlan.inc"

Turns       = $0100 ; the count of each frame (2 bytes): frame 0 partial, then odd frames
                    ; without HDMA and even ones with it
Diffs       = $0120 ; frame 1 less 2, 3 less 4, 5 less 6, 7 less 8 (2 bytes each)
DiffOk      = $0128 ; 1 per pair when the difference is within a turn of Predicted
Index       = $0130 ; 2 x frames counted (2 bytes)
DoneMarker  = $0132 ; $A5 once everything ran

Frames      = 9
; What a frame of HDMA takes: the set-up from dot 1 of line 0, 18 and three reads of 8 clocks
; for each of the eight channels (210); lines 0-222, 18 and for each channel 8 clocks for each of
; the 4 bytes sent, the line counter's slot (here the next entry's counter) and the 2 pointer
; bytes (466 each); line 223, whose fetch finds the end entry and reads one pointer byte (402);
; line 224, with no channel left, 18: 104548 clocks, 2904.1 turns of 36 (up to 6 more clocks
; when the set-up catches the CPU before dot 1).
Predicted   = 2904

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    .repeat 8, channel
        SetDmaChannel channel, $43, <Bg3ScrollX, HdmaTable
        lda #.bankbyte(HdmaData)
        sta HdmaIndirectBank + channel * DmaChannelStride
    .endrepeat
    ldx #0
    stx Index
    lda #$80
    sta InterruptEnable           ; NMI only
@loop:
    inx
    bra @loop

; The same instructions on every counted frame: no branch is taken until the counts are in.
Nmi:
    lda NmiFlag
    rep #$20
    .a16
    txa
    ldy Index
    cpy #2 * Frames
    bcs @check
    sta Turns, y
    sep #$20
    .a8
    lda HdmaSchedule, y
    sta HdmaEnable
    iny
    iny
    sty Index
    ldx #0
    rti
@check:
    .a16
    sep #$20
    .a8
    stz HdmaEnable
    lda DoneMarker
    cmp #$A5
    beq @done
    .repeat 4, pair
        rep #$20
        .a16
        lda Turns + 2 + 4 * pair
        sec
        sbc Turns + 4 + 4 * pair
        sta Diffs + 2 * pair
        sec
        sbc #Predicted - 1        ; 0-2 when within a turn
        cmp #3
        sep #$20
        .a8
        lda #0
        rol a                     ; the carry of the compare: set when not within
        eor #1
        sta DiffOk + pair
    .endrepeat
    lda #$A5
    sta DoneMarker
@done:
    ldx #0
    rti

.segment "RODATA"
; HDMAEN for the frame after each NMI: none, all eight, by turns.
HdmaSchedule:
    .word $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00
HdmaTable:
    .repeat 224
        .byte $01
        .word HdmaData
    .endrepeat
    .byte $00
HdmaData:
    .byte $00, $00, $00, $00

RomHeader "VORLAN HDMA SPEED"
RomVectors Reset, Nmi
