; A memory-pack game (a pack header: the title ends in 0, the map byte where a cartridge keeps its
; save-RAM size, bit 4 of $FFD9 asking for the boot through the base unit). It notes the title at
; $00:FFC0 (its own), the base-unit registers $218E and $218F, moves PSRAM with the MMC and reads
; a byte through both places, reads the flash status and the ROM back, and the time record.
; bsx_game.expect and bsx_boot.expect list what it leaves in WRAM.
.include "vorlan.inc"

Results    = $0110
TimeRecord = $0140
DoneMarker = $0180

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    lda $00FFC0                   ; 'G': this image at bank 0
    sta Results
    lda $218E
    sta Results + 1
    lda $218F
    sta Results + 2

    ; PSRAM at location 2: banks $40-$4F and, at $0000-$7FFF, $70-$7D.
    lda #$AA
    sta $400000
    lda $700000
    sta Results + 3
    ; Location 1 (MMC 4-6 = 0, 0, 1) puts PSRAM at $20-$2F:8000; ROM comes back at $40.
    lda #$00
    sta $045000
    sta $055000
    lda #$80
    sta $065000
    sta $0E5000
    lda $208000
    sta Results + 4
    lda $400000                   ; ROM offset 0: this code's first byte
    sta Results + 5

    ; The flash: status reads after command 0, the ROM again after $FF.
    lda #$00
    sta $C00000
    lda $C0FF00
    sta Results + 6
    lda $C0FF02
    sta Results + 7
    lda $C0FF06
    sta Results + 8
    lda $C00000
    sta Results + 9
    lda #$FF
    sta $C00000
    lda $C00000
    sta Results + 10

    ; The time record from its first entry.
    lda $2193
    ldx #0
@record:
    lda $2192
    sta TimeRecord, x
    inx
    cpx #18
    bne @record

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.segment "HEADER"
    .byte "GAME IN A PACK"
    .res 20 - 14, $20
    .byte $00                     ; $FFD4: a pack's title ends in 0
    .byte $20                     ; $FFD5: LoROM
    .byte $00                     ; $FFD6: ROM only
    .byte VORLAN_ROM_SIZE_CODE    ; $FFD7
    .byte $20                     ; $FFD8: the pack's map byte, LoROM
    .byte $10                     ; $FFD9: bit 4, boot through the base unit
    .byte $33                     ; $FFDA: licensee
    .byte $00                     ; $FFDB: version
    .word $FFFF                   ; checksum complement
    .word $0000                   ; checksum

RomVectors Reset
