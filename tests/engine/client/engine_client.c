/* An extension-tool-style client of the engine, in C with its own tables of stdcall function
   pointers (none of the program's headers): it calls every slot of IEngine, IEngineMemory and
   IStageHost in order through a helper that measures the stack, and checks each result against
   what an engine without a ROM answers. */
#include "client_support.h"

/* QueryInterface further down finds a table only while the engine answers to exactly these bytes.
   If an id here and the engine's differ, the run records a failed QueryInterface and skips that
   interface's calls. */
const Guid MemoryIid = {
    0x218dbed7, 0x189c, 0x47ba, {0xbc, 0x94, 0x20, 0xbf, 0x21, 0x1b, 0x8a, 0xa4}};
const Guid StageHostIid = {
    0x4e515da1, 0x3444, 0x469b, {0xb4, 0xff, 0xd9, 0xf0, 0x89, 0x75, 0x2b, 0x24}};

/* TransferSettings is handed only the pointer and a 0, not this length, so the buffer must be as
   large as the block the engine writes. */
#define SettingsBlockBytes 91872
/* A byte offset stands in for the struct, which this client doesn't include. If the field moves,
   the SwitchScreen checks compare an unrelated byte. */
#define WindowingOffset 56 /* renderer.windowing */

/* Static storage keeps nearly 90 KB off the stack. */
static unsigned char settings[SettingsBlockBytes];

/* Returns the number of failures, 0 when the engine answered as expected. Arguments are passed as
   arrays of 32-bit words, pointers included, so the client works only in a 32-bit build. The
   engine must arrive initialized and without a ROM, and the order matters where a later check
   compares with an earlier answer. */
__declspec(dllexport) int RunEngineClient(void* engine_pointer, char* text, int size) {
    EngineFace* engine = (EngineFace*)engine_pointer;
    const EngineTable* t = engine->table;
    Report report = {text, size, 0, 0};
    static const uint16_t missing[] = {'Z', ':', '\\', 'n', 'o', '.', 's', 'f', 'c', 0};
    static const uint16_t hello[] = {'h', 'e', 'l', 'l', 'o', 0};
    uint16_t buffer[64];
    uint32_t keys[8];
    /* Goes in as the capacity of keys and comes back as the number of keys held, so 0 afterwards
       proves the engine wrote it. */
    int32_t key_count = 8;
    /* This and mode_count start at values their checks reject, so an output the engine leaves
       unwritten counts as a failure. */
    uint32_t key = 0xFFFFFFFFu;
    uint32_t mode_count = 99;
    unsigned char windowing;
    uint32_t init[2] = {0, 0};
    void* memory_pointer = 0;
    void* stages_pointer = 0;
    /* The 0xCC fill here and in block lets the checks for 0 tell a written zero from an untouched
       byte. */
    uint8_t byte = 0xCC;
    uint8_t block[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    {
        /* The load must fail, because the answers expected below are those of an engine with no
           ROM in it. */
        uint32_t a[] = {P(missing)};
        Call(&report, "LoadRom", engine, (void*)t->LoadRom, 1, a, ResultFail);
    }
    {
        uint32_t a[] = {1};
        Call(&report, "Reset", engine, (void*)t->Reset, 1, a, ResultOk);
    }
    Call(&report, "Resume", engine, (void*)t->Resume, 0, 0, ResultOk);
    Call(&report, "Pause", engine, (void*)t->Pause, 0, 0, ResultOk);
    Call(&report, "ReleaseRom", engine, (void*)t->ReleaseRom, 0, 0, ResultOk);
    /* ResultFail is the plain "no" of these two queries, not an error. Resume above answered Ok,
       yet without a ROM nothing runs. */
    Call(&report, "IsRunning", engine, (void*)t->IsRunning, 0, 0, ResultFail);
    Call(&report, "IsRomLoaded", engine, (void*)t->IsRomLoaded, 0, 0, ResultFail);
    {
        uint32_t a[] = {0};
        Call(&report, "SaveState", engine, (void*)t->SaveState, 1, a, ResultFail);
    }
    {
        uint32_t a[] = {0, 0};
        Call(&report, "RestoreState", engine, (void*)t->RestoreState, 2, a, ResultFail);
    }
    Call(&report, "DumpSpc", engine, (void*)t->DumpSpc, 0, 0, ResultFail);
    {
        uint32_t a[] = {P(buffer), 64};
        /* The marker shows that the engine wrote the terminator itself: success with an untouched
           buffer would leave '#' and fail the check. */
        buffer[0] = '#';
        Call(&report, "GetRomName", engine, (void*)t->GetRomName, 2, a, ResultOk);
        Expect(&report, buffer[0] == 0, "GetRomName gives an empty name");
    }
    {
        uint32_t a[] = {P(buffer), 64, 0};
        Call(&report, "GetBatteryFilePath", engine, (void*)t->GetBatteryFilePath, 3, a, ResultOk);
    }
    {
        uint32_t a[] = {P(hello)};
        Call(&report, "ShowText", engine, (void*)t->ShowText, 1, a, ResultOk);
    }
    Call(&report, "SaveSram", engine, (void*)t->SaveSram, 0, 0, ResultFail);
    {
        /* The engine is already initialized, so a second call has to be refused, and IsInitialized
           must still say yes after it. */
        uint32_t a[] = {P(init)};
        Call(&report, "Initialize (second)", engine, (void*)t->Initialize, 1, a, ResultFail);
    }
    Call(&report, "IsInitialized", engine, (void*)t->IsInitialized, 0, 0, ResultOk);
    {
        uint32_t a[] = {0};
        Call(&report, "SetEventSink", engine, (void*)t->SetEventSink, 1, a, ResultOk);
    }
    {
        uint32_t a[] = {1};
        Call(&report, "SetActive", engine, (void*)t->SetActive, 1, a, ResultOk);
    }
    Call(&report, "UpdateWindow", engine, (void*)t->UpdateWindow, 0, 0, ResultOk);
    {
        uint32_t a[] = {P(settings), 0};
        Call(&report, "TransferSettings", engine, (void*)t->TransferSettings, 2, a, ResultOk);
        /* Kept as the starting value for the SwitchScreen checks, whichever mode the engine starts
           in. */
        windowing = settings[WindowingOffset];
    }
    {
        uint32_t a[] = {P(keys), P(&key_count), 0xFFFFFFFFu};
        Call(&report, "GetPressedKeys", engine, (void*)t->GetPressedKeys, 3, a, ResultOk);
        Expect(&report, key_count == 0, "no key is held");
    }
    {
        uint32_t a[] = {P(&key)};
        Call(&report, "GetPressedKey", engine, (void*)t->GetPressedKey, 1, a, ResultOk);
        Expect(&report, key == 0, "GetPressedKey gives no key");
    }
    {
        uint32_t a[] = {0x2A, 1};
        Call(&report, "TestKeyKind", engine, (void*)t->TestKeyKind, 2, a, ResultOk);
    }
    {
        uint32_t a[] = {P(buffer), 64, 0x1E, 0};
        Call(&report, "GetKeyName", engine, (void*)t->GetKeyName, 4, a, ResultOk);
        /* The second character is compared too, so a longer name that merely begins with A fails. */
        Expect(&report, buffer[0] == 'A' && buffer[1] == 0, "key 0x1E is named A");
    }
    {
        /* With a null buffer the call only reports the count. */
        uint32_t a[] = {0, P(&mode_count)};
        Call(&report, "GetDisplayModes", engine, (void*)t->GetDisplayModes, 2, a, ResultOk);
        Expect(&report, mode_count == 0, "the null renderer lists no mode");
    }
    {
        /* The block is read back after each switch: the first must change the windowing byte, the
           second must bring it back to the value saved earlier. This also leaves the engine in the
           mode it started in. */
        uint32_t a[] = {0};
        uint32_t read[] = {P(settings), 0};
        Call(&report, "SwitchScreen", engine, (void*)t->SwitchScreen, 1, a, ResultOk);
        Call(&report, "TransferSettings", engine, (void*)t->TransferSettings, 2, read, ResultOk);
        Expect(&report, settings[WindowingOffset] != windowing, "a switch flips windowing");
        Call(&report, "SwitchScreen (again)", engine, (void*)t->SwitchScreen, 1, a, ResultOk);
        Call(&report, "TransferSettings", engine, (void*)t->TransferSettings, 2, read, ResultOk);
        Expect(&report, settings[WindowingOffset] == windowing, "two switches restore windowing");
    }
    Call(&report, "Repaint", engine, (void*)t->Repaint, 0, 0, ResultOk);
    Call(&report, "NotifyMachine", engine, (void*)t->NotifyMachine, 0, 0, ResultOk);

    /* Called directly, as its result decides whether there is a table to use. Success hands over a
       reference, which the Release at the end of the branch gives back. */
    if (t->QueryInterface(engine, &MemoryIid, &memory_pointer) == ResultOk) {
        MemoryFace* memory = (MemoryFace*)memory_pointer;
        const MemoryTable* m = memory->table;
        {
            uint32_t a[] = {P(&byte), 0x7E0000};
            Call(&report, "ReadByte", memory, (void*)m->ReadByte, 2, a, ResultOk);
            Expect(&report, byte == 0, "ReadByte without a ROM gives 0");
        }
        {
            uint32_t a[] = {P(block), 0, 4};
            Call(&report, "ReadBlock", memory, (void*)m->ReadBlock, 3, a, ResultOk);
            /* The first and last of the four bytes are checked, so a fill that stops short is
               noticed. */
            Expect(&report, block[0] == 0 && block[3] == 0, "ReadBlock without a ROM gives 0");
        }
        {
            uint32_t a[] = {0x7E0000, 0x55};
            Call(&report, "WriteByte", memory, (void*)m->WriteByte, 2, a, ResultOk);
        }
        m->Release(memory);
    } else {
        Expect(&report, 0, "QueryInterface for IEngineMemory");
    }
    if (t->QueryInterface(engine, &StageHostIid, &stages_pointer) == ResultOk) {
        StageHostFace* stages = (StageHostFace*)stages_pointer;
        const StageHostTable* s = stages->table;
        /* Both calls take the same two words, so one array serves them. Only the result is
           checked, since nothing here reads a stage back. */
        uint32_t a[] = {0, 3};
        Call(&report, "SetVideoStage", stages, (void*)s->SetVideoStage, 2, a, ResultOk);
        Call(&report, "SetInputStage", stages, (void*)s->SetInputStage, 2, a, ResultOk);
        s->Release(stages);
    } else {
        Expect(&report, 0, "QueryInterface for IStageHost");
    }
    return report.failures;
}
