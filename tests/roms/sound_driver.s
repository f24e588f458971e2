; A sound program that writes the sound chip's registers all the time, as a game's music driver
; does, for the state tests (tests/core/state/state_continuation_test.cpp): a write lands every
; few hundred master clocks, so a frame's end finds writes on both sides of the sound clock,
; some of them dated just behind it. After its set-up the driver loops for ever:
;   each turn (about 43 sound-CPU cycles): voice 0's and voice 1's pitch low byte take the turn
;   count (voice 1's inverted), ENDX is cleared, and port 0 shows the count;
;   every 256 turns (about 11 ms): voices 2 and 3 are keyed off, or keyed on again.
; Voices 0 and 1 play the looped sine under GAIN, voices 2 and 3 under ADSR (attack rate 15,
; decay rate 2, sustain level 4); main volume 64 on both sides, echo off. The main CPU copies
; port 0 to WRAM for ever.
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

SoundProgress = $0110 ; port 0 as last read
SoundLoad     = $0200 ; where the driver goes in the sound CPU's memory

; The driver's counters in the sound CPU's direct page.
Turns = $10
Phase = $11

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    SpcUpload SoundImage, SoundImageEnd - SoundImage, SoundLoad
@watch:
    lda ApuPort0
    sta SoundProgress
    bra @watch

; mov $F2,#reg / mov $F3,#value: one register write of the sound chip.
.macro DspWrite reg, value
    spc_mov_dp_imm SpcDspAddress, reg
    spc_mov_dp_imm SpcDspData, value
.endmacro
; mov $F2,#reg / mov $F3,a
.macro DspWriteA reg
    spc_mov_dp_imm SpcDspAddress, reg
    spc_mov_dp_a SpcDspData
.endmacro
DspEndX = $7C ; ENDX: any write clears it

.macro DriverVoice voice, left, right, pitch_high, adsr1, adsr2, gain
    DspWrite (voice) + DspVolumeLeft, left
    DspWrite (voice) + DspVolumeRight, right
    DspWrite (voice) + DspPitchLow, $00
    DspWrite (voice) + DspPitchHigh, pitch_high
    DspWrite (voice) + DspSource, 0
    DspWrite (voice) + DspAdsr2, adsr2
    DspWrite (voice) + DspAdsr1, adsr1
    DspWrite (voice) + DspGain, gain
.endmacro

.segment "RODATA"
SoundImage:
    spc_mov_dp_imm SpcControl, $00 ; boot area off, timers off
    spc_mov_dp_imm Turns, 0
    spc_mov_dp_imm Phase, 0
    DspWrite DspDirectory, >SpcAt(Directory)
    DspWrite DspFlags, $20        ; sound on, echo writes off
    DspWrite DspMainLeft, 64
    DspWrite DspMainRight, 64
    DspWrite DspEchoLeft, 0
    DspWrite DspEchoRight, 0
    DspWrite DspEchoOn, 0
    DspWrite DspNoiseOn, 0
    DspWrite DspPitchMod, 0
    DspWrite DspKeyOff, 0
    DriverVoice 0 * DspVoiceStride, 40, 24, $08, $00, $00, $60
    DriverVoice 1 * DspVoiceStride, 24, 40, $0C, $00, $00, $50
    DriverVoice 2 * DspVoiceStride, 32, 32, $05, $AF, $94, $00
    DriverVoice 3 * DspVoiceStride, 20, 30, $13, $AF, $94, $00
    DspWrite DspKeyOn, $0F
Turn:
    spc_inc_dp Turns
    spc_mov_a_dp Turns
    DspWriteA 0 * DspVoiceStride + DspPitchLow
    spc_eor_a_imm $FF
    DspWriteA 1 * DspVoiceStride + DspPitchLow
    DspWrite DspEndX, 0
    spc_mov_a_dp Turns
    spc_mov_dp_a SpcPort0
    spc_bne Turn
    ; Every 256 turns the two ADSR voices go off, then on again.
    spc_inc_dp Phase
    spc_mov_a_dp Phase
    spc_and_a_imm 1
    spc_beq KeyOn
    DspWrite DspKeyOff, $0C
    spc_bra Turn
KeyOn:
    DspWrite DspKeyOff, $00
    DspWrite DspKeyOn, $0C
    spc_bra Turn

    ; The sample directory on the second page after the driver, with one entry: one period of
    ; a sine in 16 samples, looped for ever.
    .assert SpcAt(*) <= SoundLoad + $200, error, "the driver overruns the directory"
    .res SoundLoad + $200 - SpcAt(*), 0
Directory:
    .word SpcAt(Sine), SpcAt(Sine)
Sine:
    BrrBlock 12, BrrEnd | BrrLoop, 0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3
SoundImageEnd:

RomHeader "VORLAN SOUND DRIVER"
RomVectors Reset
