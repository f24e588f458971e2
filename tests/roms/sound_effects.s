; Echo and noise on the sound chip, for the sound checks (sound_effects.sound). The main CPU
; uploads the same kind of sound program as sound_tone.s, and the sound CPU plays:
;   voice 0, echo on: 1000 Hz (pitch $0800), GAIN fixed at $7F, volume 64 on both sides, for
;   30 ms, then key off. The echo: delay 4 (64 ms), feedback 80, a one-tap filter (C0 64, the
;   other seven 0, so the filter runs rather than being passed by), echo volume 64 left and
;   32 right. The delayed copies die out within 600 ms;
;   voice 1, echo off, 730 ms after voice 0's key-on: noise at rate index 28 (8000 steps a
;   second), GAIN fixed at $7F, volume 32 on both sides, for 300 ms; key off.
; Main volume 64 on both sides. The main CPU then copies port 0 to WRAM, as sound_tone.s does.
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

; SoundProgress reads SongStopped once both voices have played.
; The echo buffer: 4 steps of 2 KB from $8000, clear of the image (which ends below $0400).
EchoPage      = $80
EchoSteps     = 4

SoundCheckStart Song

Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride
Song:
    SongWrite DspDirectory, >SpcAt(Directory), 0
    SongWrite DspEchoStart, EchoPage, 0
    SongWrite DspEchoDelay, EchoSteps, 0
    SongWrite DspFlags, 28, 0                     ; sound on, echo writes on, noise rate 28
    SongWrite DspMainLeft, 64, 0
    SongWrite DspMainRight, 64, 0
    SongWrite DspEchoLeft, 64, 0
    SongWrite DspEchoRight, 32, 0
    SongWrite DspEchoFeedback, 80, 0
    SongWrite 0 * DspFirStride + DspFir0, 64, 0
    SongWrite 1 * DspFirStride + DspFir0, 0, 0
    SongWrite 2 * DspFirStride + DspFir0, 0, 0
    SongWrite 3 * DspFirStride + DspFir0, 0, 0
    SongWrite 4 * DspFirStride + DspFir0, 0, 0
    SongWrite 5 * DspFirStride + DspFir0, 0, 0
    SongWrite 6 * DspFirStride + DspFir0, 0, 0
    SongWrite 7 * DspFirStride + DspFir0, 0, 0
    SongWrite DspEchoOn, $01, 0                   ; voice 0 only
    SongWrite DspNoiseOn, $02, 0                  ; voice 1 only
    SongWrite DspPitchMod, 0, 0
    ; The host takes no sound in the first video frame: start well after it.
    SongWrite DspKeyOff, 0, 10

    SongGainVoice Voice0, 64, 64, $0800           ; 1000 Hz
    ; A noise voice plays its sample unheard: the looped sine keeps it from ending.
    SongGainVoice Voice1, 32, 32, $1000

    SongWrite DspKeyOn, $01, 3                    ; voice 0 for 30 ms
    SongWrite DspKeyOff, $01, 70                  ; then its echoes
    SongWrite DspKeyOff, $00, 0
    SongWrite DspKeyOn, $02, 30                   ; the noise for 300 ms
    SongWrite DspKeyOff, $02, 0
    SongStop

    SineDirectory
SoundImageEnd:
    .assert SpcAt(SoundImageEnd) <= EchoPage * $100, error, "the echo buffer overlaps the image"

RomHeader "VORLAN SOUND EFFECTS"
RomVectors Reset
