/* An extension-tool-style client of the engine's game files, in C with its own stdcall tables
   (none of the program's headers): with an event sink of its own that answers the engine's
   texts, it loads a ROM, saves state slots 3 and 42, restores slot 3 and the newest history
   entry, and dumps the SPC twice, checking each result. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* With stdcall the called function removes its arguments from the stack. Both tables need it, the
   engine's for calls out and the sink's for calls in, or the stack would be off after a call. */
#define CLIENT_CALL __attribute__((stdcall))

typedef int32_t Result;
enum { ResultOk = 0 };
#define ResultNoInterface ((Result)0x80004002u)

typedef struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} Guid;

/* IEngine up to the slots this client calls. */
typedef struct EngineFace EngineFace;
/* The position of a member is its slot number, so the order and the unused entries must stay:
   SetEventSink is slot 19, 76 bytes into a table of 4-byte pointers. Removing Reset, say, would
   shift each later call by one slot. */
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
} EngineTable;
struct EngineFace {
    const EngineTable* table;
};

/* The engine's event sink: IUnknown, then RunShortcut, Log, GetText and ShowMessage. */
typedef struct SinkFace SinkFace;
/* Here the engine is the caller, so order and signatures must match what it expects of a sink. */
typedef struct SinkTable {
    Result(CLIENT_CALL* QueryInterface)(SinkFace*, const Guid*, void**);
    uint32_t(CLIENT_CALL* AddRef)(SinkFace*);
    uint32_t(CLIENT_CALL* Release)(SinkFace*);
    Result(CLIENT_CALL* RunShortcut)(SinkFace*, int32_t);
    Result(CLIENT_CALL* Log)(SinkFace*, const uint16_t*);
    Result(CLIENT_CALL* GetText)(SinkFace*, int32_t, uint16_t*, int32_t);
    Result(CLIENT_CALL* ShowMessage)(SinkFace*, const uint16_t*);
} SinkTable;
/* The table pointer has to stay the first member, where the engine looks for it. The count behind
   it is the client's own. */
struct SinkFace {
    const SinkTable* table;
    int32_t references;
};

/* Refuses every id, even IUnknown's, and clears the output, so the engine has to use the sink
   pointer it was given. */
static Result CLIENT_CALL SinkQueryInterface(SinkFace* self, const Guid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = 0;
    return ResultNoInterface;
}
static uint32_t CLIENT_CALL SinkAddRef(SinkFace* self) {
    return (uint32_t)++self->references;
}
/* Reaching 0 frees nothing, because the sink is a local of RunStateClient. The count exists only
   for the check at the end of the run. */
static uint32_t CLIENT_CALL SinkRelease(SinkFace* self) {
    return (uint32_t)--self->references;
}
static Result CLIENT_CALL SinkRunShortcut(SinkFace* self, int32_t index) {
    (void)self;
    (void)index;
    return ResultOk;
}
static Result CLIENT_CALL SinkLog(SinkFace* self, const uint16_t* line) {
    (void)self;
    (void)line;
    return ResultOk;
}
/* Text 8 is what an SPC dump shows: "%s saved", the name filled in by the engine. */
static Result CLIENT_CALL SinkGetText(SinkFace* self, int32_t index, uint16_t* buffer,
                                      int32_t size) {
    static const uint16_t saved[] = {'%', 's', ' ', 's', 'a', 'v', 'e', 'd', 0};
    (void)self;
    /* The text needs 9 units with its terminator, so a size of 8 writes nothing. For another index
       or a short buffer the answer is still Ok and the buffer stays as the caller left it. */
    if (index == 8 && size >= (int32_t)(sizeof saved / sizeof saved[0]))
        memcpy(buffer, saved, sizeof saved);
    return ResultOk;
}
static Result CLIENT_CALL SinkShowMessage(SinkFace* self, const uint16_t* text) {
    (void)self;
    (void)text;
    return ResultOk;
}
/* Filled by position, so the functions must follow the order of SinkTable. */
static const SinkTable sink_table = {SinkQueryInterface, SinkAddRef, SinkRelease,
                                     SinkRunShortcut,    SinkLog,    SinkGetText,
                                     SinkShowMessage};

typedef struct Report {
    char* text;
    int size;
    int used;
    int failures;
} Report;

/* A failure is counted even when its line no longer fits. A line is added whole or not at all:
   with size 100 and 80 used, a line of 19 gives 80 + 19 + 1 = 100, which is not below 100, and is
   dropped. */
static void Check(Report* report, const char* name, Result result) {
    char line[128];
    const int length = snprintf(line, sizeof line, "%s %s: 0x%08x\n",
                                result == ResultOk ? "ok  " : "FAIL", name, (unsigned)result);
    if (result != ResultOk)
        ++report->failures;
    if (length > 0 && report->used + length + 1 < report->size) {
        memcpy(report->text + report->used, line, (size_t)length + 1);
        report->used += length;
    }
}

__declspec(dllexport) int RunStateClient(void* engine_pointer, const uint16_t* rom_path, char* text,
                                         int size) {
    EngineFace* engine = (EngineFace*)engine_pointer;
    const EngineTable* t = engine->table;
    /* The engine gets the address of this local, so the sink has to be taken out again before the
       function returns. */
    SinkFace sink = {&sink_table, 0};
    Report report = {text, size, 0, 0};
    /* Leaves a valid empty string before the first line is added, so size must be at least 1. */
    text[0] = '\0';
    /* The sink goes in before the load, so that it is there for the texts the later calls ask for. */
    Check(&report, "SetEventSink", t->SetEventSink(engine, &sink));
    Check(&report, "LoadRom", t->LoadRom(engine, rom_path));
    Check(&report, "SaveState 3", t->SaveState(engine, 3));
    Check(&report, "SaveState 42", t->SaveState(engine, 42));
    /* Needs slot 3 written by the save above. The last argument picks the source: 0 restores a
       numbered slot, 1 a history entry. */
    Check(&report, "RestoreState 3", t->RestoreState(engine, 3, 0));
    Check(&report, "RestoreState history 0", t->RestoreState(engine, 0, 1));
    Check(&report, "DumpSpc", t->DumpSpc(engine));
    /* The second dump runs with the first one already made, and must succeed as well. */
    Check(&report, "DumpSpc again", t->DumpSpc(engine));
    Check(&report, "SetEventSink none", t->SetEventSink(engine, 0));
    /* With the sink removed, each AddRef must have been matched by a Release. A leftover count is
       reported through Check with -1, which prints as 0xffffffff and adds one failure. */
    if (sink.references != 0)
        Check(&report, "the sink's references are all released", -1);
    return report.failures;
}
