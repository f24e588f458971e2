; The SA-1 started by CCNT: it fills a table in I-RAM and BW-RAM, runs a multiply and a divide,
; copies ROM into I-RAM by its DMA, converts a character into I-RAM through BRF, interrupts the
; main CPU and counts the main CPU's interrupt in I-RAM. The main CPU copies everything into WRAM
; (sa1_basic.expect).
.include "vorlan.inc"
.include "sa1.inc"

IrqCount  = $0100 ; main-CPU interrupts from the SA-1
Copy      = $0200 ; what the main CPU copied
DoneFlag  = $3000 ; I-RAM 0: the SA-1 has done its work
Sa1Irqs   = $3001 ; I-RAM 1: SA-1 interrupts from the main CPU
Table     = $3400 ; I-RAM $400
Results   = $3410
DmaCopy   = $3420
Character = $3440

.segment "CODE"
Reset:
    ResetPrologue
    stz IrqCount
    lda #<Sa1Entry
    sta Crv
    lda #>Sa1Entry
    sta Crv + 1
    lda #<Sa1Irq
    sta Civ
    lda #>Sa1Irq
    sta Civ + 1
    lda #$80
    sta Sie                       ; IRQs from the SA-1
    cli
    stz Ccnt                      ; the SA-1 runs
@wait:
    lda DoneFlag
    cmp #$A5
    bne @wait
    lda #$80
    sta Ccnt                      ; an IRQ to the SA-1
@wait_irq:
    lda Sa1Irqs
    beq @wait_irq
    stz Ccnt
    ldx #0
@copy:
    lda a:Table,x
    sta Copy,x
    lda f:$400000,x
    sta Copy + $10,x
    lda a:Results,x
    sta Copy + $20,x
    lda a:DmaCopy,x
    sta Copy + $30,x
    lda a:Character,x
    sta Copy + $40,x
    inx
    cpx #16
    bne @copy
    lda Sa1Irqs
    sta Copy + $50
    lda #$A5
    sta $0110
@idle:
    bra @idle

Irq:
    pha
    lda #$80
    sta Sic                       ; acknowledges the SA-1's IRQ
    inc IrqCount
    pla
    rti

; ---- SA-1 code: starts in emulation mode at CRV ----
Sa1Entry:
    clc
    xce
    rep #$10
    .i16
    sep #$20
    .a8
    ldx #0
    lda #0
@fill:
    sta a:Table,x
    sta f:$400000,x
    clc
    adc #3
    inx
    cpx #16
    bne @fill
    ; -3 x 7 = -21
    stz Mcnt
    lda #$FD
    sta Ma
    lda #$FF
    sta Ma + 1
    lda #7
    sta Mb
    stz Mb + 1
    ldx #0
@mul:
    lda Mr,x
    sta a:Results,x
    inx
    cpx #5
    bne @mul
    ; 100 / 7 = 14 remainder 2
    lda #1
    sta Mcnt
    lda #100
    sta Ma
    stz Ma + 1
    lda #7
    sta Mb
    stz Mb + 1
    ldx #0
@div:
    lda Mr,x
    sta a:Results + 5,x
    inx
    cpx #4
    bne @div
    ; DMA: 16 bytes of ROM into I-RAM
    lda #$80
    sta Dcnt
    lda #<DmaSource
    sta Sda
    lda #>DmaSource
    sta Sda + 1
    stz Sda + 2
    lda #16
    sta Dtc
    stz Dtc + 1
    lda #<DmaCopy
    sta Dda
    lda #>DmaCopy
    sta Dda + 1                   ; starts the transfer
    ; Type 2: 64 pixels (i & 3) at 2 bits per pixel into I-RAM
    stz Dcnt
    lda #$A0
    sta Dcnt
    lda #$02
    sta Cdma
    lda #<Character
    sta Dda
    lda #>Character
    sta Dda + 1
    ldx #0
@brf:
    rep #$20
    .a16
    txa
    and #$000F
    tay
    txa
    sep #$20
    .a8
    and #$03
    sta Brf,y
    inx
    cpx #64
    bne @brf
    stz Dcnt
    lda #$80
    sta Cie                       ; IRQs from the main CPU
    cli
    lda #$80
    sta Scnt                      ; an IRQ to the main CPU
    lda #$A5
    sta DoneFlag
@idle:
    wai
    bra @idle

Sa1Irq:
    pha
    lda #$80
    sta Cic
    inc Sa1Irqs
    pla
    rti

DmaSource:
    .byte $10, $21, $32, $43, $54, $65, $76, $87, $98, $A9, $BA, $CB, $DC, $ED, $FE, $0F

RomHeader "SA1 BASIC"
RomVectors Reset, , Irq
