; A CPU-bound loop for the benchmark: a mix of the instructions games run most (direct-page and
; absolute loads and stores, 8- and 16-bit arithmetic, indexed table walks, indirect and long
; addressing, shifts, compares and branches, subroutine calls, the stack, a short block move)
; with the screen blanked and no interrupts. The loop never ends; its counter is at $0020.
.include "vorlan.inc"

Counter     = $0020 ; 16-bit count of loop passes
Pointer     = $0008 ; a direct-page pointer to Table
Work        = $0300 ; 16 bytes written by the table walk
Far         = $7E1000

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    rep #$20
    .a16
    lda #.loword(Table)
    sta z:Pointer
    stz z:Counter
    sep #$20
    .a8

Loop:
    ; 8-bit arithmetic on the direct page.
    lda z:$00
    clc
    adc #$03
    sta z:$00
    eor z:$01
    and #$7F
    ora z:$02
    sta z:$01

    ; 16-bit arithmetic.
    rep #$20
    .a16
    lda z:$02
    clc
    adc z:$04
    sta z:$02
    sbc #$0101
    sta z:$04
    inc z:Counter
    sep #$20
    .a8

    ; An indexed walk over a table in ROM into WRAM.
    ldx #$000F
@walk:
    lda Table,x
    eor z:$06
    sta Work,x
    dex
    bpl @walk

    ; Indirect and long addressing.
    ldy #$0004
    lda (Pointer),y
    sta z:$0A
    lda f:Far
    inc a
    sta f:Far

    ; Shifts, the stack, compares and branches, and a call.
    jsr Shift
    pha
    php
    lda z:$0C
    cmp #$80
    bcc @low
    lsr a
@low:
    plp
    pla
    tax
    txy
    ldx #$0000

    ; A short block move every pass: 8 bytes from ROM to WRAM.
    rep #$30
    .a16
    ldx #.loword(Table)
    ldy #Work + $10
    lda #8 - 1
    mvn #^Table, #$00
    sep #$20
    .a8
    jmp Loop

Shift:
    asl z:$0C
    rol z:$0D
    lda z:$0D
    lsr a
    ror z:$0E
    rts

.segment "RODATA"
Table:
    .byte $01, $23, $45, $67, $89, $AB, $CD, $EF, $FE, $DC, $BA, $98, $76, $54, $32, $10

RomHeader "VORLAN CPU BENCH"
RomVectors Reset
