// Ids of the program's resources, shared by vorlan.rc and the code: strings, commands,
// controls, dialogs and menus. Plain #defines, since the resource compiler reads this too.
#pragma once

// Menus and dialogs. A language DLL supplies its own under the same ids.
#define MenuMain 128
#define DialogLog 101
#define ControlLogEdit 1000
// The about box and the screen-capture dialog.
#define DialogAbout 100
#define ControlAboutVersion 1002
#define ControlAboutRights 1003
#define ControlAboutDate 1004
#define ControlAboutCredit1 1080
#define ControlAboutCredit2 1081
#define ControlAboutIcon 1082
#define ControlAboutCredit3 1084
#define DialogCapture 245
#define ControlCaptureSave 1074
#define ControlCaptureTake 1075
#define ControlCapturePreview 1076

// Strings. The table is vorlan.rc's; each text is the program's own (Japanese) one.
#define StringTitle 128        // "VORLAN - %s"
#define StringLanguageName 129 // a language DLL's name in the language menu
#define StringSettings 130
#define StringScreenCapture 139
#define StringRomNotLoaded 135
#define StringUntitled 138
#define StringArchiverMissing 153
#define StringArchiveWithoutRom 154
#define StringConfirmExit 157
#define StringConfirm 161
#define StringNoExtensionTool 164
#define StringFastForward 204
#define StringFastForward2 205
#define StringAutoFireA 207
#define StringAutoFireB 208
#define StringAutoFireX 209
#define StringAutoFireY 210
#define StringAutoFireL 211
#define StringAutoFireR 212
#define StringOpenFailed 213
#define StringStateSaved 232
#define StringStateRestored 233
#define StringStateRestoreFailed 234
#define StringSlotSelected 235
#define StringMemoryViewer1 243 // 243 to 246: viewers 1 to 4
#define StringSlotRangeSelected 247
#define StringNoStateHistory 258
#define StringSpcSaved 266
#define StringMouseOn 267
#define StringMouseOff 268
#define StringMultitapOn 269
#define StringMultitapOff 270
#define StringCreateFolder 271
#define StringConfirmReplace 273 // the capture's save: "%s" exists, replace it?

// Commands: menu items and shortcuts share one id space (WM_COMMAND 40001 to 40181).
#define CommandLoadRom 40001
#define CommandResetSoft 40002
#define CommandRelease 40003
#define CommandExit 40004
#define CommandSwitchScreen 40006
#define CommandShowLog 40009
#define CommandSetting 40010
#define CommandDumpSpc 40011
#define CommandLanguageOwn 40015   // the program's own resources
#define CommandLanguageFirst 40016 // 40016 to 40025: the listed language DLLs
#define CommandLanguageLast 40025
#define CommandSaveSlot0 40043       // 40043 to 40052
#define CommandRestoreSlot0 40053    // 40053 to 40062
#define CommandChangeSaveSlot0 40073 // 40073 to 40082
#define CommandSaveCurrentSlot 40083
#define CommandRestoreCurrentSlot 40084
#define CommandResetHard 40085
#define CommandIncrementSlot 40087
#define CommandDecrementSlot 40088
#define CommandMouseSwitch 40091
#define CommandPause 40093
#define CommandMultitapSwitch 40094
#define CommandScreenCapture 40095
#define CommandSoundSwitch 40096
#define CommandToolFirst 40097 // 40097 to 40106: extension tools 0 to 9
#define CommandSwitchMenu 40110
#define CommandMemoryViewer1 40111    // 40111 to 40114
#define CommandChangeSlotRange0 40115 // 40115 to 40124
#define CommandWindowSize1 40012      // 40012 to 40014: x1 to x3
#define CommandWindowSize2 40013
#define CommandWindowSize3 40014
#define CommandAbout 40030
#define CommandJoypadSwitch 40090
#define CommandRestoreHistory0 40127 // 40127 to 40136
#define CommandRecentFirst 40140     // 40140 to 40180
#define CommandRecentLast 40180
#define CommandTopMost 40181
#define CommandFirst 40001
#define CommandLast 40181

// The memory viewers: the address box's label (followed by ":") and the box.
#define StringMemoryViewerAddress 242
#define ControlMemoryViewerAddress 1001

// The settings sheet (resources/settings_dialogs.rc): its pages' dialogs, the directory page's
// panel and the key-capture dialog, their controls, and the page and heading icons.
#define DialogOptions 218
#define DialogDirectoryPanel 219
#define DialogDirectory 220
#define DialogController 221
#define DialogSpeed 222
#define DialogSound 223
#define DialogShortcut 225
#define DialogScreen 226
#define DialogKeyCapture 228
#define DialogBsx 229

#define IconHeadingBackground 230
#define IconHeadingUserInterface 235
#define IconHeadingStartExit 236
#define IconHeadingStateSave 237
#define IconPageDirectory 238
#define IconPageShortcut 240
#define IconPageScreen 241
#define IconPageOptions 242
#define IconPageBsx 243
#define IconPageSound 244 // also the heading of the sound options
#define IconPageSpeed 224
#define IconPageController 249 // also the heading of the input options

#define ControlOptionsTree 1005

#define ControlDirCommonFolder 1007    // "in the folder given": radio position 1
#define ControlDirCommonBesideRom 1008 // radio position 0, the group's first
#define ControlDirCommonBrowse 1009
#define ControlDirCommonPath 1010
#define ControlDirSramBesideRom 1011
#define ControlDirSramFolder 1012
#define ControlDirSramPath 1013
#define ControlDirSramBrowse 1014
#define ControlDirStateBesideRom 1019
#define ControlDirStateFolder 1020
#define ControlDirStatePath 1021
#define ControlDirStateBrowse 1022
#define ControlDirSpcBesideRom 1023
#define ControlDirSpcFolder 1024
#define ControlDirSpcPath 1025
#define ControlDirSpcBrowse 1026
#define ControlDirPerType 1027

#define ControlControllerFunctionList 1038
#define ControlControllerPlayer 1039
#define ControlControllerClear 1067
#define ControlButtonA 1100
#define ControlButtonB 1101
#define ControlButtonX 1102
#define ControlButtonY 1103
#define ControlButtonL 1104
#define ControlButtonR 1105
#define ControlButtonStart 1106
#define ControlButtonSelect 1107
#define ControlButtonUp 1108
#define ControlButtonDown 1109
#define ControlButtonLeft 1110
#define ControlButtonRight 1111

#define ControlSpeedNormalSkip 1011
#define ControlSpeedNormalFps 1012
#define ControlSpeedNormalAuto 1013
#define ControlSpeedFastSkip 1015
#define ControlSpeedFastFps 1016
#define ControlSpeedFastAuto 1017
#define ControlSpeedFast2Fps 1018
#define ControlSpeedFast2Skip 1019
#define ControlSpeedFast2Auto 1020
#define ControlSpeedNormalLimit 1037
#define ControlSpeedFastLimit 1038
#define ControlSpeedFast2Limit 1039

#define ControlSoundRate 1029
#define ControlSoundLinear 1030 // the interpolation radios, in this order
#define ControlSoundSinc 1031
#define ControlSoundGaussian 1032
#define ControlSoundBuffer 1033
#define ControlSoundTempo 1035
#define ControlSoundOutput 1062
#define ControlSoundVolume 1077
#define ControlSoundVolumeText 1078

#define ControlShortcutList 1038

#define ControlScreenMode 1040
#define ControlScreenWaitVblank 1041
#define ControlScreenStretch 1044 // the placement radios: "screen_mode" 0, 1, 2
#define ControlScreenCentre 1045
#define ControlScreenKeepAspect 1046
#define ControlScreenFilter 1047
#define ControlScreenFixAspect 1056
#define ControlScreenShowFps 1057
#define ControlScreenShowText 1058
#define ControlScreenSleep 1068
#define ControlScreenConfigure 1071
#define ControlScreenInfo 1072

#define ControlCaptureCurrent 1048
#define ControlCaptureAssign 1051
#define ControlCaptureDelete 1052
#define ControlCaptureNew 1053
#define ControlCaptureToggle 1061

#define ControlBsxRomFile 1059
#define ControlBsxUseRom 1060
#define ControlBsxBrowse 1062
#define ControlBsxBootFromRom 1064
#define ControlBsxSaveSeparately 1068
#define ControlBsxDate 1081
#define ControlBsxTime 1082
