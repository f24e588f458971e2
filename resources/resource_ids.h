// Ids of the program's resources, shared by vorlan.rc and the code: strings, commands,
// controls, dialogs and menus. Plain #defines, since the resource compiler reads this too.
#pragma once

// Menus and dialogs. A language DLL supplies its own under the same ids.
#define MenuMain 128
#define DialogLog 101
#define ControlLogEdit 1000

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
