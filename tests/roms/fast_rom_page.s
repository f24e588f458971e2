; Fast ROM from the instruction after the MEMSEL write, without leaving the page: the usual
; start-up (STA $420D in bank $80, then work in the same 4 KB page). One loop, Measure, counts
; its turns over Lines scan lines by the V counter (latched through $2137): once in slow ROM,
; once right after the write from the same page, once after a JML to another page and a JSR
; back. The second and third counts are the same loop at the same speed; a CPU that kept the
; cost of the page it fetched from until it left it counts the second at the slow speed.
; fast_rom_page.expect lists the results.
.include "vorlan.inc"

TurnsSlow   = $0100 ; turns over Lines lines in slow ROM (2 bytes)
TurnsSame   = $0102 ; after the MEMSEL write, the same page (2 bytes)
TurnsAway   = $0104 ; after a JML to another page and the JSR back (2 bytes)
SameIsAway  = $0106 ; 1 when TurnsSame and TurnsAway are a turn apart at most
SameIsFast  = $0107 ; 1 when TurnsSame is above TurnsSlow by an eighth or more
DoneMarker  = $0108 ; $A5 once everything ran

FirstLine   = 100
Lines       = 32

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit; interrupts off
    stz SameIsAway
    stz SameIsFast
    jml $800000 + Fast            ; the same bytes in bank $80, where MEMSEL counts

; Page $8xxx of bank $80 from here to Measure's end.
Fast:
    jsr Measure
    stx TurnsSlow
    lda #1
    sta RomSpeed                  ; fast ROM; the next fetch is still in this page
    jsr Measure                   ; a JSR within the page: no new page is entered
    stx TurnsSame
    jml $800000 + Away

; X = turns of the loop from line FirstLine to line FirstLine + Lines (waiting for a frame
; when called past FirstLine). The wait and the count take the same instructions, so each
; detects its line at most a turn late.
Measure:
    ldx #0
@wait:
    bit PpuStatus2                ; the counters' reads start with the low byte again
    lda LatchCounters
    lda VerticalCounter
    cmp #FirstLine
    bne @wait
@count:
    inx
    bit PpuStatus2
    lda LatchCounters
    lda VerticalCounter
    cmp #FirstLine + Lines
    bne @count
    rts

    .res $1000, $EA               ; Away lies in the next page

Away:
    jsr Measure                   ; a JSR into Measure's page enters it
    stx TurnsAway
    rep #$20
    .a16
    lda TurnsSame
    sec
    sbc TurnsAway
    bpl @positive
    eor #$FFFF
    inc a
@positive:
    cmp #2
    sep #$20
    .a8
    bcs @not_same
    lda #1
    sta SameIsAway
@not_same:
    rep #$20
    .a16
    lda TurnsSlow
    lsr a
    lsr a
    lsr a
    clc
    adc TurnsSlow                 ; TurnsSlow + TurnsSlow / 8
    cmp TurnsSame
    sep #$20
    .a8
    bcs @not_fast
    lda #1
    sta SameIsFast
@not_fast:
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Nmi:
    rti

RomHeader "VORLAN FAST ROM PAGE"
RomVectors Reset, Nmi
