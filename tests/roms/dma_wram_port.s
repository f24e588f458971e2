; General DMA between WRAM and the WRAM port ($2180): WRAM cannot be both ends of a bus cycle,
; so such a transfer writes nothing through the port and the port keeps its address for the
; CPU's next write; from the port to WRAM, the WRAM bytes are written with 0 (the bus holds no
; defined value). A transfer from ROM to the port fills the areas first.
; dma_wram_port.expect lists the results.
.include "vorlan.inc"

; Channel 0 moves COUNT bytes between the A-bus address SOURCE and the WRAM port, by CONTROL.
.macro PortDma control, source, count
    lda #control
    sta DmaControl
    lda #<WramData
    sta DmaDestination
    ldx #.loword(source)
    stx DmaSourceLow
    lda #^source
    sta DmaSourceBank
    ldx #count
    stx DmaSizeLow
    lda #$01
    sta DmaEnable
.endmacro

.macro PortTo address
    ldx #.loword(address)
    stx WramAddressLow
    lda #^address
    sta WramAddressHigh
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    ; $11 at $7E:0800-$0FFF (the port's area), $22 at $7E:1000-$13FF, $33 at $7E:3000-$300F.
    PortTo $7E0800
    PortDma $08, Fill11, 2048
    PortDma $08, Fill22, 1024
    PortTo $7E3000
    PortDma $08, Fill33, 16

    ; WRAM to the port: nothing is written; the CPU's next byte lands at $7E:0800.
    PortTo $7E0800
    PortDma $00, $7E1000, 1024
    lda #$A5
    sta WramData
    ; The same from low WRAM through bank $00.
    PortTo $7E0900
    PortDma $00, $001000, 1024
    lda #$A6
    sta WramData
    ; The port to WRAM: $7E:3000-$300F become 0; the CPU's next byte lands at $7E:0A00.
    PortTo $7E0A00
    PortDma $80, $7E3000, 16
    lda #$A7
    sta WramData

    lda #$A5
    sta $0110                     ; done
@idle:
    bra @idle

Fill11: .byte $11
Fill22: .byte $22
Fill33: .byte $33

RomHeader "VORLAN DMA WRAM PORT"
RomVectors Reset
