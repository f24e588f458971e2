; Code that goes where code should not: off the end of a ROM bank into work RAM, off the end of
; work RAM, through the DMA registers, along an open-bus page into ROM, and past the first 8 KiB
; of work RAM. Each excursion comes back through a JML left where it lands and marks its step
; in WRAM at Results (cpu_wild.expect). Run under the sanitizer build, it also shows that the
; instruction fetch stays inside its host buffers.
.include "vorlan.inc"

Results     = $0200
DoneMarker  = $02F0 ; $A5 once every excursion came back
Scratch     = $0010

; Leaves JML target at the long address at (A 8-bit).
.macro PutJml at, target
    lda #$5C
    sta f:at
    lda #<target
    sta f:at + 1
    lda #>target
    sta f:at + 2
    lda #^target
    sta f:at + 3
.endmacro

.segment "CODE"
; Reached by the open-bus excursion: it runs NOPs from the bus up to $00:8000, here.
Landing:
    jml FromOpenBus

Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    ; 0: off the end of ROM bank 1 ($01:FFFF) into bank 1's view of work RAM at $01:0000.
    PutJml $7E0000, FromBankEnd
    jml BankOneEnd
FromBankEnd:
    lda #$A0
    sta Results + 0

    ; 1: off the end of work RAM ($7F:FFFF) to its own bank's start, $7F:0000.
    PutJml $7F0000, FromWramEnd
    lda #$EA                      ; NOP NOP NOP NOP up to $7F:FFFF
    sta f:$7FFFFC
    sta f:$7FFFFD
    sta f:$7FFFFE
    sta f:$7FFFFF
    jml $7FFFFC
FromWramEnd:
    lda #$A1
    sta Results + 1

    ; 2: through the DMA registers of channel 7, which hold a JML.
    lda #$5C
    sta DmaControl + 7 * DmaChannelStride
    lda #<FromIo
    sta DmaDestination + 7 * DmaChannelStride
    lda #>FromIo
    sta DmaSourceLow + 7 * DmaChannelStride
    lda #^FromIo
    sta DmaSourceHigh + 7 * DmaChannelStride
    jml $004370
FromIo:
    lda #$A2
    sta Results + 2

    ; 3: along the open-bus page $00:6000-$7FFF, whose bytes are the last one on the bus (a NOP
    ; read just before), into ROM at $00:8000 (Landing).
    lda #$EA
    sta Scratch
    lda Scratch                   ; the bus holds $EA
    jml $006000
FromOpenBus:
    lda #$A3
    sta Results + 3

    ; 4: past the first 8 KiB of work RAM at $00:1FFE: the fetch goes on in work RAM.
    lda #$EA
    sta f:$7E1FFE
    sta f:$7E1FFF
    PutJml $7E2000, FromWramMirror
    jml $001FFE
FromWramMirror:
    lda #$A4
    sta Results + 4

    ; 5: a 16-bit read at $7F:FFFF takes its high byte from $80:0000 (work RAM $0000: $5C).
    lda #$12
    sta f:$7FFFFF
    rep #$20
    .a16
    lda f:$7FFFFF
    sta Results + 5               ; $12 $5C
    ; 7: a long read at $FF:FFFF + X wraps to $00:0000.
    ldx #$0002
    lda f:$FFFFFF,x               ; $00:0001-0002: the JML's target address
    cmp #.loword(FromBankEnd)
    sep #$20
    .a8
    lda #$00
    rol
    sta Results + 7               ; $01

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

RomHeader "VORLAN CPU WILD"
RomVectors Reset

; Bank 1 ends in NOPs: the last one is at $01:FFFF.
.segment "BANK1"
    .res $8000 - 4, $FF
BankOneEnd:
    nop
    nop
    nop
    nop
