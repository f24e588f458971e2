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

; SoundProgress reads SongStopped once both notes have played.

SoundCheckStart Song

Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride
Song:
    SongDryStart Directory
    ; The host takes no sound in the first video frame (it has asked for none yet): the notes
    ; start well after it, so the whole of them reaches the WAV.
    SongWrite DspKeyOff, 0, 10

    SongGainVoice Voice0, 64, 32, $0800           ; 16000 samples a second, 16 a period: 1000 Hz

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

    SineDirectory
SoundImageEnd:

RomHeader "VORLAN SOUND TONE"
RomVectors Reset
