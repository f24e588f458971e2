; A mode 7 game scene for the benchmark (vorlan-bench, ppu-bench's "mode7-fog"): the top quarter
; a mode 1 sky of two 4-bit layers, the rest a floor in perspective whose matrix and scroll HDMA
; rewrites on every line, with a distance fog of fixed-colour math whose colour HDMA rewrites
; on every line too; sixteen 16x16 sprites over it and three voices of music looping on the
; sound chip. All eight HDMA channels run: the matrix (0-3), the scrolls (4, 5), CGADSUB with
; COLDATA (6) and BGMODE (7). The NMI handler turns the floor a step every four frames by
; moving the matrix tables' start, scrolls the far layer of the sky and moves the sprites; the
; main loop only waits.
.include "vorlan.inc"
.include "ppu_rom.inc"
.include "spc700.inc"
.include "spc_upload.inc"
.include "sound.inc"

FrameCount = $0000 ; 16-bit
OamShadow  = $0200 ; 544 bytes, copied to OAM every frame
UploadLog  = $0500 ; the ports seen during the upload
SoundLoad  = $0200 ; where the sound image goes in the sound CPU's memory

SkyLines   = 56    ; the top quarter of 224 lines
FloorLines = 168
Turns      = 8     ; the matrix tables hold this many turned copies, one after the other
TurnBytes  = 3 + FloorLines * 3 + 1 ; one copy: the sky's entry, one entry per floor line, end

SkyTiles   = $4000 ; VRAM words: 4-bit characters of both sky layers
Bg1Map     = $5800 ; the near sky (clouds)
Bg2Map     = $5C00 ; the far sky (mountains)
SpriteBase = $6000

; The turns' angles in steps of 1/64 of a turn, as 8.8 cosines and sines.
Cos0 = 256
Cos1 = 255
Cos2 = 251
Cos3 = 245
Cos4 = 237
Cos5 = 226
Cos6 = 213
Cos7 = 198
Sin0 = 0
Sin1 = 25
Sin2 = 50
Sin3 = 74
Sin4 = 98
Sin5 = 121
Sin6 = 142
Sin7 = 162

.segment "CODE"
Reset:
    ResetPrologue                 ; A 8-bit, X/Y 16-bit
    SpcUpload SoundImage, SoundImageEnd - SoundImage, SoundLoad, UploadLog

    DmaToCgram Palette, 0, 512
    DmaToVramBytes Mode7Map, 0, 16384, 0     ; the map: low bytes of words 0-16383
    DmaToVramBytes Mode7Chars, 0, 4096, 1    ; characters 0-63: high bytes of words 0-4095
    DmaToVram SkyTileData, SkyTiles, 2048
    DmaToVram Bg1MapData, Bg1Map, 2048
    DmaToVram Bg2MapData, Bg2Map, 2048
    DmaToVram SpriteTiles, SpriteBase, 2048

    ; Sixteen 16x16 sprites over the floor.
    ldx #0
@sprites:
    rep #$20
    .a16
    txa
    asl a
    asl a
    tay
    sep #$20
    .a8
    txa
    asl a
    asl a
    asl a
    asl a
    sta OamShadow, y              ; x = 16n
    txa
    asl a
    asl a
    asl a
    clc
    adc #80
    sta OamShadow + 1, y          ; y = 80 + 8n
    txa
    and #$07
    asl a
    sta OamShadow + 2, y          ; characters 2(n & 7), the row of 16 below them too
    txa
    and #$07
    asl a
    ora #$30                      ; priority 3, palette n & 7
    sta OamShadow + 3, y
    inx
    cpx #16
    bne @sprites
    HideSpritesFrom OamShadow     ; the other sprites below the picture

    lda #$01                      ; the sky's mode until BGMODE's table switches
    sta BgMode
    stz Mode7Select
    WriteTwice Mode7CenterX, 128
    WriteTwice Mode7CenterY, 200
    lda #(Bg1Map >> 8) & $FC
    sta Bg1Tilemap
    lda #(Bg2Map >> 8) & $FC
    sta Bg2Tilemap
    lda #((SkyTiles >> 12) << 4) | (SkyTiles >> 12)
    sta Bg12Tiles
    lda #SpriteBase >> 13         ; 8 / 16 sprites
    sta ObjectSelect
    lda #$13                      ; BG1, BG2 (the sky's; mode 7 shows no BG2) and sprites
    sta MainScreenLayers
    stz ColorMathControl          ; math with the fixed colour, everywhere

    HdmaChannel 0, $02, <Mode7MatrixA, TableA
    HdmaChannel 1, $02, <Mode7MatrixB, TableB
    HdmaChannel 2, $02, <Mode7MatrixC, TableC
    HdmaChannel 3, $02, <Mode7MatrixD, TableD
    HdmaChannel 4, $02, <Bg1ScrollX, TableH
    HdmaChannel 5, $02, <Bg1ScrollY, TableV
    HdmaChannel 6, $03, <ColorMathLayers, TableFog ; CGADSUB twice, COLDATA twice
    HdmaChannel 7, $00, <BgMode, TableMode

    rep #$20
    .a16
    stz FrameCount
    sep #$20
    .a8
    lda #$0F
    sta ScreenDisplay
    lda #$FF
    sta HdmaEnable
    lda #$80
    sta InterruptEnable           ; NMI
@idle:
    wai
    bra @idle

Nmi:
    NmiEnter                      ; A 8-bit, X/Y 16-bit
    DmaToOam OamShadow

    ; The far sky drifts a pixel a frame.
    rep #$20
    .a16
    inc FrameCount
    lda FrameCount
    sep #$20
    .a8
    sta Bg2ScrollX
    xba
    sta Bg2ScrollX
    rep #$20
    .a16

    ; The turned copy of the matrix tables for this frame: a step every four frames.
    lda FrameCount
    lsr a
    lsr a
    and #Turns - 1
    asl a
    tax
    lda TurnStarts, x
    PointMatrixHdma TableA, TableB, TableC, TableD
    sep #$20
    .a8

    ; Even sprites one pixel right, odd ones one pixel left.
    ldx #0
@move:
    lda OamShadow, x
    inc a
    sta OamShadow, x
    lda OamShadow + 4, x
    dec a
    sta OamShadow + 4, x
    inx
    inx
    inx
    inx
    inx
    inx
    inx
    inx
    cpx #64
    bne @move
    NmiLeave

.segment "RODATA"
TurnStarts:
    .repeat Turns, i
        .word i * TurnBytes
    .endrepeat

Palette:
    .repeat 256, i
        .word ((i * 2371) ^ (i << 7) ^ (i >> 2)) & $7FFF
    .endrepeat

; 64 characters of 64 pixels, one byte each; colours 1-255.
Mode7Chars:
    .repeat 4096, i
        .byte (((i >> 6) * 23 + (i & 7) * 5 + ((i >> 3) & 7) * 3) & $FF) | 1
    .endrepeat

; The sky's characters: 64 of 4 bits, the clouds' (the even ones) with holes in them.
SkyTileData:
    .repeat 2048, i
        .if (i >> 5) & 1
            .byte ((i * 37) ^ (i >> 3)) & $FF
        .else
            .byte ((i * 37) ^ (i >> 3)) & $3C
        .endif
    .endrepeat
Bg1MapData:
    .repeat 1024, n
        .word (((n * 7) ^ (n >> 5)) & 62) | (((n >> 3) & 7) << 10)
    .endrepeat
Bg2MapData:
    .repeat 1024, n
        .word ((n * 3 + (n >> 5) * 5) & 63) | (((n >> 6) & 7) << 10)
    .endrepeat

SpriteTiles:
    .repeat 2048, i
        .byte ((i * 53) ^ (i >> 3)) & $FF
    .endrepeat

; One BGMODE write for the sky, another where the floor starts.
TableMode:
    .byte SkyLines, $01
    .byte 1, $07
    .byte 0

; Per floor line j (from 0, screen line SkyLines + j): the scale s = 256 * 48 / (j + 16) (8.8,
; far lines shrink the map), turned by turn / 64 of a turn: A = s cos, B = s sin, C = -s sin,
; D = s cos, each line its own one-line entry after one entry for the whole sky.
.macro MatrixTable which
    .repeat Turns, turn
        .byte SkyLines
        .word $0100
        .repeat FloorLines, j
            .byte 1
            .if which = 0 .or which = 3
                .word ((256 * 48 / (j + 16)) * .ident(.sprintf("Cos%d", turn)) / 256) & $FFFF
            .elseif which = 1
                .word ((256 * 48 / (j + 16)) * .ident(.sprintf("Sin%d", turn)) / 256) & $FFFF
            .else
                .word (-((256 * 48 / (j + 16)) * .ident(.sprintf("Sin%d", turn)) / 256)) & $FFFF
            .endif
        .endrepeat
        .byte 0
    .endrepeat
.endmacro

; The floor's matrices in the second bank, the map in the third.
.segment "BANK1"
TableA: MatrixTable 0
TableB: MatrixTable 1
TableC: MatrixTable 2
TableD: MatrixTable 3

.segment "RODATA"
; The sky's scroll, then the floor's: H centres the screen on the plane's centre, V makes the
; floor line j look 64 * 48 / (j + 16) map rows ahead (V - centre + line = -64 on every line).
TableH:
    .byte SkyLines
    .word 0
    .repeat FloorLines, j
        .byte 1
        .word (j & 3) & $1FFF
    .endrepeat
    .byte 0
TableV:
    .byte SkyLines
    .word 0
    .repeat FloorLines, j
        .byte 1
        .word (80 - j) & $1FFF
    .endrepeat
    .byte 0

; No math on the sky; on the floor colour math adds a bluish fog to BG1, strongest at the
; horizon: COLDATA blue and green f = 20 - j / 8 (0 on the last lines), red f / 2.
TableFog:
    .byte SkyLines, $00, $00, $E0, $E0
    .repeat FloorLines, j
        .byte 1, $01, $01, $C0 | (20 - j / 8), $20 | ((20 - j / 8) / 2)
    .endrepeat
    .byte 0

; Map entry (col, row): one of 64 characters. In the third bank.
.segment "BANK2"
Mode7Map:
    .repeat 128, row
        .repeat 128, col
            .byte ((col * 3 + row * 5 + (col ^ (row * 3)) / 8) & 63)
        .endrepeat
    .endrepeat

.segment "RODATA"
; Three voices of a looping tune on a sine sample.
SoundImage:
    SoundSequencer Song
Voice0 = 0 * DspVoiceStride
Voice1 = 1 * DspVoiceStride
Voice2 = 2 * DspVoiceStride
Song:
    SongDryStart Directory
    SongAdsrVoice Voice0, 40, 32, $FE, $50
    SongAdsrVoice Voice1, 24, 40, $F8, $70
    SongAdsrVoice Voice2, 32, 32, $FC, $30
Tune:
    SongWrite Voice0 + DspPitchHigh, $09, 0
    SongWrite Voice1 + DspPitchHigh, $05, 0
    SongWrite Voice2 + DspPitchHigh, $03, 0
    SongWrite DspKeyOn, $07, 15
    SongWrite Voice0 + DspPitchHigh, $0B, 0
    SongWrite DspKeyOn, $01, 15
    SongWrite Voice0 + DspPitchHigh, $0D, 0
    SongWrite Voice2 + DspPitchHigh, $04, 0
    SongWrite DspKeyOn, $05, 15
    SongWrite Voice0 + DspPitchHigh, $0B, 0
    SongWrite Voice1 + DspPitchHigh, $06, 0
    SongWrite DspKeyOn, $03, 15
    SongWrite DspKeyOff, $07, 4
    SongWrite DspKeyOff, $00, 0
    SongRepeat Song, Tune
    SineDirectory
SoundImageEnd:

RomHeader "VORLAN MODE 7 FOG"
RomVectors Reset, Nmi
