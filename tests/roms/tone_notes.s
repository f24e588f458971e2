; Short notes over a stepped tone, for the sound stream's note checks (tone_notes.sound, and
; through the renderer host tone_notes_road.sound). The left channel holds only the notes, the
; right only a tone whose level the sound CPU switches every 10 ms: where a recording drops
; out, or the host puts in or leaves out time the sound CPU did not run, the right tone breaks
; or a step comes early or late, which tells the check which notes it cannot judge. From
; 100 ms after the upload:
;   voice 1, right only: the looped sine at pitch $0840, 1031.25 Hz, for ever, its volume 64
;   and 32 in turn for 10 ms each. The period, 31.03 frames at 32000 Hz, divides neither a
;   50 ms block (51.56 periods) nor the host's looping buffer of eight of them (412.5), so a
;   block lost, played twice or replayed from the buffer's last round moves its phase;
;   voice 0, left only: 1000 Hz (pitch $0800) keyed on for 30 ms every 130 ms, for ever. A
;   host that applied the writes at its hand-overs of 50 ms blocks would stretch a note to a
;   block, lose one keyed off in the block it was keyed on, and move the steps and the spacing.
; Both voices in GAIN mode at the fixed level $7F; main volume 64 on both sides.
.include "vorlan.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

SoundCheckStart Song

Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride

; One note on voice 0 and 13 steps of voice 1's right volume, FIRST and SECOND in turn.
.macro NotePeriod first, second
    SongWrite DspKeyOn, $01, 0                    ; a note for 30 ms
    SongWrite Voice1 + DspVolumeRight, first, 1
    SongWrite Voice1 + DspVolumeRight, second, 1
    SongWrite Voice1 + DspVolumeRight, first, 1
    SongWrite DspKeyOff, $01, 0                   ; its release (8 ms) ends within 10 ms
    SongWrite Voice1 + DspVolumeRight, second, 1
    SongWrite DspKeyOff, $00, 0                   ; so the next key-on is heard
    .repeat 4
    SongWrite Voice1 + DspVolumeRight, first, 1
    SongWrite Voice1 + DspVolumeRight, second, 1
    .endrepeat
    SongWrite Voice1 + DspVolumeRight, first, 1
.endmacro
Song:
    SongDryStart Directory
    ; The sound starts well after the first video frame, in which the host takes no sound.
    SongWrite DspKeyOff, 0, 10

    SongGainVoice Voice0, 64, 0, $0800            ; 1000 Hz on the left
    SongGainVoice Voice1, 0, 64, $0840            ; 1031.25 Hz on the right
    SongWrite DspKeyOn, $02, 10                   ; the stepped tone, never keyed off
Notes:
    ; 13 ticks a note: the steps' levels change places from one note to the next.
    NotePeriod 32, 64
    NotePeriod 64, 32
    SongRepeat Song, Notes

    SineDirectory
SoundImageEnd:

RomHeader "VORLAN TONE NOTES"
RomVectors Reset
