; The header options of vorlan_add_rom on an image that is not a power of two: a 40 KiB LoROM
; (one bank and an 8 KiB remainder) with its map mode, cartridge type, save-RAM code, $FFBD
; byte and title set from CMake (roms.cmake). It copies those header bytes and a marker from
; the remainder into WRAM and into save RAM (checked through the save-RAM dump).
.include "vorlan.inc"

Results    = $0100
SaveRam    = $700000
DoneMarker = $0110

.segment "CODE"
Reset:
    ResetPrologue
    lda $FFC0                     ; the title's first letter
    sta Results + 0
    lda $FFD5                     ; map mode
    sta Results + 1
    lda $FFD6                     ; cartridge type
    sta Results + 2
    lda $FFD8                     ; save-RAM size code
    sta Results + 3
    lda $FFBD                     ; the extended header's RAM code
    sta Results + 4
    lda f:RemainderMarker         ; from the 8 KiB beyond the first bank
    sta Results + 5
    ldx #0
@copy:
    lda Results, x
    sta f:SaveRam, x
    inx
    cpx #6
    bne @copy
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

.segment "BANK1"
    .res $1000, $00
RemainderMarker:
    .byte $C3

RomHeader "OVERWRITTEN"
RomVectors Reset
