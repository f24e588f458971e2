; The S-DD1 board's decompressing DMA: two packed streams (vorlan-pack-tiles writes them at build
; time, with their plain copies) are armed and sent by DMA into VRAM, one from LoROM bank $01
; and one through the $C0 window; then VRAM is read back and compared with the plain copies.
; $0100 ends $A5 when every byte matched, or $EE with the first mismatch at $0102.
.include "vorlan.inc"

.import PackedA, PlainA, PlainABytes, PackedB, PlainB, PlainBBytes

Sdd1Arm     = $4801             ; a non-zero write arms the next DMA with DMAP bit 3
Sdd1BankC0  = $4804             ; $4804-$4807: the megabyte of $C0, $D0, $E0, $F0
VramB       = $2000             ; VRAM word of the second stream

.segment "CODE"
.include "unpack_check.inc"

Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #$FFFF
    stx UnpackMiss
    lda #$80
    sta VramControl               ; step after the high byte
    stz Sdd1BankC0                ; $C0-$CF show the first megabyte (the reset value)

    ldx #0                        ; stream A: LoROM $01:8000 into VRAM 0
    stx VramAddressLow
    ldy #.loword(PackedA)
    lda #^PackedA
    ldx #PlainABytes
    jsr ArmedDma
    ldx #VramB                    ; stream B: ROM offset $10000 (bank $02:8000) seen at $C1:0000
    stx VramAddressLow
    ldy #.loword(PackedB) - $8000
    lda #$C1
    ldx #PlainBBytes
    jsr ArmedDma

    UnpackExpect PlainA, PlainABytes, 0
    ldx #0
    jsr UnpackCompareVram
    bcs Failed
    UnpackExpect PlainB, PlainBBytes, 1
    ldx #VramB
    jsr UnpackCompareVram
    bcs Failed
    lda #$A5
    sta UnpackResult
Idle:
    bra Idle
Failed:
    lda #$EE
    sta UnpackResult
    bra Idle

; Arms the chip and sends X unpacked bytes from A:Y to VRAM through channel 0.
ArmedDma:
    sta DmaSourceBank
    sty DmaSourceLow
    stx DmaSizeLow
    lda #1
    sta Sdd1Arm
    lda #$09                      ; fixed source address (asks for decompression), two registers
    sta DmaControl
    lda #<VramDataLow
    sta DmaDestination
    lda #1
    sta DmaEnable
    rts

RomHeader "SDD1 DECOMPRESS"
RomVectors Reset
