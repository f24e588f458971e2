; A steady tone on the sound chip, for the sound stream's checks (tone_steady.sound): voice 0
; plays the looped sine at pitch $0A00, 1250 Hz, GAIN fixed at $7F, volume 64 on both sides,
; from 100 ms after the upload for ever. Its period, 25.6 frames at 32000 Hz, does not divide a
; 50 ms block of 1600 frames (62.5 periods), so a block that a host drops or plays twice
; shows as a jump of half a period in the phase.
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

SoundCheckStart Song

Voice0 = 0 * DspVoiceStride
Song:
    SongDryStart Directory
    ; The tone starts well after the first video frame, in which the host takes no sound.
    SongWrite DspKeyOff, 0, 10

    SongGainVoice Voice0, 64, 64, $0A00           ; 20000 samples a second, 16 a period: 1250 Hz
    SongWrite DspKeyOn, $01, 0                    ; never keyed off
    SongStop

    SineDirectory
SoundImageEnd:

RomHeader "VORLAN TONE STEADY"
RomVectors Reset
