; A stand-in base-unit image of our own: it marks WRAM, notes the title it sees at $00:FFC0 (its
; own while the board maps it over the cartridge), then hands over to the memory pack's game as
; a base unit does: from low WRAM, since the remap takes this image away, it clears MMC
; registers 7 and 8, applies them with register 14 and jumps through the reset vector that is
; now the game's. bsx_boot.expect checks that the game ran after it.
.include "vorlan.inc"

BaseMarker = $0100                ; $B5, then the first title byte this code saw
Trampoline = $1000                ; in the low WRAM mirror of bank 0

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    lda $00FFC0
    sta BaseMarker + 1
    lda #$B5
    sta BaseMarker
    ldx #0
@copy:
    lda HandOver, x
    sta Trampoline, x
    inx
    cpx #HandOverEnd - HandOver
    bne @copy
    jml Trampoline

; Copied to WRAM and run there: no branch leaves it and every operand is absolute or long.
HandOver:
    lda #$00
    sta $075000                   ; MMC 7: no image at $00-$3F
    sta $085000                   ; MMC 8: none at $80-$BF
    sta $0E5000                   ; MMC 14: apply the change
    jmp ($FFFC)                   ; the game's reset vector
HandOverEnd:

RomHeader "Satellaview BS-X"
RomVectors Reset
