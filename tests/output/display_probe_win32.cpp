// The program the display tests drive: it opens a window and shows a known picture through the
// DirectDraw device (windowed, or full screen after a refused mode), or reports the inputs the
// DirectInput device reads. It writes what it did to a log file, which the test script reads
// next to a screenshot, and ends when the script creates the stop file (or after a minute).
//
//     display_probe window|fullscreen|keys LOG_FILE STOP_FILE
#include "output/converters/converter_registry.h"
#include "output/dd_renderer_win32.h"
#include "output/direct_input_renderer_win32.h"
#include "output/image_surface.h"
#include "tests/output/error_box_watcher_win32.h"
#include "tests/output/probe_window_win32.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vorlan::output {
namespace {

using tests::Log;
using tests::ProbeWindow;
using tests::Pump;
using tests::RectText;
using tests::StopRequested;

// 256 x 224 in the console's colours: red, green / blue, white quadrants.
platform::ComPtr<ImageSurface> KnownPicture() {
    platform::ComPtr<ImageSurface> picture;
    ImageSurface::Create(picture.Put());
    picture->SetKind(DataKind::Bgr555);
    picture->SetSize(256, 224, 2);
    for (int y = 0; y < 224; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(picture->Pixels()) +
                                                     y * picture->Pitch());
        for (int x = 0; x < 256; ++x) {
            const bool right = x >= 128;
            const bool bottom = y >= 112;
            row[x] = bottom ? (right ? 0x7FFF : 0x7C00) : (right ? 0x03E0 : 0x001F);
        }
    }
    return picture;
}

DataKind KindOf(DisplayColorFormat format) {
    switch (format) {
    case DisplayColorFormat::Rgb888: return DataKind::Rgb888;
    case DisplayColorFormat::Xrgb8888: return DataKind::Xrgb8888;
    case DisplayColorFormat::Rgb555: return DataKind::Rgb555;
    case DisplayColorFormat::Rgb565: return DataKind::Rgb565;
    case DisplayColorFormat::None: return DataKind::None;
    }
    return DataKind::None;
}

// The known picture in the display's format, as the output stage would hand it over.
platform::ComPtr<IDataBuffer> ConvertedPicture(const DirectDrawRenderer& renderer) {
    platform::ComPtr<ConverterRegistry> registry;
    ConverterRegistry::Create(registry.Put());
    auto picture = KnownPicture();
    const StageRequest request{0,
                               {KindOf(renderer.GetTargetInfo().color_format), nullptr, 256, 224, 0,
                                renderer.GetTargetInfo().bytes_per_pixel}};
    platform::ComPtr<IDataBuffer> out;
    if (platform::Failed(registry->Process(out.Put(), picture.Get(), &request)))
        return {};
    return out;
}

std::string OneLine(const std::wstring& text) {
    std::string line = platform::NarrowToUtf8(std::u16string(text.begin(), text.end()));
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = '|';
    }
    return line;
}

// Presents the picture every 20 ms until asked to stop; READY follows the first frames.
int PresentUntilStopped(DirectDrawRenderer& renderer, const char* stop_file) {
    platform::ComPtr<IDataBuffer> frame = ConvertedPicture(renderer);
    DataDesc desc;
    if (!frame || platform::Failed(frame->GetDesc(&desc))) {
        Log("NOFRAME");
        return 1;
    }
    const DWORD give_up = GetTickCount() + 60000;
    for (int count = 0; !StopRequested(stop_file); ++count) {
        if (static_cast<LONG>(give_up - GetTickCount()) < 0)
            return 1;
        renderer.RestoreLostSurfaces();
        if (!renderer.BlitFrame({desc.data, desc.pitch, desc.width, desc.height}))
            Log("SKIPPED");
        renderer.Present();
        if (count == 30)
            Log("READY " + RectText(renderer.Placement().dest));
        Pump(20);
    }
    return 0;
}

int RunWindow(const char* stop_file) {
    // A client area of 600 x 500 at (100, 80): the picture goes twice its size, centred.
    ProbeWindow window;
    if (!window.Open(L"VORLAN display probe", {100, 80, 700, 580}))
        return 1;
    Pump(200);
    DirectDrawRenderer renderer(window.Handle());
    tests::ErrorBoxWatcher watcher;
    try {
        renderer.Create();
    } catch (const DirectDrawFailure& failure) {
        Log(std::string("CREATE FAILED ") + failure.what());
        return 1;
    }
    renderer.SetScreenMode(static_cast<std::uint32_t>(ScreenMode::WholeMultiple));
    if (!renderer.SetWindowed()) {
        Log("WINDOWED FAILED");
        return 1;
    }
    Log(tests::ClientLine(window.Handle()));
    return PresentUntilStopped(renderer, stop_file);
}

int RunFullScreen(const char* stop_file) {
    RECT rect = {0, 0, 640, 480};
    ProbeWindow window;
    if (!window.CreateFrame(GetModuleHandleW(nullptr), L"VORLAN display probe", nullptr,
                            WS_OVERLAPPEDWINDOW, 0, rect))
        return 1;
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    Pump(200);
    DirectDrawRenderer renderer(window.Handle());
    tests::ErrorBoxWatcher watcher;
    try {
        renderer.Create();
    } catch (const DirectDrawFailure& failure) {
        Log(std::string("CREATE FAILED ") + failure.what());
        return 1;
    }
    renderer.SetWindowed();
    // A size the display does not offer: the mode is refused, reported, and the program goes on.
    const bool refused_ok = renderer.SetFullScreen(1234, 567, 32, 0);
    Pump(500);
    Log(std::string("REFUSED ") + (refused_ok ? "set" : "failed"));
    for (const std::wstring& text : watcher.Texts())
        Log("ERRORBOX " + OneLine(text));
    Log(std::string("BLIT AFTER REFUSAL ") +
        (renderer.BlitFrame({KnownPicture()->Pixels(), 512, 256, 224}) ? "ran" : "skipped"));
    if (!renderer.SetFullScreen(640, 480, 32, 0)) {
        Log("FULLSCREEN FAILED");
        return 1;
    }
    Log("FULLSCREEN " + RectText(renderer.Placement().screen));
    // With the vertical-blank wait a full-screen picture that covers the screen is flipped.
    renderer.SetWaitVBlank(true);
    return PresentUntilStopped(renderer, stop_file);
}

std::string KeysText(const std::vector<KeyEntry>& keys) {
    std::string text = "KEYS";
    char code[16];
    for (const KeyEntry& key : keys) {
        std::snprintf(code, sizeof code, " %x", static_cast<unsigned>(PackKey(key)));
        text += code;
    }
    return text;
}

int RunKeys(const char* stop_file) {
    RECT rect = {50, 50, 450, 350};
    ProbeWindow window;
    if (!window.CreateFrame(GetModuleHandleW(nullptr), L"VORLAN input probe", nullptr,
                            WS_OVERLAPPEDWINDOW, 0, rect))
        return 1;
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(window.Handle());
    Pump(200);
    DirectInputRenderer input(window.Handle(), GetModuleHandleW(nullptr));
    if (!input.Initialize()) {
        Log("INPUT FAILED");
        return 1;
    }
    Log(std::string("READY mouse ") + (input.HasMouse() ? "yes" : "no") + " joysticks " +
        std::to_string(input.JoystickCount()));
    std::string last;
    const DWORD give_up = GetTickCount() + 60000;
    while (!StopRequested(stop_file)) {
        if (static_cast<LONG>(give_up - GetTickCount()) < 0)
            return 1;
        input.Poll();
        // Mouse movement would make lines of its own; the test is about keys.
        std::vector<KeyEntry> keys;
        for (const KeyEntry& key : input.Keys()) {
            if (key.kind == static_cast<std::uint32_t>(KeyKind::Keyboard))
                keys.push_back(key);
        }
        const std::string text = KeysText(keys);
        if (text != last)
            Log(text);
        last = text;
        Pump(10);
    }
    return 0;
}

} // namespace
} // namespace vorlan::output

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: display_probe window|fullscreen|keys LOG_FILE STOP_FILE\n");
        return 2;
    }
    if (!vorlan::tests::g_probe_log.Open(argv[2]))
        return 2;
    const std::string mode = argv[1];
    int result = 2;
    if (mode == "window")
        result = vorlan::output::RunWindow(argv[3]);
    else if (mode == "fullscreen")
        result = vorlan::output::RunFullScreen(argv[3]);
    else if (mode == "keys")
        result = vorlan::output::RunKeys(argv[3]);
    vorlan::tests::Log("EXIT " + std::to_string(result));
    vorlan::tests::g_probe_log.Close();
    return result;
}
