; The CPU's unsigned multiplier and divider and the picture unit's signed mode 7 product, over
; tables of operands; each result goes to WRAM in table order (muldiv.expect).
.include "vorlan.inc"

MulResults  = $0100 ; per case: RDMPY (2 bytes)
DivResults  = $0140 ; per case: RDDIV, then RDMPY as the remainder (4 bytes)
KeptResults = $01A0 ; a second start with the first operand kept: product, quotient, remainder
M7Results   = $01C0 ; per case: the 24-bit product at $2134-$2136, then a pad byte of 0
DoneMarker  = $01F0 ; $A5 once everything ran

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    ldx #0
    ldy #0
@multiply:
    lda MulCases, x
    sta MultiplicandA
    lda MulCases + 1, x
    sta MultiplierB               ; starts the multiplication
    nop                           ; the console needs 8 cycles before the product is read
    nop
    nop
    nop
    lda ProductLow
    sta MulResults, y
    lda ProductHigh
    sta MulResults + 1, y
    inx
    inx
    iny
    iny
    cpx #MulCasesEnd - MulCases
    bne @multiply

    ldx #0
    ldy #0
@divide:
    lda DivCases, x
    sta DividendLow
    lda DivCases + 1, x
    sta DividendHigh
    lda DivCases + 2, x
    sta Divisor                   ; starts the division
    nop                           ; and 16 cycles before the quotient is read
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    lda QuotientLow
    sta DivResults, y
    lda QuotientHigh
    sta DivResults + 1, y
    lda ProductLow
    sta DivResults + 2, y
    lda ProductHigh
    sta DivResults + 3, y
    inx
    inx
    inx
    iny
    iny
    iny
    iny
    cpx #DivCasesEnd - DivCases
    bne @divide

    ; The multiplicand and the dividend stay: writing only the second operand again starts
    ; another multiplication ($21 x $10) and division (1000 / 3).
    lda #$21
    sta MultiplicandA
    lda #$02
    sta MultiplierB
    lda #$10
    sta MultiplierB
    nop
    nop
    nop
    nop
    ldx ProductLow
    stx KeptResults
    ldx #1000
    stx DividendLow
    lda #7
    sta Divisor
    lda #3
    sta Divisor
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    ldx QuotientLow
    stx KeptResults + 2
    ldx ProductLow
    stx KeptResults + 4

    ; Mode 7: M7A takes two writes (low, then high), M7B one; the product is M7A x the last
    ; byte written to M7B, both signed.
    ldx #0
    ldy #0
@mode7:
    lda M7Cases, x
    sta Mode7MatrixA
    lda M7Cases + 1, x
    sta Mode7MatrixA
    lda M7Cases + 2, x
    sta Mode7MatrixB
    lda MultiplyResultLow
    sta M7Results, y
    lda MultiplyResultMid
    sta M7Results + 1, y
    lda MultiplyResultHigh
    sta M7Results + 2, y
    lda #0
    sta M7Results + 3, y
    inx
    inx
    inx
    iny
    iny
    iny
    iny
    cpx #M7CasesEnd - M7Cases
    bne @mode7

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.segment "RODATA"
MulCases:                         ; WRMPYA, WRMPYB
    .byte $00, $00
    .byte $FF, $FF
    .byte $80, $02
    .byte $12, $34
    .byte $01, $FF
    .byte $FF, $00
    .byte $0F, $11
MulCasesEnd:
DivCases:                         ; WRDIV (16 bits), WRDIVB
    .word $1234
    .byte $00
    .word $0000
    .byte $00
    .word $FFFF
    .byte $FF
    .word $FFFF
    .byte $01
    .word $0000
    .byte $05
    .word 100
    .byte 7
    .word $8000
    .byte $80
    .word $FFFF
    .byte $10
    .word 3
    .byte 200
    .word $FFFE
    .byte $FF
DivCasesEnd:
M7Cases:                          ; M7A (16 bits), M7B
    .word $1234
    .byte $56
    .word $FFFF
    .byte $02
    .word $8000
    .byte $80
    .word $7FFF
    .byte $7F
    .word $0100
    .byte $FF
    .word $0000
    .byte $80
M7CasesEnd:

RomHeader "VORLAN MULDIV"
RomVectors Reset
