; General DMA into VRAM, CGRAM and OAM, each read back through its port by a DMA the other
; way into WRAM; the fixed, decrementing and open-bus sources; a 64 KiB transfer; what the
; channel registers hold afterwards; and a VRAM write outside blanking. dma_memories.expect
; lists the results.
.include "vorlan.inc"

BlankWrite  = $0100 ; VMADD after a write with the screen on, then VRAM word 0
VramRegs    = $0104 ; A1T - start and DAS after the VRAM transfer
VramCopy    = $0110 ; 18 bytes: VRAM words $1000-$1007 read back by DMA
CgramCopy   = $0130 ; 32 bytes: colours 0-15 read back
CgramExtra  = $0150 ; 38 bytes: colours 32-50 read back (fixed, decrement, open bus)
SourceRegs  = $0180 ; A1T - start after the fixed and after the decrementing transfer
OamCopy     = $0200 ; 546 bytes: all of OAM read back, and two reads past its end
BigRegs     = $0500 ; A1T, DAS and VMADD after the 64 KiB transfer
DoneMarker  = $0510 ; $A5 once everything ran
BigCopy     = $7F0000 ; the 64 KiB transfer: all of VRAM through its read port

; Channel 0 transfer of COUNT bytes (0: 65536) between A-bus SOURCE and B-bus $21xx BBAD.
.macro Dma0 control, bbad, source, count
    lda #control
    sta DmaControl
    lda #bbad
    sta DmaDestination
    ldx #.loword(source)
    stx DmaSourceLow
    lda #.bankbyte(source)
    sta DmaSourceBank
    ldx #.loword(count)
    stx DmaSizeLow
    lda #$01
    sta DmaEnable
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank

    ; With the screen on outside V-blank a VRAM write is dropped, yet VMADD steps.
    lda #$0F
    sta ScreenDisplay
    lda #$80
    sta VramControl               ; step after the high byte, by one word
    ldx #$0000
    stx VramAddressLow
    lda #$AB
    sta VramDataLow
    lda #$CD
    sta VramDataHigh
    lda #$80
    sta ScreenDisplay
    ldx VramAddressLow
    stx BlankWrite
    ldx #$0000
    stx VramAddressLow
    lda VramReadLow
    sta BlankWrite + 2
    lda VramReadHigh
    sta BlankWrite + 3

    ; VRAM: 16 bytes to words $1000-$1007, low and high bytes alternating (pattern 1).
    ldx #$1000
    stx VramAddressLow
    Dma0 $01, <VramDataLow, VramData, 16
    rep #$20
    .a16
    lda DmaSourceLow
    sec
    sbc #.loword(VramData)
    sta VramRegs                  ; 16: A1T moved past the bytes
    lda DmaSizeLow
    sta VramRegs + 2              ; 0: the count ran out
    sep #$20
    .a8
    ; Read back: the first word comes twice, since a read reloads the buffer from the
    ; address before it steps.
    ldx #$1000
    stx VramAddressLow
    Dma0 $81, <VramReadLow, VramCopy, 18

    ; CGRAM: 16 colours, two writes each to one port (pattern 2), then read back.
    stz CgramAddress
    Dma0 $02, <CgramData, CgramValues, 32
    stz CgramAddress
    Dma0 $80, <CgramRead, CgramCopy, 32

    ; A fixed source writes one byte over and over: colours 32-35.
    lda #32
    sta CgramAddress
    Dma0 $0A, <CgramData, FixedByte, 8
    ldx DmaSourceLow
    stx SourceRegs                ; A1T itself: checked below against the start
    ; A decrementing source walks down from its start: colours 40-41.
    lda #40
    sta CgramAddress
    Dma0 $12, <CgramData, DownLast, 4
    rep #$20
    .a16
    lda SourceRegs
    sec
    sbc #.loword(FixedByte)
    sta SourceRegs                ; 0: a fixed source stays
    lda DmaSourceLow
    sec
    sbc #.loword(DownLast)
    sta SourceRegs + 2            ; -4: stepped down by the count
    sep #$20
    .a8
    ; A source among the DMA registers reads open bus: the last byte the CPU wrote, here
    ; the $420B value that started the transfer on channel 1 ($02). Colour 48.
    lda #48
    sta CgramAddress
    lda #$02
    sta DmaControl + $10
    lda #<CgramData
    sta DmaDestination + $10
    ldx #$4310
    stx DmaSourceLow + $10
    stz DmaSourceBank + $10
    ldx #2
    stx DmaSizeLow + $10
    lda #$02
    sta DmaEnable
    ; Colours 32-50 back.
    lda #32
    sta CgramAddress
    Dma0 $80, <CgramRead, CgramExtra, 38

    ; OAM: all 544 bytes and two more, which fall past its end and are dropped.
    stz OamAddressLow
    stz OamAddressHigh
    Dma0 $00, <OamData, OamValues, 546
    ; Read back 546 bytes: after the last the read address wraps to the start.
    stz OamAddressLow
    stz OamAddressHigh
    Dma0 $80, <OamRead, OamCopy, 546

    ; 64 KiB (a count of 0) of VRAM into bank $7F: A1T comes back to its start, and VMADD
    ; has stepped 32768 words.
    ldx #$0000
    stx VramAddressLow
    Dma0 $81, <VramReadLow, BigCopy, 0
    ldx DmaSourceLow
    stx BigRegs
    ldx DmaSizeLow
    stx BigRegs + 2
    ldx VramAddressLow
    stx BigRegs + 4

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.segment "RODATA"
VramData:
    .byte $01, $81, $02, $82, $03, $83, $04, $84, $05, $85, $06, $86, $07, $87, $08, $88
CgramValues:                      ; the last colour's top bit is not kept
    .word $0000, $001F, $03E0, $7C00, $1234, $7FFF, $4321, $0001
    .word $5555, $2AAA, $0F0F, $70F0, $0100, $0080, $7F7F, $FFFF
FixedByte:
    .byte $5A
DownFirst:                        ; sent from DownLast down to DownFirst
    .byte $11, $22, $33
DownLast:
    .byte $44
OamValues:                        ; byte i is (i * 7 + (i >> 8) * $35 + 3) & $FF
    .repeat 546, i
        .byte <(i * 7 + (i >> 8) * $35 + 3)
    .endrep

RomHeader "VORLAN DMA MEMORIES"
RomVectors Reset
