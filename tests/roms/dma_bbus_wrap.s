; General DMA and HDMA with BBAD $FF: the B bus has eight address bits, so the byte after $21FF
; goes to $2100 (INIDISP), never to $2200. Each probe puts a word into VRAM in the middle of the
; picture, where the VRAM port takes it only while INIDISP's forced blank is on: the word shows
; what reached $2100. A pattern-4 DMA goes on to $2102 (OAMADDL), which an OAM read shows.
; Built twice: on a plain LoROM board, and on an SA-1 board, whose control register CCNT lies at
; $2200: a byte there would start the SA-1 (held in reset), whose program marks I-RAM; the main
; CPU copies the mark after every probe. dma_bbus_wrap.expect and dma_bbus_wrap_sa1.expect list
; the results.
.include "vorlan.inc"
.include "sa1.inc"
.include "wait_line.inc"

Marks      = $0100 ; I-RAM byte 0 after each probe: 0 unless the SA-1 ran (7 bytes)
OamByte    = $0108 ; the OAM byte read after the pattern-4 DMA
DoneMarker = $0110 ; $A5 once everything ran
Sa1Mark    = $3000 ; I-RAM byte 0

; Holds the SA-1 in reset and clears its mark; the screen starts with INIDISP = SCREEN.
.macro StartProbe screen
    lda #$20
    sta Ccnt
    stz Sa1Mark
    lda #screen
    sta ScreenDisplay
.endmacro

; Gives a started SA-1 time to mark I-RAM, then copies the mark to Marks + SLOT.
.macro EndProbe slot
    .local wait
    ldy #64
wait:
    dey
    bne wait
    lda Sa1Mark
    sta Marks + slot
.endmacro

; Writes both bytes of VRAM word WORD (below $100) with WORD (VMAIN $80: the high byte steps
; the address).
.macro VramProbe word
    ldx #word
    stx VramAddressLow
    lda #word
    sta VramDataLow
    sta VramDataHigh
.endmacro

; Channel 0 sends COUNT bytes from DATA to BBAD $FF by the DMAP value CONTROL.
.macro WrapDma control, data, count
    SetDmaChannel 0, control, $FF, data
    ldx #count
    stx DmaSizeLow
    lda #$01
    sta DmaEnable
.endmacro

; One frame of channel 1's HDMA from TABLE to BBAD $FF by CONTROL, from INIDISP = SCREEN
; (called at the start of V-blank): VRAM probes WORD, WORD + 8 and WORD + 16 at lines 20, 60
; and 100, then the mark to Marks + SLOT; HDMA is off again at the next V-blank.
.macro WrapHdmaFrame control, table, screen, word, slot
    StartProbe screen
    SetDmaChannel 1, control, $FF, table
    lda #$02
    sta HdmaEnable
    WaitLine 20                   ; of the next frame
    VramProbe word
    WaitLine 60
    VramProbe word + 8
    WaitLine 100
    VramProbe word + 16
    EndProbe slot
    WaitFrames 1
    stz HdmaEnable
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank
    lda #<Sa1Entry
    sta Crv
    lda #>Sa1Entry
    sta Crv + 1
    lda #$80
    sta VramControl
    ; VRAM words $0000-$00FF cleared, and OAM bytes 0-255 numbered, in forced blank.
    ldx #$0000
    stx VramAddressLow
    SetDmaChannel 0, $09, <VramDataLow, Zero
    ldx #512
    stx DmaSizeLow
    lda #$01
    sta DmaEnable
    stz OamAddressLow
    stz OamAddressHigh
    SetDmaChannel 0, $00, <OamData, Numbers
    ldx #256
    stx DmaSizeLow
    lda #$01
    sta DmaEnable

    ; General DMA in the picture.
    WaitFrames 1
    WaitLine 20
    StartProbe $0F                ; screen on: the VRAM port drops the probe ...
    WrapDma $01, BlankLast2, 2    ; ... unless $2100 took the second byte
    VramProbe $10
    EndProbe 0
    StartProbe $80
    WrapDma $01, ScreenLast2, 2   ; $21FF takes the first byte, $2100 the second
    VramProbe $20
    EndProbe 1
    StartProbe $0F
    WrapDma $03, BlankLast4, 4    ; $21FF, $21FF, $2100, $2100
    VramProbe $30
    EndProbe 2
    StartProbe $80
    WrapDma $03, ScreenLast4, 4
    VramProbe $40
    EndProbe 3
    ; $21FF, $2100 (blank stays on), $2101, $2102 = $21: OAM byte $42 next.
    StartProbe $80
    stz OamAddressLow
    WrapDma $04, ToOamAddress, 4
    lda OamRead
    sta OamByte
    EndProbe 4

    WaitFrames 1
    ; HDMA pattern 1: blank from line 0, the screen from line 40, blank from line 80.
    WrapHdmaFrame $01, HdmaBlankScreenBlank, $0F, $50, 5
    ; HDMA pattern 3: the screen from line 0, blank from line 40, the screen from line 80.
    WrapHdmaFrame $03, HdmaScreenBlankScreen, $80, $70, 6
    lda #$80
    sta ScreenDisplay

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; ---- SA-1 code: starts in emulation mode at CRV when CCNT lets it run ----
Sa1Entry:
    lda #$A5
    sta Sa1Mark
@idle:
    bra @idle

.segment "RODATA"
Zero:
    .byte $00
Numbers:
    .repeat 256, n
        .byte n
    .endrepeat
; For BBAD $FF: the bytes for $21FF come first; the last byte is what INIDISP keeps.
BlankLast2:
    .byte $0F, $80
ScreenLast2:
    .byte $80, $0F
BlankLast4:
    .byte $0F, $0F, $0F, $80
ScreenLast4:
    .byte $80, $80, $80, $0F
ToOamAddress:
    .byte $0F, $80, $00, $21
HdmaBlankScreenBlank:
    .byte 40, $0F, $80
    .byte 40, $0F, $0F
    .byte 40, $0F, $80
    .byte 0
HdmaScreenBlankScreen:
    .byte 40, $80, $80, $80, $0F
    .byte 40, $0F, $0F, $0F, $80
    .byte 40, $80, $80, $80, $0F
    .byte 0

RomHeader "VORLAN DMA BBUS WRAP"
RomVectors Reset
