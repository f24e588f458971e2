// The program the chain display tests drive: it runs a test ROM on the real machine with a
// small host whose PresentVideo carries each frame through the video chain (source stage,
// composite, output stage) into a window through the DirectDraw device. Once the picture is
// steady it writes the console's own frame (as the headless host shows it) to LOG_FILE.ppm and
// logs where the picture went; it ends when the script creates the stop file (or after a
// minute).
//
//     chain_probe ROM FILTER_TYPE[@BITS] TEXT(0|1) FPS(0|1) LOG_FILE STOP_FILE
//
// With @BITS the picture goes full screen at 640 x 480 and that many bits per pixel.
#include "core/machine/machine.h"
#include "engine/settings/settings_block.h"
#include "output/dd_renderer_win32.h"
#include "output/stage_output.h"
#include "output/text/gdi_text_renderer_win32.h"
#include "output/video/composite_video_stage.h"
#include "output/video/direct_draw_frame_display_win32.h"
#include "output/video/direct_draw_output_stage.h"
#include "output/video/video_source_stage.h"
#include "shell/crash_guard.h"
#include "tests/output/probe_window_win32.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::output {
namespace {

using tests::Log;
using tests::ProbeWindow;
using tests::RectText;

// The machine's host: the frame goes through the chain; sound and input are quiet.
class ChainHost final : public core::MachineHost {
public:
    ChainHost(DirectDrawRenderer& device, VideoSourceStage& source, CompositeVideoStage& composite,
              DirectDrawOutputStage& output)
        : m_device(device), m_source(source), m_composite(composite), m_output(output),
          m_samples(2 * 600) {}

    void GetVideoBuffer(ppu::VideoFrame* frame) override { m_source.GetFrameSurface(*frame); }
    void GetAudioBuffer(apu::AudioBlock* block) override {
        block->buffer = m_samples.data();
        block->rate = 32000;
        block->bits = 16;
        block->frames = 533;
        block->speed = 65536;
    }
    void GetInput(core::InputQuery* query) override { core::AnswerInput(query, m_pads, m_mouse); }
    void PresentVideo(ppu::VideoFrame* frame) override {
        m_source.SetFrameInfo(*frame);
        KeepConsoleFrame(*frame);
        platform::ComPtr<IDataBuffer> held;
        m_source.Process(held.Put(), nullptr, nullptr);
        StageRequest request;
        m_output.GetTargetDesc(&request.target);
        ApplyStage(held, &m_composite, &request);
        m_device.RestoreLostSurfaces();
        m_output.Process(nullptr, held.Get(), nullptr);
        m_device.Present();
    }
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char*, ...) override {}

    // The frame as the headless host writes it: 5-bit channels widened with their top bits.
    bool WriteConsoleFrame(const std::string& path) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        std::fprintf(file, "P6\n%d %d\n255\n", m_width, m_height);
        std::vector<std::uint8_t> rgb;
        for (const std::uint16_t c : m_frame) {
            for (const int shift : {0, 5, 10}) {
                const std::uint32_t v = (c >> shift) & 31;
                rgb.push_back(static_cast<std::uint8_t>((v << 3) | (v >> 2)));
            }
        }
        const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
        return std::fclose(file) == 0 && ok;
    }

private:
    void KeepConsoleFrame(const ppu::VideoFrame& frame) {
        m_width = frame.width;
        m_height = frame.height;
        m_frame.resize(static_cast<std::size_t>(m_width) * m_height);
        for (std::int32_t y = 0; y < m_height; ++y)
            for (std::int32_t x = 0; x < m_width; ++x)
                m_frame[static_cast<std::size_t>(y) * m_width + x] =
                    frame.pixels[y * (frame.pitch / 2) + x];
    }

    DirectDrawRenderer& m_device;
    VideoSourceStage& m_source;
    CompositeVideoStage& m_composite;
    DirectDrawOutputStage& m_output;
    std::vector<std::int16_t> m_samples;
    std::int32_t m_pads[5 * 12] = {};
    std::int32_t m_mouse[4] = {};
    std::vector<std::uint16_t> m_frame;
    std::int32_t m_width = 0, m_height = 0;
};

bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return !bytes.empty();
}

int Run(const char* rom_path, int filter_type, int full_screen_bits, bool show_text, bool show_fps,
        const std::string& log_path, const char* stop_file) {
    std::vector<std::uint8_t> rom;
    if (!ReadFile(rom_path, rom)) {
        Log("NOROM");
        return 1;
    }
    // A client area of 600 x 500 at (100, 80): a doubled frame fits once, centred.
    ProbeWindow window;
    if (!window.Open(L"VORLAN chain probe", {100, 80, 700, 580}))
        return 1;
    tests::Pump(200, 2);
    DirectDrawRenderer device(window.Handle());
    try {
        device.Create();
    } catch (const DirectDrawFailure& failure) {
        Log(std::string("CREATE FAILED ") + failure.what());
        return 1;
    }
    device.SetScreenMode(static_cast<std::uint32_t>(ScreenMode::WholeMultiple));
    if (!device.SetWindowed()) {
        Log("WINDOWED FAILED");
        return 1;
    }
    if (full_screen_bits != 0 &&
        !device.SetFullScreen(640, 480, static_cast<std::uint32_t>(full_screen_bits), 0)) {
        Log("FULLSCREEN FAILED");
        return 1;
    }

    engine::RendererSettings settings;
    settings.filter_type = filter_type;
    settings.screen_mode = 1;
    settings.screen_gamma = 1.0;
    settings.show_text = show_text;
    settings.show_fps = show_fps;
    // The outlined look, forced: the glass look depends on the desktop's theme.
    auto renderer = std::make_shared<GdiTextRenderer>(GdiTextRenderer::Look::OutlinedOnly);
    platform::ComPtr<VideoSourceStage> source;
    platform::ComPtr<CompositeVideoStage> composite;
    platform::ComPtr<DirectDrawOutputStage> output;
    if (platform::Failed(VideoSourceStage::Create(source.Put())) ||
        platform::Failed(CompositeVideoStage::Create(composite.Put(), renderer,
                                                     std::make_shared<SystemMillisecondClock>())) ||
        platform::Failed(DirectDrawOutputStage::Create(output.Put()))) {
        Log("NOSTAGES");
        return 1;
    }
    composite->ApplySettings(&settings);
    DirectDrawFrameDisplay display(
        device, [](const char16_t* line) { Log("SKIPPED " + platform::NarrowToUtf8(line)); });
    output->SetDisplay(&display);

    ChainHost host(device, *source.Get(), *composite.Get(), *output.Get());
    std::unique_ptr<core::Machine> machine = core::Machine::Create(&host);
    if (!machine ||
        !machine->LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()), nullptr, 0)) {
        Log("NOMACHINE");
        return 1;
    }
    const DWORD give_up = GetTickCount() + 60000;
    for (int frame = 0; GetFileAttributesA(stop_file) == INVALID_FILE_ATTRIBUTES; ++frame) {
        if (static_cast<LONG>(give_up - GetTickCount()) < 0)
            return 1;
        if (show_text)
            composite->ShowMessage(u"Slot 1 saved"); // the same text: kept opaque, not redrawn
        machine->RunFrame();
        if (frame == 90) {
            if (!host.WriteConsoleFrame(log_path + ".ppm")) {
                Log("NOFRAMEFILE");
                return 1;
            }
            Log(tests::ClientLine(window.Handle()));
            Log("FORMAT " + std::to_string(static_cast<int>(device.GetTargetInfo().color_format)));
            Log("READY " + RectText(device.Placement().dest));
        }
        tests::Pump(15, 2);
    }
    return 0;
}

} // namespace
} // namespace vorlan::output

int main(int argc, char** argv) {
    vorlan::shell::InstallCrashGuard();
    if (argc != 7)
        return 2;
    if (!vorlan::tests::g_probe_log.Open(argv[5]))
        return 2;
    const char* bits = std::strchr(argv[2], '@');
    const int code =
        vorlan::output::Run(argv[1], std::atoi(argv[2]), bits ? std::atoi(bits + 1) : 0,
                            argv[3][0] == '1', argv[4][0] == '1', argv[5], argv[6]);
    vorlan::tests::g_probe_log.Close();
    return code;
}
