; Both 65C816s in tight loops: the SA-1 runs multiply-accumulates and counts its iterations in
; BW-RAM and I-RAM, the main CPU reads the SA-1's results and counts in WRAM. The benchmark
; (vorlan-bench build/native/roms/sa1_bench.sfc) and the SA-1 state round trip run it.
.include "vorlan.inc"
.include "sa1.inc"

MainCount = $0100 ; 16-bit
MainSum   = $0102
Sa1Count  = $3000 ; I-RAM 0, 16-bit

.segment "CODE"
Reset:
    ResetPrologue
    lda #<Sa1Entry
    sta Crv
    lda #>Sa1Entry
    sta Crv + 1
    stz Ccnt                      ; the SA-1 runs
    rep #$20
    .a16
    stz MainCount
    stz MainSum
@loop:
    inc MainCount
    lda a:Sa1Count
    clc
    adc MainSum
    sta MainSum
    bra @loop

Sa1Entry:
    clc
    xce
    rep #$30
    .a16
    .i16
    stz a:Sa1Count
    lda #$0002
    sta Mcnt                      ; multiply-accumulate from 0
    ldx #0
@loop:
    inc a:Sa1Count
    txa
    sta Ma
    lda a:Sa1Count
    sta Mb                        ; runs the addition
    lda Mr
    sta f:$400000,x
    inx
    inx
    cpx #$1000
    bne @loop
    ldx #0
    bra @loop

RomHeader "SA1 BENCH"
RomVectors Reset
