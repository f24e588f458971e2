; Decimal ADC and SBC at both widths: digits above 9, the carries and borrows from digit to
; digit, and V. Each case of the table runs once; A (both bytes) and the status byte after it
; go to WRAM at Results, three bytes a case (cpu_decimal.expect lists them).
.include "vorlan.inc"

Results     = $0200
DoneMarker  = $02F0 ; written last: $A5 once every case ran
CaseA       = $0010
Operand     = $0012
CaseP       = $0014
CaseOp      = $0015

; One case: the status byte it starts with (M, D and C; X stays 0), 0 for ADC or 1 for SBC, A
; and the operand.
.macro DecimalCase status, kind, accumulator, value
    .byte status, kind
    .word accumulator, value
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit, D = 0, DBR = 0
    rep #$30
    .a16
    .i16
    ldx #0                        ; case offset
    ldy #0                        ; result offset
@next:
    lda Cases + 2,x
    sta CaseA
    lda Cases + 4,x
    sta Operand
    lda Cases,x
    sta CaseP                     ; and CaseOp
    sep #$20
    .a8
    lda CaseP
    pha
    lda CaseOp
    bne @subtract
    rep #$20
    .a16
    lda CaseA
    plp                           ; the case's width, D and C
    adc Operand                   ; an absolute operand reads at either width
    bra @store
@subtract:
    rep #$20
    .a16
    lda CaseA
    plp
    sbc Operand
@store:
    php
    cld
    rep #$30
    .a16
    sta Results,y
    sep #$20
    .a8
    pla
    sta Results + 2,y
    rep #$20
    .a16
    iny
    iny
    iny
    txa
    clc
    adc #6
    tax
    cpx #CasesEnd - Cases
    bne @next

    sep #$20
    .a8
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.segment "RODATA"
Cases:
    ; 8 bits (M set): only A's low byte changes.
    DecimalCase $29, 0, $AB3A, $00AF  ; 3A + AF + 1: 40, C
    DecimalCase $29, 0, $00FF, $00FF  ; FF + FF + 1: 55, C
    DecimalCase $28, 1, $00B0, $004D  ; B0 - 4D - 1: 6C, V and C
    DecimalCase $29, 1, $0010, $000B  ; 10 - 0B: 0F, C
    DecimalCase $28, 0, $0050, $0050  ; 50 + 50: 00 with V, Z and C
    DecimalCase $28, 0, $0099, $0099  ; 99 + 99: 98 with N, V and C
    DecimalCase $29, 1, $0080, $0001  ; 80 - 01: 79 with V and C
    ; 16 bits.
    DecimalCase $09, 0, $003A, $00AF  ; 003A + 00AF + 1: 0140
    DecimalCase $09, 1, $1000, $000B  ; 1000 - 000B: 099F, C
    DecimalCase $08, 0, $5000, $5000  ; 5000 + 5000: 0000 with V, Z and C
    DecimalCase $09, 1, $8000, $0001  ; 8000 - 0001: 7999 with V and C
    DecimalCase $09, 1, $0000, $0001  ; 0000 - 0001: 9999 with N, C clear
    DecimalCase $08, 0, $1299, $0001  ; 1299 + 0001: 1300
CasesEnd:

RomHeader "VORLAN CPU DECIMAL"
RomVectors Reset
