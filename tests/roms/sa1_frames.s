; Both CPUs every frame: the main CPU's NMI handler interrupts the SA-1, whose IRQ handler adds
; a product to the multiply-accumulate sum, stores the sum in BW-RAM and I-RAM and interrupts
; the main CPU back, which counts in WRAM. The SA-1 state round trip saves and loads it.
.include "vorlan.inc"
.include "sa1.inc"

Frames    = $0100 ; 16-bit: NMIs taken
Replies   = $0102 ; 16-bit: IRQs from the SA-1
Sa1Frames = $3000 ; I-RAM 0, 16-bit
Sa1Sum    = $3010 ; I-RAM $10: the sum's five bytes

.segment "CODE"
Reset:
    ResetPrologue
    rep #$20
    .a16
    stz Frames
    stz Replies
    lda #Sa1Entry
    sta Crv
    lda #Sa1Irq
    sta Civ
    sep #$20
    .a8
    lda #$80
    sta Sie
    stz Ccnt                      ; the SA-1 runs
    lda #$80
    sta InterruptEnable           ; NMI at V-blank
    cli
@idle:
    wai
    bra @idle

Nmi:
    NmiEnter
    lda NmiFlag
    rep #$20
    .a16
    inc Frames
    sep #$20
    .a8
    lda #$80
    sta Ccnt                      ; an IRQ to the SA-1
    stz Ccnt
    NmiLeave

Irq:
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda #$80
    sta Sic
    rep #$20
    .a16
    inc Replies
    pla
    rti

Sa1Entry:
    clc
    xce
    rep #$30
    .a16
    .i16
    stz a:Sa1Frames
    lda #$0002
    sta Mcnt
    sep #$20
    .a8
    lda #$80
    sta Cie
    cli
@idle:
    wai
    bra @idle

Sa1Irq:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda #$80
    sta Cic
    rep #$20
    .a16
    inc a:Sa1Frames
    lda #$1234
    sta Ma
    lda a:Sa1Frames
    sta Mb                        ; sum += $1234 x frame
    ldx #0
@copy:
    lda Mr,x
    sta a:Sa1Sum,x
    sta f:$400000,x
    inx
    inx
    cpx #6
    bne @copy
    sep #$20
    .a8
    lda #$80
    sta Scnt                      ; an IRQ to the main CPU
    stz Scnt
    rep #$30
    plx
    pla
    rti

RomHeader "SA1 FRAMES"
RomVectors Reset, Nmi, Irq
