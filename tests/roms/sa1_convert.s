; Type-1 character conversion: the SA-1 draws a 4-bit packed bitmap one character wide into
; BW-RAM (pixel x of every row has colour x), the main CPU starts the conversion ($2236 with
; DCNT bit 5), sees its request in SFR, and its DMA from $40:0000 receives the bitplane tile,
; which lands in VRAM (sa1_convert.expect); then CDMA bit 7 ends it and a second DMA copies
; the bitmap itself to VRAM $0100.
.include "vorlan.inc"
.include "sa1.inc"

DoneFlag = $3000 ; I-RAM 0
Sfr      = $2300

.segment "CODE"
Reset:
    ResetPrologue
    lda #<Sa1Entry
    sta Crv
    lda #>Sa1Entry
    sta Crv + 1
    stz Ccnt
@wait:
    lda DoneFlag
    cmp #$A5
    bne @wait
    lda #$20
    sta Ccnt                      ; the SA-1 back in reset
    lda #$A0
    sta Dcnt                      ; DMA with character conversion
    lda #$01
    sta Cdma                      ; 4 bits per pixel, one character a row
    stz Dda
    stz Dda + 1                   ; type 1 starts
    lda Sfr
    sta $0100                     ; bit 5: the conversion's request
    ldx #$0000
    jsr DmaToVram
    lda #$81
    sta Cdma                      ; the conversion ends
    ldx #$0080
    jsr DmaToVram
    lda #$A5
    sta $0110
@idle:
    bra @idle

; 32 bytes from $40:0000 to VRAM word X.
DmaToVram:
    lda #$80
    sta VramControl
    stx VramAddressLow
    lda #$01
    sta $4300                     ; two registers, A to B
    lda #$18
    sta $4301
    stz $4302
    stz $4303
    lda #$40
    sta $4304
    lda #32
    sta $4305
    stz $4306
    lda #$01
    sta DmaEnable
    rts

Sa1Entry:
    clc
    xce
    rep #$10
    .i16
    sep #$20
    .a8
    ldx #0
@row:
    lda #$10
    sta f:$400000,x
    lda #$32
    sta f:$400001,x
    lda #$54
    sta f:$400002,x
    lda #$76
    sta f:$400003,x
    inx
    inx
    inx
    inx
    cpx #32
    bne @row
    lda #$A5
    sta DoneFlag
@idle:
    bra @idle

RomHeader "SA1 CONVERT"
RomVectors Reset
