; A GSU-bound ROM for the benchmark: every frame the GSU fills a 4-bitplane screen of 256 x 128
; pixels with PLOT at high speed (a colour per row, moving by one each frame), and the main CPU
; copies it by DMA into VRAM, where BG1 of mode 1 shows it through a tilemap over the GSU's
; column order. The loop never ends; the frame count is in GSU register R6.
.include "vorlan.inc"
.include "gsu.inc"

ScreenBytes = 256 * 128 / 2
Temp        = $0010

.segment "CODE"
Reset:
    ResetPrologue
    stz GsuPbr
    lda #$80
    sta GsuCfgr
    stz GsuScbr
    lda #$01                      ; 4 bitplanes, 128 lines
    sta GsuScmr
    lda #$01
    sta GsuClsr                   ; high speed

    stz CgramAddress
    ldx #0
@palette:
    lda Palette, x
    sta CgramData
    inx
    cpx #32
    bne @palette

    GsuColumnTilemap Temp
    lda #$01
    sta BgMode
    lda #$40
    sta Bg1Tilemap
    stz Bg12Tiles
    lda #$01
    sta MainScreenLayers

Frame:
    GsuStart GsuFill
    GsuWaitStop
@vblank:
    lda ScreenStatus
    bpl @vblank
    lda #$80
    sta ScreenDisplay             ; the copy outlasts V-blank
    GsuCopyScreen ScreenBytes
    lda #$0F
    sta ScreenDisplay
@picture:
    lda ScreenStatus
    bmi @picture
    bra Frame

; R1 = x, R2 = y, R5 rows left, R6 the frame count; LOOP counts a row's pixels in R12.
GsuFill:
    gsu_ibt R0, 1
    gsu_cmode
    gsu_inc R6
    gsu_ibt R2, 0
    gsu_iwt R5, 128
    gsu_iwt R13, FillPixel
FillRow:
    gsu_ibt R1, 0
    gsu_from R2
    gsu_to R3
    gsu_add R6
    gsu_from R3
    gsu_color
    gsu_iwt R12, 256
FillPixel:
    gsu_plot
    gsu_loop
    gsu_nop
    gsu_inc R2
    gsu_dec R5
    gsu_bne FillRow
    gsu_nop
    gsu_stop
    gsu_nop

Palette:
.repeat 16, i
    .word (i * 2) | ((i * 2) << 5) | ((31 - i * 2) << 10)
.endrepeat

RomHeader "GSU BENCH"
RomVectors Reset
