; A few instructions whose results are left in WRAM, for the first ROM checks: 8-bit and
; 16-bit arithmetic, decimal mode, a subroutine, a block move and a long read from ROM.
; Assembled as LoROM (smoke) and HiROM (smoke_hirom); both leave the same bytes (smoke.expect).
.include "vorlan.inc"

Results     = $0100 ; where the results go (smoke.expect lists them)
Scratch     = $0110
Copy        = $0120
DoneMarker  = $0130 ; written last: $A5 once everything ran

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    ; $7F + $01 overflows into the sign: the sum and the flags it leaves.
    clc
    lda #$7F
    adc #$01
    sta Results + 0               ; $80
    php
    pla
    sta Results + 1               ; $E4: N V M I (X is clear: 16-bit index)

    ; 1 + 2 + ... + 100 in 16-bit arithmetic.
    rep #$20
    .a16
    lda #$0000
    ldx #100
@sum:
    stx Scratch                   ; ends at 1
    clc
    adc Scratch
    dex
    bne @sum
    sta Results + 2               ; 5050 = $13BA
    sep #$20
    .a8

    ; Decimal mode: 19 + 28 = 47, and 99 + 01 = 00 with the carry out.
    sed
    clc
    lda #$19
    adc #$28
    sta Results + 4               ; $47
    clc
    lda #$99
    adc #$01
    sta Results + 5               ; $00
    lda #$00
    adc #$00
    sta Results + 6               ; $01: the carry
    cld

    jsr StoreFromSubroutine       ; Results + 7: $5A

    ; A block move of four bytes from ROM into WRAM (both banks 0).
    rep #$30
    .a16
    ldx #.loword(Word)
    ldy #Copy
    lda #4 - 1
    mvn #$00, #$00
    sep #$20
    .a8

    ; A long read: in the HiROM image from the lower half of bank $C0, which only the HiROM
    ; banks show; in the LoROM image from bank 0.
    lda f:FarByte
    sta Results + 8               ; $3C

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

StoreFromSubroutine:
    lda #$5A
    sta Results + 7
    rts

.segment "RODATA"
Word:
    .byte "VORL"

.if VORLAN_HIROM
.segment "LOWDATA"
.endif
FarByte:
    .byte $3C

RomHeader "VORLAN SMOKE"
RomVectors Reset
