; The Cx4's registers, commands and RAM through the console: the chip id, a length, a signed
; product, an angle and two trapezoid edges into WRAM; a ROM transfer into its RAM; then DMA
; from that RAM into VRAM, once inside RAM (read directly) and once across its end (read
; through the board, the bytes past RAM being 0). cx4.expect checks WRAM and VRAM.
.include "vorlan.inc"

Results    = $0100
DoneMarker = $0140

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank
    lda #$89                      ; the chip id into R0
    sta $7F4F
    ldx #0
@id:
    lda $7F80, x
    sta Results + $00, x
    inx
    cpx #3
    bne @id

    rep #$20
    .a16
    lda #3                        ; the length of (3, 4)
    sta $7F80
    lda #4
    sta $7F83
    sep #$20
    .a8
    lda #$15
    sta $7F4F
    ldx #0
@length:
    lda $7F80, x
    sta Results + $03, x
    inx
    cpx #3
    bne @length

    lda #$FF                      ; R0 = -1, R1 = 2: the 48-bit product -2
    sta $7F80
    sta $7F81
    sta $7F82
    lda #2
    sta $7F83
    stz $7F84
    stz $7F85
    lda #$25
    sta $7F4F
    ldx #0
@product:
    lda $7F80, x
    sta Results + $06, x
    inx
    cpx #6
    bne @product

    rep #$20
    .a16
    stz $7F80                     ; the angle of (0, 5): a quarter turn, $080
    lda #5
    sta $7F83
    sep #$20
    .a8
    lda #$1F
    sta $7F4F
    lda $7F86
    sta Results + $0C
    lda $7F87
    sta Results + $0D

    ; Trapezoid ($22) with both tangents 0: X0 $FFF0 is a large offset, not -16, and puts
    ; both edges below 0; then W $FF00 with XC 10 limits the right edge to 255.
    rep #$20
    .a16
    lda #$FFF0
    sta $7F80                     ; X0
    stz $7F83                     ; y starts at 0 - 0
    stz $7F86                     ; XC
    stz $7F89
    stz $7F8C                     ; tangent A: angle 0
    stz $7F8F                     ; tangent B: angle 0
    lda #50
    sta $7F93                     ; W
    sep #$20
    .a8
    lda #$22
    sta $7F4F
    lda $6800
    sta Results + $20
    lda $6900
    sta Results + $21
    rep #$20
    .a16
    stz $7F80
    lda #10
    sta $7F86
    lda #$FF00
    sta $7F93
    sep #$20
    .a8
    lda #$22
    sta $7F4F
    lda $6800
    sta Results + $22
    lda $6900
    sta Results + $23

    ; ROM transfer: 16 bytes of Pattern to RAM $6100.
    lda #<Pattern
    sta $7F40
    lda #>Pattern
    sta $7F41
    lda #^Pattern
    sta $7F42
    ldx #16
    stx $7F43
    ldx #$6100
    stx $7F45
    stz $7F47
    ldx #0
@copied:
    lda $6100, x
    sta Results + $10, x
    inx
    cpx #16
    bne @copied

    ; The last 16 bytes of RAM, for the DMA across its end.
    ldx #0
@tail:
    txa
    ora #$E0
    sta $6BF0, x
    inx
    cpx #16
    bne @tail

    lda #$80
    sta VramControl               ; step after the high byte
    ldx #$0000
    stx VramAddressLow
    ldx #$6100                    ; inside RAM
    ldy #16
    jsr DmaToVram
    ldx #$1000
    stx VramAddressLow
    ldx #$6BF0                    ; runs 16 bytes past the end of RAM
    ldy #32
    jsr DmaToVram

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; General DMA on channel 0 from bank 0 at X, Y bytes, into VRAM through $2118/$2119.
DmaToVram:
    lda #$01
    sta DmaControl
    lda #<VramDataLow
    sta DmaDestination
    stx DmaSourceLow
    stz DmaSourceBank
    sty DmaSizeLow
    lda #$01
    sta DmaEnable
    rts

.segment "RODATA"
Pattern:
    .byte $10, $32, $54, $76, $98, $BA, $DC, $FE, $01, $23, $45, $67, $89, $AB, $CD, $EF

RomHeader "CX4 PORT"
RomVectors Reset
