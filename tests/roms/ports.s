; The CPU side of the picture unit's ports and the WRAM port: VRAM address steps and the
; address translation, OAM's write address and when it is reloaded, CGRAM's byte flip-flop,
; the WRAM port's wrap, the counter latches ($2137, $213F, WRIO, line 0) and the H-blank flag
; of $4212. ports.expect lists the results.
.include "vorlan.inc"

VramWords   = $0100 ; 14 bytes: VRAM words read back, in the order of the tests below
VramAfter   = $0110 ; VMADD after the 128-word steps (2)
OamBytes    = $0112 ; 12 bytes: OAM bytes 32-35, 64-67, 96-99 read back
CgramReads  = $0120 ; colour 3's low byte after a dropped low byte; 3 reads after one write
WramPort    = $0128 ; WRAM $1FFFF and $00000 after two port writes, the address after (3)
WramReads   = $0130 ; 3 reads from $1FFFE on, then the address after (3)
Counters    = $0138 ; $213C low, low again after $213F, 1 when the two agree; V latched by
                    ; WRIO (2); V and H after line 0
HblankH     = $0140 ; H latched when $4212 showed H-blank begun, then ended (2 each)
HblankOk    = $0144 ; 1 each when those lie in their windows
DoneMarker  = $0150 ; $A5 once everything ran

; H-blank begins at clock 1091. The loop's read of $4212 that sees it falls within one turn
; (BIT 30 + BVC 22 = 52 clocks) after, and the latch 46 clocks after the read: clocks
; 1137-1188, H 284-297. H-blank ends at clock 4 of the next line: clocks 50-101, H 12-25.
HblankSetLow    = 284
HblankSetHigh   = 297
HblankClearLow  = 12
HblankClearHigh = 25

; Reads VRAM word WORD through the ports (a read right after setting the address gives that
; word) into two bytes at DEST.
.macro ReadVramWord word, dest
    ldx #word
    stx VramAddressLow
    lda VramReadLow
    sta dest
    lda VramReadHigh
    sta dest + 1
.endmacro

; A = 1 when the 16-bit value at ADDRESS lies in LOW-HIGH, else 0.
.macro InRange address, low, high
    .local out
    rep #$20
    .a16
    lda address
    and #$01FF
    ldx #0
    cmp #low
    bcc out
    cmp #high + 1
    bcs out
    ldx #1
out:
    sep #$20
    .a8
    txa
.endmacro

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; forced blank

    ; VRAM. Step 32 after the high byte: words $0100 and $0120.
    lda #$81
    sta VramControl
    ldx #$0100
    stx VramAddressLow
    ldx #$1111
    stx VramDataLow
    ldx #$2222
    stx VramDataLow
    ; Step 1 after the low byte: three low bytes to words $0200-$0202.
    stz VramControl
    ldx #$0200
    stx VramAddressLow
    lda #$31
    sta VramDataLow
    lda #$32
    sta VramDataLow
    lda #$33
    sta VramDataLow
    ; The first translation (for 2-bit tiles): address bits 7-5 move below bits 4-0, so the
    ; words $0300, $0301, $0302 land at $0300, $0308, $0310.
    lda #$84
    sta VramControl
    ldx #$0300
    stx VramAddressLow
    ldx #$4441
    stx VramDataLow
    ldx #$4442
    stx VramDataLow
    ldx #$4443
    stx VramDataLow
    ; Step 128: words $0400 and $0480; VMADD then stands at $0500.
    lda #$83
    sta VramControl
    ldx #$0400
    stx VramAddressLow
    ldx #$5551
    stx VramDataLow
    ldx #$5552
    stx VramDataLow
    ldx VramAddressLow
    stx VramAfter
    lda #$80
    sta VramControl
    ReadVramWord $0100, VramWords + 0
    ReadVramWord $0120, VramWords + 2
    ReadVramWord $0202, VramWords + 4
    ReadVramWord $0308, VramWords + 6
    ReadVramWord $0310, VramWords + 8
    ReadVramWord $0480, VramWords + 10
    ReadVramWord $0301, VramWords + 12 ; untouched: the translation moved word $0301

    ; OAM. OAMADD = 16 (bytes 32 on); writes step the write address, not OAMADD, and
    ; turning forced blank off reloads the write address from OAMADD.
    ldx #16
    stx OamAddressLow
    lda #$A1
    sta OamData
    lda #$A2
    sta OamData
    lda #$0F
    sta ScreenDisplay             ; forced blank off: the write address goes back to 16
    lda #$80
    sta ScreenDisplay
    lda #$A3
    sta OamData
    lda #$A4
    sta OamData                   ; bytes 32, 33 again; 34, 35 stay 0
    ; With the screen on, V-blank reloads the write address (OAMADD = 32: bytes 64 on) ...
    ldx #32
    stx OamAddressLow
    lda #$0F
    sta ScreenDisplay
    lda #$B1
    sta OamData
    lda #$B2
    sta OamData
    jsr WaitForVblank
    lda #$B3
    sta OamData
    lda #$B4
    sta OamData                   ; bytes 64, 65 again
    ; ... but not in forced blank (OAMADD = 48: bytes 96 on).
    lda #$80
    sta ScreenDisplay
    ldx #48
    stx OamAddressLow
    lda #$C1
    sta OamData
    lda #$C2
    sta OamData
    jsr WaitForVblank
    lda #$C3
    sta OamData
    lda #$C4
    sta OamData                   ; bytes 98, 99
    ldx #16
    stx OamAddressLow
    ldy #0
@oam32:
    lda OamRead
    sta OamBytes + 0, y
    iny
    cpy #4
    bne @oam32
    ldx #32
    stx OamAddressLow
@oam64:
    lda OamRead
    sta OamBytes + 0, y
    iny
    cpy #8
    bne @oam64
    ldx #48
    stx OamAddressLow
@oam96:
    lda OamRead
    sta OamBytes + 0, y
    iny
    cpy #12
    bne @oam96

    ; CGRAM. A write of CGADD drops a low byte written before it.
    lda #3
    sta CgramAddress
    lda #$EE
    sta CgramData                 ; dropped
    lda #3
    sta CgramAddress
    lda #$34
    sta CgramData
    lda #$12
    sta CgramData                 ; colour 3 = $1234
    lda #$78
    sta CgramData
    lda #$56
    sta CgramData                 ; colour 4 = $5678
    lda #3
    sta CgramAddress
    lda CgramRead
    sta CgramReads + 0            ; $34
    ; Writes and reads share one flip-flop: after one written byte the next read gives the
    ; high byte of colour 3 and steps on, then colour 4's low and high bytes.
    lda #3
    sta CgramAddress
    lda #$AA
    sta CgramData
    lda CgramRead
    sta CgramReads + 1            ; $12
    lda CgramRead
    sta CgramReads + 2            ; $78
    lda CgramRead
    sta CgramReads + 3            ; $56

    ; The WRAM port: a write at $1FFFF wraps the address to 0.
    ldx #$FFFF
    stx WramAddressLow
    lda #$01
    sta WramAddressHigh
    lda #$D1
    sta WramData                  ; WRAM $1FFFF
    lda #$D2
    sta WramData                  ; WRAM $00000
    lda $7FFFFF
    sta WramPort + 0
    lda $7E0000
    sta WramPort + 1
    lda WramAddressLow            ; 01: one past the wrap
    sta WramPort + 2
    ; Reads from $1FFFE: $1FFFE, $1FFFF, then $00000.
    lda #$D0
    sta $7FFFFE
    ldx #$FFFE
    stx WramAddressLow
    lda #$01
    sta WramAddressHigh
    lda WramData
    sta WramReads + 0
    lda WramData
    sta WramReads + 1
    lda WramData
    sta WramReads + 2
    lda WramAddressLow
    sta WramReads + 3
    lda WramAddressMid
    sta WramReads + 4
    lda WramAddressHigh
    sta WramReads + 5

    ; Counters. $213F makes the next $213C read a low byte again.
    lda LatchCounters
    lda HorizontalCounter
    sta Counters + 0
    lda PpuStatus2
    lda HorizontalCounter
    sta Counters + 1              ; the same low byte
    ldx #0
    cmp Counters + 0
    bne @differ
    ldx #1
@differ:
    txa
    sta Counters + 2
    ; WRIO bit 7 going from 1 to 0 latches the counters: V = 225 right after V-blank begins.
    lda #$80
    sta IoPortOut
    jsr WaitForVblank
    stz IoPortOut
    lda VerticalCounter
    sta Counters + 3              ; $E1
    lda VerticalCounter
    and #$01
    sta Counters + 4              ; the top bit: 0
    ; Line 0 zeroes the latches.
    lda #$80
    sta IoPortOut                 ; a rising edge latches nothing
@frame:
    bit ScreenStatus
    bmi @frame                    ; until V-blank ends: line 0
    lda PpuStatus2
    lda VerticalCounter
    sta Counters + 5              ; 0
    lda HorizontalCounter
    sta Counters + 6              ; 0

    ; H-blank: latched right after $4212 shows it begun, then ended.
@before:
    bit ScreenStatus
    bvs @before                   ; out of the H-blank we may be in
@begin:
    bit ScreenStatus
    bvc @begin
    bit LatchCounters
    lda HorizontalCounter
    sta HblankH + 0
    lda HorizontalCounter
    sta HblankH + 1
@end:
    bit ScreenStatus
    bvs @end
    bit LatchCounters
    lda HorizontalCounter
    sta HblankH + 2
    lda HorizontalCounter
    sta HblankH + 3
    InRange HblankH + 0, HblankSetLow, HblankSetHigh
    sta HblankOk + 0
    InRange HblankH + 2, HblankClearLow, HblankClearHigh
    sta HblankOk + 1

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Returns early in the next V-blank: waits for the picture, then for V-blank to begin.
WaitForVblank:
@picture:
    bit ScreenStatus
    bmi @picture
@blank:
    bit ScreenStatus
    bpl @blank
    rts

RomHeader "VORLAN PORTS"
RomVectors Reset
