; Super FX arithmetic: the GSU computes a table of results (sums and their flags, a borrow,
; multiplies, DIV2, MERGE, a LOOP, an odd-address store and load, ROM bytes through GETB) into
; its RAM and stops; the main CPU waits for GO to clear and copies the table into WRAM. Before
; the start it keeps the SFR as power-on leaves it. gsu_arith.expect holds the results, in WRAM
; and in the GSU RAM (the save RAM dump).
.include "vorlan.inc"
.include "gsu.inc"

Results     = $0100 ; the GSU's table, copied
ResultBytes = $30
DoneMarker  = $0140 ; $A5 once everything ran
PowerOnSfr  = $0141 ; the SFR's two bytes before the GSU ever ran

.segment "CODE"
Reset:
    ResetPrologue
    lda GsuSfr
    sta PowerOnSfr
    lda GsuSfr + 1
    sta PowerOnSfr + 1
    stz GsuPbr
    lda #$80
    sta GsuCfgr                   ; STOP raises no interrupt: the main CPU polls GO
    lda #$01
    sta GsuClsr
    GsuStart GsuArith
    GsuWaitStop
    ldx #0
@copy:
    lda f:GsuRam, x
    sta Results, x
    inx
    cpx #ResultBytes
    bne @copy
    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

; Each result is a word at the RAM offset its SM names.
GsuArith:
    ; $7FFF + 1: the sum and its OV, CY, S and Z, each taken by a branch (R4-R7 = 0 or 1).
    gsu_iwt R1, $7FFF
    gsu_iwt R2, $0001
    gsu_from R1
    gsu_to R3
    gsu_add R2
    gsu_ibt R4, 0
    gsu_ibt R5, 0
    gsu_ibt R6, 0
    gsu_ibt R7, 0
    gsu_bvc :+
    gsu_nop                       ; every branch's delay slot
    gsu_ibt R4, 1
:   gsu_bcc :+
    gsu_nop
    gsu_ibt R5, 1
:   gsu_bpl :+
    gsu_nop
    gsu_ibt R6, 1
:   gsu_bne :+
    gsu_nop
    gsu_ibt R7, 1
:   gsu_sm $0000, R3
    gsu_sm $0002, R4
    gsu_sm $0004, R5
    gsu_sm $0006, R6
    gsu_sm $0008, R7

    ; 0 - 1 borrows (CY clear), and SBC then subtracts one more: 5 - 3 - 1.
    gsu_ibt R0, 0
    gsu_subi 1
    gsu_sm $000A, R0
    gsu_ibt R5, 0
    gsu_bcc :+
    gsu_nop
    gsu_ibt R5, 1
:   gsu_sm $000C, R5
    gsu_ibt R1, 5
    gsu_ibt R2, 3
    gsu_from R1
    gsu_to R3
    gsu_sbc R2
    gsu_sm $000E, R3

    ; -3 x 7 signed and $FD x 7 unsigned; $4000 x $2000 and $1234 x $0100 as fractions.
    gsu_ibt R1, -3
    gsu_ibt R2, 7
    gsu_from R1
    gsu_to R3
    gsu_mult R2
    gsu_sm $0010, R3
    gsu_from R1
    gsu_to R3
    gsu_umult R2
    gsu_sm $0012, R3
    gsu_iwt R1, $4000
    gsu_iwt R6, $2000
    gsu_from R1
    gsu_to R3
    gsu_fmult
    gsu_sm $0014, R3
    gsu_iwt R1, $1234
    gsu_iwt R6, $0100
    gsu_from R1
    gsu_to R3
    gsu_lmult                     ; the high word in R3, the low word in R4
    gsu_sm $0016, R3
    gsu_sm $0018, R4

    ; DIV2 of -3 and of $9FCF rounds down, as ASR does, but DIV2 of -1 is 0; MERGE of $F000
    ; and $0F00.
    gsu_iwt R1, $FFFD
    gsu_from R1
    gsu_to R3
    gsu_div2
    gsu_sm $001A, R3
    gsu_iwt R1, $9FCF
    gsu_from R1
    gsu_to R3
    gsu_div2
    gsu_sm $002C, R3
    gsu_iwt R1, $FFFF
    gsu_from R1
    gsu_to R3
    gsu_div2
    gsu_sm $002E, R3
    gsu_iwt R7, $F000
    gsu_iwt R8, $0F00
    gsu_to R3
    gsu_merge
    gsu_sm $001C, R3

    ; 10 + 9 + ... + 1 through LOOP (R12 counts, R13 is the loop's start).
    gsu_ibt R3, 0
    gsu_ibt R12, 10
    gsu_iwt R13, SumLoop
SumLoop:
    gsu_with R3
    gsu_add R12
    gsu_loop
    gsu_nop
    gsu_sm $001E, R3

    ; SM at an odd address puts the high byte at + 1; LM there takes it from the address XOR 1.
    gsu_ibt R0, 0
    gsu_sm $0040, R0
    gsu_iwt R1, $ABCD
    gsu_sm $0041, R1
    gsu_lm R3, $0041
    gsu_sm $0020, R3

    ; ROM bytes: the buffer follows R14 (ROMBR is 0).
    gsu_iwt R14, RomBytes
    gsu_to R3
    gsu_getb
    gsu_sm $0022, R3
    gsu_inc R14
    gsu_to R3
    gsu_getbs
    gsu_sm $0024, R3

    gsu_iwt R1, $1234
    gsu_from R1
    gsu_to R3
    gsu_swap
    gsu_sm $0026, R3
    gsu_ibt R3, -2
    gsu_sm $0028, R3
    gsu_iwt R3, $A5A5
    gsu_sm $002A, R3
    gsu_stop
    gsu_nop

RomBytes:
    .byte $5A, $9C

RomHeader "GSU ARITHMETIC"
RomVectors Reset
