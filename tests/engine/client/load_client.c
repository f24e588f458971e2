/* The load road seen from an extension-tool-style C client: LoadRom of an image, the frames it
   runs seen through IEngineMemory::ReadByte, Pause and IsRunning, and SaveSram. The engine tests
   call one step at a time and check the files between. */
#include "client_support.h"

typedef struct ByteCheck {
    uint32_t address;
    uint32_t value;
} ByteCheck;

/* The frames a load starts reach `done` within this many reads (each waits for the worker). */
#define DoneReads 3000

static MemoryFace* QueryMemory(Report* report, EngineFace* engine) {
    void* memory = 0;
    if (engine->table->QueryInterface(engine, &MemoryIid, &memory) != ResultOk) {
        Expect(report, 0, "QueryInterface for IEngineMemory");
        return 0;
    }
    return (MemoryFace*)memory;
}

/* LoadRom(path), then reads until the byte `done` names holds its value, then checks every byte
   of `checks` with measured ReadByte calls. */
__declspec(dllexport) int ClientLoadAndCheck(void* engine_pointer, const uint16_t* path,
                                             const ByteCheck* done, const ByteCheck* checks,
                                             int count, char* text, int size) {
    EngineFace* engine = (EngineFace*)engine_pointer;
    const EngineTable* t = engine->table;
    Report report = {text, size, 0, 0};
    MemoryFace* memory;
    uint8_t byte = 0;
    int i;
    char line[96];
    {
        uint32_t a[] = {P(path)};
        if (Call(&report, "LoadRom", engine, (void*)t->LoadRom, 1, a, ResultOk) != ResultOk)
            return report.failures;
    }
    Call(&report, "IsRomLoaded", engine, (void*)t->IsRomLoaded, 0, 0, ResultOk);
    memory = QueryMemory(&report, engine);
    if (memory == 0)
        return report.failures;
    for (i = 0; i < DoneReads; ++i) {
        if (memory->table->ReadByte(memory, &byte, done->address) == ResultOk &&
            byte == done->value)
            break;
    }
    snprintf(line, sizeof line, "the frames leave $%02X at $%06X", (unsigned)done->value,
             (unsigned)done->address);
    Expect(&report, i < DoneReads, line);
    for (i = 0; i < count; ++i) {
        uint32_t a[] = {P(&byte), checks[i].address};
        byte = (uint8_t)~checks[i].value;
        Call(&report, "ReadByte", memory, (void*)memory->table->ReadByte, 2, a, ResultOk);
        snprintf(line, sizeof line, "$%06X holds $%02X, not $%02X", (unsigned)checks[i].address,
                 (unsigned)checks[i].value, (unsigned)byte);
        Expect(&report, byte == checks[i].value, line);
    }
    memory->table->Release(memory);
    return report.failures;
}

/* Pause stops the frames (IsRunning fails), Resume starts them again. */
__declspec(dllexport) int ClientPauseAndResume(void* engine_pointer, char* text, int size) {
    EngineFace* engine = (EngineFace*)engine_pointer;
    const EngineTable* t = engine->table;
    Report report = {text, size, 0, 0};
    Call(&report, "IsRunning", engine, (void*)t->IsRunning, 0, 0, ResultOk);
    Call(&report, "Pause", engine, (void*)t->Pause, 0, 0, ResultOk);
    Call(&report, "IsRunning (paused)", engine, (void*)t->IsRunning, 0, 0, ResultFail);
    Call(&report, "Resume", engine, (void*)t->Resume, 0, 0, ResultOk);
    Call(&report, "IsRunning (resumed)", engine, (void*)t->IsRunning, 0, 0, ResultOk);
    return report.failures;
}

/* SaveSram, then the save file's path (GetBatteryFilePath, kind 0) in `path`. */
__declspec(dllexport) int ClientSaveSram(void* engine_pointer, uint16_t* path, uint32_t path_chars,
                                         char* text, int size) {
    EngineFace* engine = (EngineFace*)engine_pointer;
    const EngineTable* t = engine->table;
    Report report = {text, size, 0, 0};
    Call(&report, "SaveSram", engine, (void*)t->SaveSram, 0, 0, ResultOk);
    {
        uint32_t a[] = {P(path), path_chars, 0};
        Call(&report, "GetBatteryFilePath", engine, (void*)t->GetBatteryFilePath, 3, a, ResultOk);
    }
    return report.failures;
}
