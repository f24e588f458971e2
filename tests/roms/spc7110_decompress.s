; The SPC7110 board's decompressor: the data ROM (from 1 MB; vorlan-pack-tiles writes it at
; build time) starts with a table of three streams. Mode 2 goes by DMA from bank $50 into VRAM,
; mode 1 through $4800 and mode 0 through bank $50 reads into WRAM; each is then compared with
; its plain copy. $0100 ends $A5 when every byte matched, or $EE with the first mismatch at
; $0102; $0110 holds the chip's status and counter.
.include "vorlan.inc"

.import PlainMode2, PlainMode2Bytes, PlainMode1, PlainMode1Bytes, PlainMode0, PlainMode0Bytes

DecompressedData = $4800        ; the next unpacked byte
TableAddress     = $4801        ; $4801-$4803: the stream table in the data ROM
TableIndex       = $4804
SkipCount        = $4805        ; $4805-$4806; writing $4806 starts the stream
ReadCounter      = $4809        ; $4809-$480A: counts the reads down
DecompressStatus = $480C
Wram1            = $2000        ; bank $7E: where the mode 1 stream goes
Wram0            = $3000        ; and the mode 0 stream
Status           = $0110        ; $480C after a start, then again; the counter (2 bytes)

.segment "CODE"
.include "unpack_check.inc"

Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ldx #$FFFF
    stx UnpackMiss
    stz TableAddress
    stz TableAddress + 1
    stz TableAddress + 2

    lda #0                        ; entry 0, mode 2: by DMA from $50:0000 into VRAM 0
    jsr StartStream
    lda DecompressStatus
    sta Status
    lda DecompressStatus
    sta Status + 1
    lda #$80
    sta VramControl
    ldx #0
    stx VramAddressLow
    lda #$01                      ; two registers, incrementing
    sta DmaControl
    lda #<VramDataLow
    sta DmaDestination
    ldx #0
    stx DmaSourceLow
    lda #$50
    sta DmaSourceBank
    ldx #PlainMode2Bytes
    stx DmaSizeLow
    lda #1
    sta DmaEnable

    lda #1                        ; entry 1, mode 1: through $4800
    jsr StartStream
    ldx #PlainMode1Bytes
    stx ReadCounter
    ldx #0
@mode1:
    lda DecompressedData
    sta f:$7E0000 + Wram1, x
    inx
    cpx #PlainMode1Bytes
    bne @mode1
    ldx ReadCounter
    stx Status + 2                ; every read counted down: 0

    lda #2                        ; entry 2, mode 0: through bank $50
    jsr StartStream
    ldx #0
@mode0:
    lda f:$500000, x
    sta f:$7E0000 + Wram0, x
    inx
    cpx #PlainMode0Bytes
    bne @mode0

    UnpackExpect PlainMode2, PlainMode2Bytes, 2
    ldx #0
    jsr UnpackCompareVram
    bcs Failed
    UnpackExpect PlainMode1, PlainMode1Bytes, 1
    ldx #Wram1
    jsr CompareWram
    bcs Failed
    UnpackExpect PlainMode0, PlainMode0Bytes, 0
    ldx #Wram0
    jsr CompareWram
    bcs Failed
    lda #$A5
    sta UnpackResult
Idle:
    bra Idle
Failed:
    lda #$EE
    sta UnpackResult
    bra Idle

; Starts table entry A with no bytes skipped.
StartStream:
    sta TableIndex
    stz SkipCount
    stz SkipCount + 1
    rts

; WRAM bank $7E from X against the plain copy.
CompareWram:
    stx UnpackWram
    lda #$7E
    sta UnpackWram + 2
    jmp UnpackCompareWram

RomHeader "SPC7110 DECOMPRESS"
RomVectors Reset
