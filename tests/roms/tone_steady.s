; A steady tone on the sound chip, for the sound stream's checks (tone_steady.sound): voice 0
; plays the looped sine at pitch $0A00, 1250 Hz, GAIN fixed at $7F, volume 64 on both sides,
; from 100 ms after the upload for ever. Its period, 25.6 frames at 32000 Hz, does not divide a
; 50 ms block of 1600 frames (62.5 periods), so a block that a host drops or plays twice
; shows as a jump of half a period in the phase.
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

UploadLog     = $0100 ; the ports seen during the upload (SpcUpload)
SoundProgress = $0110 ; port 0 as last read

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
    ; The tone starts well after the first video frame, in which the host takes no sound.
    SongWrite DspKeyOff, 0, 10

    SongWrite Voice0 + DspVolumeLeft, 64, 0
    SongWrite Voice0 + DspVolumeRight, 64, 0
    SongWrite Voice0 + DspPitchLow, $00, 0        ; pitch $0A00: 20000 samples a second,
    SongWrite Voice0 + DspPitchHigh, $0A, 0       ; 16 a period: 1250 Hz
    SongWrite Voice0 + DspSource, 0, 0
    SongWrite Voice0 + DspAdsr1, $00, 0           ; GAIN mode
    SongWrite Voice0 + DspGain, $7F, 0            ; fixed level $7F00
    SongWrite DspKeyOn, $01, 0                    ; never keyed off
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

RomHeader "VORLAN TONE STEADY"
RomVectors Reset
