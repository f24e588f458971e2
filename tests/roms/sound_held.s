; Notes held across many frames with every part of the sound chip busy, for the state tests
; (tests/core/state/state_continuation_test.cpp): a state taken after any of the first frames
; or after frame 60 catches voices mid-sample, envelopes in each phase, the noise clock, pitch
; modulation and an echo line with its filter history, and must go on sounding the same.
;   voice 0, echo on, from 20 ms: 1000 Hz (pitch $0800) under ADSR, attack rate 10 (40 ms),
;   decay rate 4 to sustain level 5, sustain rate 10: held, decaying slowly, for ever;
;   voice 1, echo on, with voice 0: pitch $0C00 modulated by voice 0, GAIN bent increase rate
;   12, held;
;   voice 2, echo off, from 50 ms: noise at rate index 20 under ADSR (fastest attack, sustain
;   level 7, sustain rate 5), volume 20, held;
;   voice 3, echo on, from 200 ms: pitch $1234 under GAIN linear increase rate 8, held; keyed
;   off at 900 ms, its release and echo dying out before the save after frame 60.
; The echo: delay 2 (32 ms), feedback 60, an eight-tap filter, echo volume 40 left and -30 right.
; Main volume 64 on both sides. The main CPU copies port 0 to WRAM, as sound_tone.s does.
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

; The echo buffer: 2 steps of 2 KB from $8000, clear of the image.
EchoPage      = $80
EchoSteps     = 2

SoundCheckStart Song

Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride
Voice2 = 2 * DspVoiceStride
Voice3 = 3 * DspVoiceStride
Song:
    SongWrite DspDirectory, >SpcAt(Directory), 0
    SongWrite DspEchoStart, EchoPage, 0
    SongWrite DspEchoDelay, EchoSteps, 0
    SongWrite DspFlags, 20, 0                     ; sound on, echo writes on, noise rate 20
    SongWrite DspMainLeft, 64, 0
    SongWrite DspMainRight, 64, 0
    SongWrite DspEchoLeft, 40, 0
    SongWrite DspEchoRight, <-30, 0
    SongWrite DspEchoFeedback, 60, 0
    SongWrite 0 * DspFirStride + DspFir0, 80, 0
    SongWrite 1 * DspFirStride + DspFir0, <-20, 0
    SongWrite 2 * DspFirStride + DspFir0, 30, 0
    SongWrite 3 * DspFirStride + DspFir0, 10, 0
    SongWrite 4 * DspFirStride + DspFir0, <-5, 0
    SongWrite 5 * DspFirStride + DspFir0, 0, 0
    SongWrite 6 * DspFirStride + DspFir0, 12, 0
    SongWrite 7 * DspFirStride + DspFir0, 3, 0
    SongWrite DspEchoOn, $0B, 0                   ; voices 0, 1 and 3
    SongWrite DspNoiseOn, $04, 0                  ; voice 2
    SongWrite DspPitchMod, $02, 0                 ; voice 1 follows voice 0
    SongWrite DspKeyOff, 0, 0

    SongAdsrVoice Voice0, 64, 48, $CA, $AA
    SongWrite Voice0 + DspPitchLow, $00, 0
    SongWrite Voice0 + DspPitchHigh, $08, 0
    SongWrite Voice1 + DspVolumeLeft, 40, 0
    SongWrite Voice1 + DspVolumeRight, 56, 0
    SongWrite Voice1 + DspPitchLow, $00, 0
    SongWrite Voice1 + DspPitchHigh, $0C, 0
    SongWrite Voice1 + DspSource, 0, 0
    SongWrite Voice1 + DspAdsr1, $00, 0           ; GAIN mode
    SongWrite Voice1 + DspGain, $EC, 0            ; bent increase, rate 12
    SongAdsrVoice Voice2, 20, 20, $8F, $E5
    SongWrite Voice3 + DspVolumeLeft, 30, 0
    SongWrite Voice3 + DspVolumeRight, <-30, 0
    SongWrite Voice3 + DspPitchLow, $34, 0
    SongWrite Voice3 + DspPitchHigh, $12, 0
    SongWrite Voice3 + DspSource, 0, 0
    SongWrite Voice3 + DspAdsr1, $00, 0
    SongWrite Voice3 + DspGain, $C8, 2            ; linear increase, rate 8

    SongWrite DspKeyOn, $03, 3                    ; voices 0 and 1 at 20 ms
    SongWrite DspKeyOn, $04, 15                   ; the noise at 50 ms
    SongWrite DspKeyOn, $08, 70                   ; voice 3 at 200 ms
    SongWrite DspKeyOff, $08, 0                   ; and off at 900 ms
    SongStop

    SineDirectory
SoundImageEnd:
    .assert SpcAt(SoundImageEnd) <= EchoPage * $100, error, "the echo buffer overlaps the image"

RomHeader "VORLAN SOUND HELD"
RomVectors Reset
