; Uploads a small program to the sound CPU through its boot program's port handshake, starts
; it, and trades values with it: once the program shows it is ready, the main CPU sends a value
; and a sequence number, and the program answers with the value times 3 (MUL) and the value's
; nibbles swapped, then echoes the sequence number. Everything the main CPU sees is left in WRAM
; (spc_boot.expect).
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"

Results     = $0100 ; see spc_boot.expect
DoneMarker  = $0140 ; written last: $A5 once everything ran
SpcLoadAddress = $0200

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit

    ; Results + 0-3: the ready sign, the go and the start command as echoed on the ports.
    SpcUpload SpcProgram, SpcProgramEnd - SpcProgram, SpcLoadAddress, Results

    ; The program shows it is ready once it has taken note of port 0.
    lda #$5A
@running:
    cmp ApuPort0
    bne @running
    sta Results + 4               ; 5A

    ; Three exchanges with the running program; Y steps through the results, four bytes each.
    ldx #0
    ldy #0
@exchange:
    lda Values, x
    sta ApuPort1
    txa
    inc a                         ; sequence 1, 2, 3
    sta ApuPort0
@answer:
    cmp ApuPort0
    bne @answer
    lda ApuPort2
    sta Results + 8, y            ; value * 3, low byte
    lda ApuPort3
    sta Results + 9, y            ; value * 3, high byte
    lda ApuPort1
    sta Results + 10, y           ; the value's nibbles swapped
    lda ApuPort0
    sta Results + 11, y           ; the sequence number
    iny
    iny
    iny
    iny
    inx
    cpx #3
    bne @exchange

    lda #$A5
    sta DoneMarker
@idle:
    bra @idle

Values:
    .byte $55, $C8, $FF

; The sound program, loaded at SpcLoadAddress.
SpcProgram:
    spc_mov_dp_imm SpcControl, $00 ; boot area off, timers off
    spc_mov_x_dp SpcPort0         ; the start command: the last sequence number seen
    spc_mov_a_imm $5A
    spc_mov_dp_a SpcPort0         ; ready: the main CPU sends nothing before this
SpcWait:
    spc_cmp_x_dp SpcPort0
    spc_beq SpcWait                ; wait for a new sequence number
    spc_mov_x_dp SpcPort0
    spc_mov_a_dp SpcPort1
    spc_mov_y_imm 3
    spc_mul_ya                    ; YA = value * 3
    spc_mov_dp_a SpcPort2
    spc_mov_dp_y SpcPort3
    spc_mov_a_dp SpcPort1
    spc_xcn_a
    spc_mov_dp_a SpcPort1
    spc_mov_dp_x SpcPort0         ; the echo comes last: the answer is complete before it
    spc_bra SpcWait
SpcProgramEnd:

RomHeader "VORLAN SPC BOOT"
RomVectors Reset
