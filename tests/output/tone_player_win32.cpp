// Plays a test ROM's sound through the renderer host on the real Windows devices (no picture
// road): tone_check.py records what reaches the PulseAudio null sink meanwhile.
//   tone_player ROM LOG STOP [FIRST_ROM FIRST_FRAMES]
// LOG gets the renderer's lines, then "playing" once the tone has started, then "frames N MS"
// (the frames run and the milliseconds they took) at the end; the player stops when the file
// STOP exists, or after 30 s. With FIRST_ROM, that game plays FIRST_FRAMES frames first and ROM
// is then loaded into the same machine the way the session switches games (the sound restarted
// before and after the load).
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/renderer_platform_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "platform/win32/windows_win32.h"
#include "shell/crash_guard.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace vorlan;

class PlayerFrame : public platform::FrameWindow<PlayerFrame> {
public:
    static const wchar_t* ClassName() { return L"VorlanTonePlayer"; }
    static std::span<const platform::MessageEntry<PlayerFrame>> MessageMap() { return {}; }
};

// A picture road that shows nothing: the player is about sound.
class NoPicture final : public output::VideoRoad {
public:
    void LendFrameSurface(ppu::VideoFrame& frame) override { frame.pixels = nullptr; }
    void PresentFrame(const ppu::VideoFrame&) override {}
    void ShowText(const char16_t*, std::uint32_t) override {}
    void SetStage(output::IStage*, std::int32_t) override {}
    void ApplySettings(const engine::RendererSettings*) override {}
    void SetDisplay(output::DisplayDevice*) override {}
    void ClearFrameSurface() override {}
    void SetLog(std::function<void(const char*)>) override {}
};

class FileSink final : public engine::SessionSink {
public:
    explicit FileSink(std::FILE* file) : m_file(file) {}
    void Log(const char16_t* line) override {
        for (; *line; ++line)
            std::fputc(static_cast<char>(*line), m_file);
        std::fflush(m_file);
    }
    void RunShortcut(std::int32_t) override {}
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t*) override {}
    void ShowMessage(const char16_t*) override {}

private:
    std::FILE* m_file;
};

std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char** argv) {
    shell::InstallCrashGuard();
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: tone_player ROM LOG STOP [FIRST_ROM FIRST_FRAMES]\n");
        return 2;
    }
    const std::vector<std::uint8_t> rom = ReadFile(argv[1]);
    const std::vector<std::uint8_t> first_rom = argc == 6 ? ReadFile(argv[4]) : rom;
    const int first_frames = argc == 6 ? std::atoi(argv[5]) : 0;
    std::FILE* log = std::fopen(argv[2], "w");
    if (rom.empty() || first_rom.empty() || !log) {
        std::fprintf(stderr, "cannot read the ROM or write the log\n");
        return 1;
    }
    PlayerFrame frame;
    RECT rect = {40, 40, 360, 280};
    if (!frame.CreateFrame(GetModuleHandleW(nullptr), L"tone player", nullptr, WS_OVERLAPPEDWINDOW,
                           0, rect))
        return 1;
    ShowWindow(frame.Handle(), SW_SHOWNORMAL);

    FileSink sink(log);
    engine::SettingsBlock settings;
    int frames = 0;
    DWORD elapsed_ms = 0;
    {
        auto renderer =
            output::CreateWindowsRenderer({frame.Handle(), GetModuleHandleW(nullptr), &sink},
                                          [] { return std::make_unique<NoPicture>(); });
        try {
            renderer->Initialize();
        } catch (const std::exception& failure) {
            std::fprintf(log, "%s\n", failure.what());
        }
        renderer->ApplySettings(&settings.renderer);
        core::Machine machine(renderer.get());
        machine.SetSettings(&settings);
        const auto load = [&machine](const std::vector<std::uint8_t>& image) {
            return machine.LoadCartridge(image.data(), static_cast<std::int32_t>(image.size()),
                                         nullptr, 0);
        };
        const auto run_frame = [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            renderer->BeginFrame();
            machine.RunFrame();
            renderer->EndFrame();
        };
        if (!load(first_rom))
            return 1;
        if (argc == 6) {
            for (int i = 0; i < first_frames; ++i)
                run_frame();
            renderer->RestartSound();
            if (!load(rom))
                return 1;
            renderer->RestartSound();
        }
        const DWORD start = GetTickCount();
        while (!Exists(argv[3]) && GetTickCount() - start < 30000) {
            run_frame();
            if (++frames == 30) {
                std::fputs("playing\n", log);
                std::fflush(log);
            }
        }
        elapsed_ms = GetTickCount() - start;
    }
    std::fprintf(log, "frames %d %lu\n", frames, static_cast<unsigned long>(elapsed_ms));
    std::fclose(log);
    return 0;
}
