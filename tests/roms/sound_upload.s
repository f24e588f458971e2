; A sound program sent as a game's driver sends it, for the state tests
; (tests/core/state/state_continuation_test.cpp): the main CPU uploads a 3600-byte sample bank
; to $1000 and then the sequencer with its song to $0200 through the boot program's handshake,
; block after block, and starts the sequencer. The upload takes the first frames, so a state
; saved after any of them catches the boot program mid-block; the notes after it must sound
; the same from a loaded state as in one run.
;   voice 0: the bank's long sample (a sine whose level steps every block), pitch $0800, under
;   ADSR (attack rate 14, decay rate 5, sustain level 6), left 64, right 40, for 250 ms;
;   voice 1: a looped sine, pitch $0600, GAIN fixed at $7F, left 30, right 50, for 200 ms;
; then again from voice 0's note, for ever. Main volume 64 on both sides, echo off. The main
; CPU then copies port 0, the sequencer's progress, to WRAM (sound_upload.expect).
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

SoundProgress = $0110 ; port 0 as last read
SoundLoad     = $0200 ; where the sequencer and its song go
BankLoad      = $1000 ; where the sample bank goes
BankBlocks    = 400

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    SpcUploadBegin
    SpcUploadBlock SampleBank, SampleBankEnd - SampleBank, BankLoad
    SpcUploadBlock SoundImage, SoundImageEnd - SoundImage, SoundLoad
    SpcUploadJump SoundLoad
@watch:
    lda ApuPort0
    sta SoundProgress
    bra @watch

.segment "RODATA"
SoundImage:
    SoundSequencer Song

Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride
Song:
    SongDryStart Directory
    SongWrite DspKeyOff, 0, 0
    SongAdsrVoice Voice0, 64, 40, $DE, $C0        ; ADSR, decay rate 5, attack rate 14
    SongWrite Voice0 + DspPitchLow, $00, 0
    SongWrite Voice0 + DspPitchHigh, $08, 0
    SongGainVoice Voice1, 30, 50, $0600
    SongWrite Voice1 + DspSource, 1, 0
Notes:
    SongWrite DspKeyOn, $01, 25                   ; voice 0 for 250 ms
    SongWrite DspKeyOff, $01, 0
    SongWrite DspKeyOff, $00, 0
    SongWrite DspKeyOn, $02, 20                   ; voice 1 for 200 ms
    SongWrite DspKeyOff, $02, 0
    SongWrite DspKeyOff, $00, 0
    SongRepeat Song, Notes

    .assert SpcAt(*) <= SoundLoad + $100, error, "the program and song overrun the directory"
    .res SoundLoad + $100 - SpcAt(*), 0
Directory:
    .word BankLoad, BankLoad                      ; entry 0: the bank's sample, looped whole
    .word SpcAt(Sine), SpcAt(Sine)                ; entry 1: one sine period, looped
Sine:
    BrrBlock 12, BrrEnd | BrrLoop, 0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3
SoundImageEnd:

; One sine period a block, its level stepping over shifts 8 to 12; the last block loops back.
.macro SineBlock shift, flags
    BrrBlock shift, flags, 0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3
.endmacro
SampleBank:
.repeat BankBlocks - 1, i
    SineBlock 8 + (i .mod 5), 0
.endrepeat
    SineBlock 8 + ((BankBlocks - 1) .mod 5), BrrEnd | BrrLoop
SampleBankEnd:

RomHeader "VORLAN SOUND UPLOAD"
RomVectors Reset
