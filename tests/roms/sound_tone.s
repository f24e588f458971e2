; Two notes on the sound chip, for the sound checks (sound_tone.sound, sound_tone.resume): the
; main CPU uploads a sound program, a one-block looped sine sample and a table of register
; writes, and the sound CPU plays them with its timer:
;   voice 0: 1000 Hz (pitch $0800), GAIN fixed at $7F, left volume 64, right 32, for 300 ms;
;   key off, 200 ms of silence;
;   voice 1: 500 Hz (pitch $0400), ADSR: attack 15, decay 7, sustain level 3, sustain rate 0,
;   volume 48 on both sides, for 300 ms; key off.
; Main volume 64 on both sides, echo off. The main CPU then copies port 0, the sound program's
; progress, to WRAM (sound_tone.expect).
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

UploadLog     = $0100 ; the ports seen during the upload (SpcUpload)
SoundProgress = $0110 ; port 0 as last read: SongStopped once both notes have played

SoundLoad     = $0200 ; where the sound image goes in the sound CPU's memory

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    SpcUpload SoundImage, SoundImageEnd - SoundImage, SoundLoad, UploadLog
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
    SongWrite DspDirectory, >SpcAt(Directory), 0
    SongWrite DspFlags, $20, 0                    ; sound on, echo writes off, no reset
    SongWrite DspMainLeft, 64, 0
    SongWrite DspMainRight, 64, 0
    SongWrite DspEchoLeft, 0, 0
    SongWrite DspEchoRight, 0, 0
    SongWrite DspEchoOn, 0, 0
    SongWrite DspNoiseOn, 0, 0
    SongWrite DspPitchMod, 0, 0
    ; The host takes no sound in the first video frame (it has asked for none yet): the notes
    ; start well after it, so the whole of them reaches the WAV.
    SongWrite DspKeyOff, 0, 10

    SongWrite Voice0 + DspVolumeLeft, 64, 0
    SongWrite Voice0 + DspVolumeRight, 32, 0
    SongWrite Voice0 + DspPitchLow, $00, 0        ; pitch $0800: 16000 samples a second,
    SongWrite Voice0 + DspPitchHigh, $08, 0       ; 16 a period: 1000 Hz
    SongWrite Voice0 + DspSource, 0, 0
    SongWrite Voice0 + DspAdsr1, $00, 0           ; GAIN mode
    SongWrite Voice0 + DspGain, $7F, 0            ; fixed level $7F00

    SongWrite Voice1 + DspVolumeLeft, 48, 0
    SongWrite Voice1 + DspVolumeRight, 48, 0
    SongWrite Voice1 + DspPitchLow, $00, 0        ; pitch $0400: 500 Hz
    SongWrite Voice1 + DspPitchHigh, $04, 0
    SongWrite Voice1 + DspSource, 0, 0
    SongWrite Voice1 + DspAdsr2, $60, 0           ; sustain level 3 (half), sustain rate 0
    SongWrite Voice1 + DspAdsr1, $FF, 0           ; ADSR, decay rate 7, attack rate 15

    SongWrite DspKeyOn, $01, 30                   ; voice 0 for 300 ms
    SongWrite DspKeyOff, $01, 20                  ; then 200 ms of release and silence
    SongWrite DspKeyOff, $00, 0
    SongWrite DspKeyOn, $02, 30                   ; voice 1 for 300 ms
    SongWrite DspKeyOff, $02, 0
    SongStop

    ; The sample directory starts a page of its own.
    .assert SpcAt(*) <= SoundLoad + $100, error, "the program and song overrun the directory"
    .res SoundLoad + $100 - SpcAt(*), 0
Directory:
    .assert <SpcAt(Directory) = 0, error, "the directory starts a page"
    .word SpcAt(Sine), SpcAt(Sine)                ; entry 0: start and loop
Sine:
    ; One period of a sine in 16 samples, peak 7 << 12 = 28672; looped for ever.
    BrrBlock 12, BrrEnd | BrrLoop, 0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3
SoundImageEnd:

RomHeader "VORLAN SOUND TONE"
RomVectors Reset
