; The main CPU's memory addressing modes, bank and page wraps, branches, jumps, calls and
; returns, block moves, stack pushes of addresses, BRK and COP, decimal mode, XCE and a WAI that
; an NMI wakes. Each step leaves a byte or two in WRAM at Results (cpu_modes.expect lists them).
.include "vorlan.inc"

Results     = $0200 ; bank 0 address of WRAM $0200; also seen at $7E:0200
DoneMarker  = $02F0 ; written last: $A5 once everything ran
NmiCount    = $02F1
BrkCount    = $02F2
CopCount    = $02F3
Far         = $7E2000 ; scratch WRAM above the first 8 KiB
FarTop      = $7EFFFF

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit, D = 0, DBR = 0
    stz NmiCount
    stz BrkCount
    stz CopCount

    ; 0: d with D = $0300 (not page-aligned costs, the same address rules).
    rep #$20
    .a16
    lda #$0301
    tcd
    sep #$20
    .a8
    lda #$11
    sta z:$04                     ; $00:0305
    rep #$20
    .a16
    lda #$0000
    tcd
    sep #$20
    .a8
    lda a:$0305
    sta Results + 0               ; $11

    ; 1: (d),Y carries from the data bank into the next one.
    lda #$22
    sta f:$7F0000
    rep #$20
    .a16
    lda #$FFFF
    sta z:$10
    sep #$20
    .a8
    lda #$7E
    pha
    plb                           ; DBR = $7E
    ldy #$0001
    lda ($10),y                   ; $7E:FFFF + 1 = $7F:0000
    sta Results + 1               ; $22 ($7E:0201 is WRAM $0201)

    ; 2: [d],Y with a 24-bit pointer.
    lda #$33
    sta f:Far + 5
    lda #<Far
    sta z:$14
    lda #>Far
    sta z:$15
    lda #^Far
    sta z:$16
    ldy #$0005
    lda [$14],y
    sta Results + 2               ; $33

    ; 3: (d,X): the pointer at D + n + X, the data in the data bank ($7E).
    lda #$44
    sta f:Far + $10
    lda #<(Far + $10)
    sta z:$24
    lda #>(Far + $10)
    sta z:$25
    ldx #$0004
    lda ($20,x)
    sta Results + 3               ; $44

    ; 4: d,S reads below the top of the stack.
    lda #$55
    pha
    lda #$66
    pha
    lda $02,s
    sta Results + 4               ; $55
    pla
    pla

    ; 5: (d,S),Y: a pointer pushed on the stack, the index added in the data bank.
    lda #$77
    sta f:Far + 3
    pea .loword(Far)
    ldy #$0003
    lda ($01,s),y
    sta Results + 5               ; $77
    ply

    ; 6: a,X carries into the next bank; 7: al,X likewise.
    ldx #$0001
    lda a:$FFFF,x                 ; $7E:FFFF + 1
    sta Results + 6               ; $22
    lda #$88
    sta f:$7F0001
    ldx #$0002
    lda f:FarTop,x                ; $7F:0001
    sta Results + 7               ; $88

    ; 8: a 16-bit read at $7E:FFFF takes its high byte from $7F:0000.
    lda #$99
    sta f:FarTop
    rep #$20
    .a16
    lda f:FarTop
    sta Results + 8               ; $99 $22
    sep #$20
    .a8
    lda #$00
    pha
    plb                           ; DBR = 0

    ; 10: a forward branch, and BRL over a long way.
    bra @near
    .res 120, $EA                 ; never run
@near:
    lda #$BB
    sta Results + 10              ; $BB
    brl @far
    .res 2000, $EA
@far:
    lda #$CC
    sta Results + 11              ; $CC

    ; 12: JMP (a,X) and JSR (a,X) through a table in the program bank; JML [a].
    ldx #$0002
    jmp (JumpTable,x)
JumpBack:
    ldx #$0000
    jsr (CallTable,x)
    rep #$20
    .a16
    lda #.loword(LongBack)
    sta z:$30
    sep #$20
    .a8
    lda #^LongBack
    sta z:$32
    jml [$0030]
LongBack:

    ; 15: JSL into the bank $80 mirror and RTL back: the routine sees PBR $80.
    jsl $800000 | LongRoutine     ; leaves PBR's byte at Results + 15

    ; 16: MVN copies four bytes upward; 17: MVP copies four bytes downward, overlapping.
    rep #$30
    .a16
    ldx #.loword(Word)
    ldy #$3000
    lda #4 - 1
    mvn #^Word, #$7E              ; ROM -> $7E:3000
    ldx #$3003
    ldy #$3004
    lda #4 - 1
    mvp #$7E, #$7E                ; $7E:3000-3003 -> $7E:3001-3004
    sep #$20
    .a8
    lda #$00
    pha
    plb                           ; DBR back to 0 (the block moves set it)
    ldx #$0000
@copy:
    lda f:$7E3000,x
    sta Results + 16,x            ; "VVORL"
    inx
    cpx #$0005
    bne @copy

    ; 21: PER pushes the address of a label; PEI pushes a direct-page word.
    per PerTarget
    rep #$20
    .a16
    pla
    cmp #.loword(PerTarget)
    sep #$20
    .a8
    lda #$00
    rol                           ; C = 1 when equal
    sta Results + 21              ; $01
    rep #$20
    .a16
    lda #$BEEF
    sta z:$40
    pei ($40)
    pla
    sta Results + 22              ; $EF $BE
    sep #$20
    .a8

    ; 24: BRK and COP return past their signature byte.
    brk $00
    cop $00
    lda BrkCount
    sta Results + 24              ; $01
    lda CopCount
    sta Results + 25              ; $01

    ; 26: decimal 16-bit 1234 + 8766 = 10000: A = 0000 and C set.
    sed
    rep #$20
    .a16
    clc
    lda #$1234
    adc #$8766
    sta Results + 26              ; $00 $00
    sep #$20
    .a8
    lda #$00
    adc #$00
    sta Results + 28              ; $01
    cld

    ; 29: into emulation mode and back: S goes to page 1, the index registers to 8 bits.
    sec
    xce                           ; emulation mode
    .a8
    .i8
    tsx
    stx Results + 29              ; $FF: S = $01FF
    clc
    xce
    rep #$10
    .i16
    ldx #$1FFF
    txs
    sep #$20
    .a8

    ; 30: WAI until an NMI wakes it.
    lda #$80
    sta InterruptEnable
    wai
    stz InterruptEnable
    lda NmiCount
    sta Results + 30              ; $01

    ; 31: XBA swaps and sets N and Z from the new low byte.
    rep #$20
    .a16
    lda #$8001
    sep #$20
    .a8
    xba                           ; A = $0180: N set, Z clear
    php
    pla
    and #$82
    sta Results + 31              ; $80

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

JumpTarget:
    lda #$DD
    sta Results + 12              ; $DD
    jmp JumpBack

CallTarget:
    lda #$EE
    sta Results + 13              ; $EE
    rts

LongRoutine:
    phk
    pla
    sta Results + 15              ; $80
    lda #$A1
    sta Results + 14              ; $A1
    rtl

PerTarget:
    nop

Nmi:
    NmiEnter
    inc NmiCount
    NmiLeave

OnBrk:
    inc BrkCount
    rti

OnCop:
    inc CopCount
    rti

Ignore:
    rti

.segment "RODATA"
JumpTable:
    .word 0, JumpTarget
CallTable:
    .word CallTarget
Word:
    .byte "VORL"

RomHeader "VORLAN CPU MODES"

.segment "VECTORS"
    .word 0, 0
    .word OnCop                   ; $FFE4: COP
    .word OnBrk                   ; $FFE6: BRK
    .word Ignore                  ; $FFE8: ABORT
    .word Nmi                     ; $FFEA: NMI
    .word 0
    .word Ignore                  ; $FFEE: IRQ
    .word 0, 0
    .word Ignore                  ; $FFF4: COP (emulation mode)
    .word 0
    .word Ignore                  ; $FFF8
    .word Ignore                  ; $FFFA: NMI (emulation mode)
    .word Reset                   ; $FFFC
    .word Ignore                  ; $FFFE
