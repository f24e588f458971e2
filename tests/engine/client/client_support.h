/* What the C clients of the engine share: their own tables of stdcall function pointers for
   IEngine, IEngineMemory and IStageHost (none of the program's headers), the stack-measuring
   call helper and a text report of the checks. */
#ifndef VORLAN_CLIENT_SUPPORT_H
#define VORLAN_CLIENT_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Drives COM-style interfaces from plain C and writes the outcome as text. A check goes through
   Call, which puts the face in front of the arguments, has the probe make the call and compares
   both the stack movement and the result; Expect covers conditions that are not calls. Both count
   failures in the same Report and append through Note, so the caller must set up that Report
   first. */
#define CLIENT_CALL __attribute__((stdcall))

typedef int32_t Result;
enum { ResultOk = 0, ResultFalse = 1 };
/* The cast makes this negative, so it compares equal to a failing int32_t result. */
#define ResultFail ((Result)0x80004005u)

typedef struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} Guid;

typedef struct EngineFace EngineFace;
/* A call goes by a slot's position, not its name, so the order and the parameter lists here must
   match the engine's table exactly. Under stdcall the callee pops its arguments, so a wrong
   parameter count leaves the stack moved. */
typedef struct EngineTable {
    Result(CLIENT_CALL* QueryInterface)(EngineFace*, const Guid*, void**);
    uint32_t(CLIENT_CALL* AddRef)(EngineFace*);
    uint32_t(CLIENT_CALL* Release)(EngineFace*);
    Result(CLIENT_CALL* LoadRom)(EngineFace*, const uint16_t*);
    Result(CLIENT_CALL* Reset)(EngineFace*, int32_t);
    Result(CLIENT_CALL* Resume)(EngineFace*);
    Result(CLIENT_CALL* Pause)(EngineFace*);
    Result(CLIENT_CALL* ReleaseRom)(EngineFace*);
    Result(CLIENT_CALL* IsRunning)(EngineFace*);
    Result(CLIENT_CALL* IsRomLoaded)(EngineFace*);
    Result(CLIENT_CALL* SaveState)(EngineFace*, int32_t);
    Result(CLIENT_CALL* RestoreState)(EngineFace*, int32_t, int32_t);
    Result(CLIENT_CALL* DumpSpc)(EngineFace*);
    Result(CLIENT_CALL* GetRomName)(EngineFace*, uint16_t*, uint32_t);
    Result(CLIENT_CALL* GetBatteryFilePath)(EngineFace*, uint16_t*, uint32_t, int32_t);
    Result(CLIENT_CALL* ShowText)(EngineFace*, const uint16_t*);
    Result(CLIENT_CALL* SaveSram)(EngineFace*);
    Result(CLIENT_CALL* Initialize)(EngineFace*, const void*);
    Result(CLIENT_CALL* IsInitialized)(EngineFace*);
    Result(CLIENT_CALL* SetEventSink)(EngineFace*, void*);
    Result(CLIENT_CALL* SetActive)(EngineFace*, int32_t);
    Result(CLIENT_CALL* UpdateWindow)(EngineFace*);
    Result(CLIENT_CALL* TransferSettings)(EngineFace*, void*, int32_t);
    Result(CLIENT_CALL* GetPressedKeys)(EngineFace*, uint32_t*, int32_t*, uint32_t);
    Result(CLIENT_CALL* GetPressedKey)(EngineFace*, uint32_t*);
    Result(CLIENT_CALL* TestKeyKind)(EngineFace*, uint32_t, uint32_t);
    Result(CLIENT_CALL* GetKeyName)(EngineFace*, uint16_t*, uint32_t, uint32_t, int32_t);
    Result(CLIENT_CALL* GetDisplayModes)(EngineFace*, void*, uint32_t*);
    Result(CLIENT_CALL* SwitchScreen)(EngineFace*, int32_t);
    Result(CLIENT_CALL* Repaint)(EngineFace*);
    Result(CLIENT_CALL* NotifyMachine)(EngineFace*);
} EngineTable;
/* The object is seen only through its first word, the pointer to its table. */
struct EngineFace {
    const EngineTable* table;
};

typedef struct MemoryFace MemoryFace;
typedef struct MemoryTable {
    Result(CLIENT_CALL* QueryInterface)(MemoryFace*, const Guid*, void**);
    uint32_t(CLIENT_CALL* AddRef)(MemoryFace*);
    uint32_t(CLIENT_CALL* Release)(MemoryFace*);
    Result(CLIENT_CALL* ReadByte)(MemoryFace*, uint8_t*, uint32_t);
    Result(CLIENT_CALL* ReadBlock)(MemoryFace*, uint8_t*, uint32_t, uint32_t);
    Result(CLIENT_CALL* WriteByte)(MemoryFace*, uint32_t, uint32_t);
} MemoryTable;
struct MemoryFace {
    const MemoryTable* table;
};

typedef struct StageHostFace StageHostFace;
typedef struct StageHostTable {
    Result(CLIENT_CALL* QueryInterface)(StageHostFace*, const Guid*, void**);
    uint32_t(CLIENT_CALL* AddRef)(StageHostFace*);
    uint32_t(CLIENT_CALL* Release)(StageHostFace*);
    Result(CLIENT_CALL* SetVideoStage)(StageHostFace*, void*, int32_t);
    Result(CLIENT_CALL* SetInputStage)(StageHostFace*, void*, int32_t);
} StageHostTable;
struct StageHostFace {
    const StageHostTable* table;
};

extern const Guid MemoryIid; /* defined in engine_client.c */
extern const Guid StageHostIid;

int32_t vorlan_call_measured(void* function, int32_t count, const uint32_t* args, int32_t* result);

/* The caller owns text; size is its whole capacity and used leaves out the terminating zero. */
typedef struct Report {
    char* text;
    int size;
    int used;
    int failures;
} Report;

/* Adds the whole line or nothing, so a full buffer loses text but never a count in failures. With
   size 16 and used 10, four characters fit (15 < 16) and five do not. */
static inline void Note(Report* report, const char* line) {
    int length = (int)strlen(line);
    if (report->used + length + 1 < report->size) {
        memcpy(report->text + report->used, line, (size_t)length);
        report->used += length;
        report->text[report->used] = '\0';
    }
}

/* Calls slot through the probe with the face first, then checks the stack and the result. */
static inline Result Call(Report* report, const char* name, void* face, void* slot, int32_t count,
                          const uint32_t* args, Result expected) {
    /* Room for the face and seven arguments, so count must be from 0 to 7. */
    uint32_t all[8];
    int32_t result = 0;
    int32_t moved;
    char line[160];
    all[0] = (uint32_t)(uintptr_t)face;
    memcpy(all + 1, args, (size_t)count * sizeof(uint32_t));
    /* The face counts as an argument: a LoadRom call has count 1 and passes two words. */
    moved = vorlan_call_measured(slot, count + 1, all, &result);
    /* A wrong stack and a wrong result in the same call count as one failure. */
    if (moved != 0 || result != expected) {
        ++report->failures;
        snprintf(line, sizeof line, "FAIL %s: stack moved %d, result 0x%08x, expected 0x%08x\n",
                 name, (int)moved, (unsigned)result, (unsigned)expected);
    } else {
        snprintf(line, sizeof line, "ok   %s: 0x%08x\n", name, (unsigned)result);
    }
    Note(report, line);
    /* The actual result, even after a mismatch, so the caller can act on it. */
    return result;
}

/* Silent when the condition holds, unlike Call, which also reports successes. */
static inline void Expect(Report* report, int condition, const char* what) {
    if (!condition) {
        ++report->failures;
        Note(report, "FAIL ");
        Note(report, what);
        Note(report, "\n");
    }
}

/* Turns a pointer into one argument word, which keeps the whole address only where pointers are 32
   bits wide. */
#define P(x) ((uint32_t)(uintptr_t)(x))

#endif
