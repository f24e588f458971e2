// states-bench: times what the user-interface thread waits for in a state command: a slot save
// (the file written), a restore (read, accepted and loaded), and a slot save that moves a full
// 100-entry history (99 moves). The windows build runs over the platform's files (run it under
// Wine); the native build over the tests' native file system in a temporary folder.
#include "bench/game_files_bench.h"
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/files/game_file_manager.h"
#include "engine/files/whole_file.h"
#include "engine/settings/settings_block.h"
#include "tests/support/counter_rom.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "engine/files/game_file_system_win32.h"
using BenchFileSystem = vorlan::engine::GameFileSystemWin32;
#else
#include "tests/support/native_game_file_system.h"
using BenchFileSystem = vorlan::tests::NativeGameFileSystem;
#endif

using namespace vorlan;

int main() {
    BenchFileSystem files;
    const std::u16string folder = files.MakePrivateFolder();
    const std::u16string save = folder + u"save\\";
    const std::vector<std::uint8_t> rom = tests::CounterRom(3);
    bool ok = engine::WriteWholeFile(files, rom.data(), rom.size(), folder + u"bench.sfc");
    auto settings = std::make_unique<engine::SettingsBlock>();
    engine::ApplyDefaults(*settings, folder);
    // The state files beside the ROM: no folder has to be made for them.
    settings->save_rom_dir = 1;
    settings->save_state_rotate = false;
    bench::SilentSink sink;
    core::Machine machine(nullptr);
    std::size_t state_bytes = 0;
    {
        engine::GameFileManager manager(machine, *settings, &sink, files, nullptr);
        ok = manager.LoadRom(folder + u"bench.sfc") && ok;
        const double saved = bench::Milliseconds(50, [&] { ok = manager.SaveState(1, 0) && ok; });
        const double restored =
            bench::Milliseconds(50, [&] { ok = manager.RestoreState(1, 0) && ok; });
        settings->save_state_rotate = true;
        settings->save_state_rotate_num = 100;
        for (int i = 0; i < 100; ++i) // fills r00 to r99
            ok = manager.SaveState(2, 0) && ok;
        const double rotated = bench::Milliseconds(20, [&] { ok = manager.SaveState(2, 0) && ok; });
        std::vector<std::uint8_t> file;
        engine::ReadWholeFile(files, folder + u"bench.sv1", 1u << 24, file);
        state_bytes = file.size();
        std::printf("state file: %zu bytes\n", state_bytes);
        std::printf("slot save, file written:           %8.2f ms\n", saved);
        std::printf("restore, read, accepted and loaded: %8.2f ms\n", restored);
        std::printf("slot save with 100-entry history:  %8.2f ms\n", rotated);
    }
    files.RemoveFolderTree(folder);
    if (!ok) {
        std::fprintf(stderr, "a save or restore failed\n");
        return 1;
    }
    return 0;
}
