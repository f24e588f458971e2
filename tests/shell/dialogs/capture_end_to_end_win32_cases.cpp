// The capture end to end: the main window with the real engine runs the demo ROM, command
// 40095 opens the capture dialog, its save button and the save dialog write a BMP and a PNG,
// under typed names and under the offered one with the PNG or the BMP type chosen (a "No" at
// the replace prompt brings the save dialog back for another name), and each holds the
// console's own frame of the demo (whose picture is still without input) at five bits a
// channel.
#include "core/machine/machine.h"
#include "engine/engine.h"
#include "engine/windows_engine_environment_win32.h"
#include "resources/resource_ids.h"
#include "shell/main_frame_win32.h"
#include "shell/path_utils.h"
#include "tests/shell/dialogs/decoded_image_win32.h"
#include "tests/support/display.h"
#include "tests/support/files_win32.h"
#include "tests/support/message_box_watcher_win32.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

using tests::DecodedImage;

// The console's frames as the headless host keeps them: five-bit channels, red lowest.
class FrameKeeper final : public core::MachineHost {
public:
    void GetVideoBuffer(ppu::VideoFrame* frame) override {
        frame->pixels = m_buffer.data();
        frame->pitch = 520 * 2;
        frame->pixel_size = 2;
    }
    void GetAudioBuffer(apu::AudioBlock* block) override {
        block->buffer = m_samples.data();
        block->rate = 32000;
        block->bits = 16;
        block->frames = 533;
        block->speed = 65536;
    }
    void GetInput(core::InputQuery* query) override { core::AnswerInput(query, m_pads, m_mouse); }
    void PresentVideo(ppu::VideoFrame* frame) override {
        width = frame->width;
        height = frame->height;
        pixels.assign(std::size_t(width) * height, 0);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                pixels[std::size_t(y) * width + x] = frame->pixels[y * (frame->pitch / 2) + x];
    }
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char*, ...) override {}

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint16_t> pixels;

private:
    std::vector<std::uint16_t> m_buffer = std::vector<std::uint16_t>(520 * 488);
    std::vector<std::int16_t> m_samples = std::vector<std::int16_t>(2 * 600);
    std::int32_t m_pads[5 * 12] = {};
    std::int32_t m_mouse[4] = {};
};

std::u16string DemoRom() {
    std::u16string path = platform::WidenUtf8(VORLAN_DEMO_ROM);
    for (char16_t& c : path) {
        if (c == u'/')
            c = u'\\';
    }
    return path;
}

void PumpFor(int milliseconds) {
    MSG message;
    for (int waited = 0; waited < milliseconds; waited += 10) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

// The save dialog, answered by a timer of the thread that runs it, once for each name given
// (a "No" at the replace prompt shows it again): the offered name is kept, the file name (when
// one is given) goes into its name box, the type whose entry names the given text (when one
// is given) is chosen in its list as a click would, and Save is pressed.
std::vector<std::u16string> g_save_names;
std::u16string g_save_type;
std::vector<std::u16string> g_offered_names;
HWND g_answered_box = nullptr; // the last dialog answered, while it closes
bool g_save_answered = false;

constexpr int TypeList = 0x470; // the save dialog's file-type combo box

bool ChooseType(HWND box, const std::u16string& wanted) {
    HWND list = GetDlgItem(box, TypeList);
    const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= 256)
            continue;
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        if (platform::FromWide(text).find(wanted) == std::u16string::npos)
            continue;
        // A click in the list: the selection changes, then the choice is confirmed.
        SendMessageW(list, CB_SETCURSEL, i, 0);
        for (WORD code : {WORD(CBN_SELCHANGE), WORD(CBN_SELENDOK)})
            SendMessageW(box, WM_COMMAND, MAKEWPARAM(TypeList, code),
                         reinterpret_cast<LPARAM>(list));
        return true;
    }
    return false;
}

BOOL CALLBACK FindNameBox(HWND child, LPARAM out) {
    const int id = GetDlgCtrlID(child);
    // The explorer-style name box (a combo box with an edit) or the older plain edit.
    if (id == 0x47C || id == 0x480) {
        *reinterpret_cast<HWND*>(out) = child;
        return FALSE;
    }
    return TRUE;
}

// The thread's visible dialog other than the capture dialog: the save dialog once it is up.
// Looked for among the thread's windows rather than as the active one, which on a busy display
// without a window manager need not be it.
HWND g_capture_dialog = nullptr;
BOOL CALLBACK FindSaveDialog(HWND window, LPARAM out) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (window != g_capture_dialog && IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

int g_save_ticks = 0;
void CALLBACK AnswerSaveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindSaveDialog, reinterpret_cast<LPARAM>(&box));
    HWND name_box = nullptr;
    if (box && box != g_answered_box)
        EnumChildWindows(box, &FindNameBox, reinterpret_cast<LPARAM>(&name_box));
    if (!name_box) {
        // Never wait for ever: a dialog that shows no name box within 20 s is cancelled, and
        // the test fails on g_save_answered.
        if (++g_save_ticks == 200) {
            KillTimer(nullptr, timer);
            if (box)
                PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    wchar_t offered[MAX_PATH * 2] = {};
    GetWindowTextW(name_box, offered, MAX_PATH * 2);
    const std::u16string& name = g_save_names[g_offered_names.size()];
    g_offered_names.push_back(platform::FromWide(offered));
    g_answered_box = box;
    g_save_ticks = 0;
    if (g_offered_names.size() == g_save_names.size())
        KillTimer(nullptr, timer);
    if (!name.empty())
        SetWindowTextW(name_box, platform::Wide(name));
    if (!g_save_type.empty() && !ChooseType(box, g_save_type)) {
        KillTimer(nullptr, timer);
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    g_save_answered = g_offered_names.size() == g_save_names.size();
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Presses the capture dialog's save button; the save dialog is answered as above, once for
// each name. Returns the names the save dialog offered, without their folder.
std::vector<std::u16string> SaveThroughDialogs(HWND capture,
                                               const std::vector<std::u16string>& names,
                                               const std::u16string& type) {
    g_save_names = names;
    g_save_type = type;
    g_offered_names.clear();
    g_answered_box = nullptr;
    g_save_answered = false;
    g_save_ticks = 0;
    g_capture_dialog = capture;
    SetTimer(nullptr, 0, 100, &AnswerSaveDialog);
    SendMessageW(capture, WM_COMMAND, MAKEWPARAM(ControlCaptureSave, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(capture, ControlCaptureSave)));
    EXPECT_TRUE(g_save_answered) << platform::NarrowToUtf8(names.front())
                                 << platform::NarrowToUtf8(type);
    std::vector<std::u16string> offered = g_offered_names;
    for (std::u16string& name : offered)
        StripPath(name);
    return offered;
}

std::u16string SaveThroughDialog(HWND capture, const std::u16string& name,
                                 const std::u16string& type) {
    const std::vector<std::u16string> offered = SaveThroughDialogs(capture, {name}, type);
    return offered.empty() ? std::u16string() : offered.front();
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    if (bytes.size() < at + 4)
        return 0;
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

// A PNG starts with its eight-byte signature and then its IHDR chunk of 13 bytes: width,
// height, bit depth, colour type...
bool IsPng(const std::string& bytes, std::int32_t width, std::int32_t height) {
    return bytes.size() > 33 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
           BigEndian32(bytes, 8) == 13 && bytes.compare(12, 4, "IHDR") == 0 &&
           BigEndian32(bytes, 16) == std::uint32_t(width) &&
           BigEndian32(bytes, 20) == std::uint32_t(height);
}

// Pixels whose five-bit channels differ from the console's frame (rows doubled when the
// capture doubled them).
int WrongPixels(const DecodedImage& image, const FrameKeeper& frame) {
    const int step = image.height / frame.height;
    int wrong = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint32_t argb = image.argb[std::size_t(y) * image.width + x];
            const std::uint16_t c = frame.pixels[std::size_t(y / step) * frame.width + x];
            if (((argb >> 19) & 31) != (c & 31u) || ((argb >> 11) & 31) != ((c >> 5) & 31u) ||
                ((argb >> 3) & 31) != ((c >> 10) & 31u))
                ++wrong;
        }
    }
    return wrong;
}

TEST(CaptureEndToEnd, SavesTheDemosFrameAsBmpAndPng) {
    VORLAN_NEEDS_DISPLAY("main window");
    const std::u16string folder = tests::FreshTempFolder("vorlan_capture_", "end_to_end");
    ASSERT_FALSE(folder.empty());
    // An error box would hold the test; the watcher answers it and the checks fail.
    tests::MessageBoxWatcher boxes(L"Error");
    engine::WindowsEngineEnvironment environment;
    engine::InstallEngineEnvironment(&environment);
    platform::MessageLoop loop;
    std::vector<DecodedImage> saved;
    {
        MainFrame frame(&engine::CreateEngineClassFactory, loop,
                        CommandLine({u"vorlan.exe", DemoRom()}, folder));
        HWND window = frame.Create(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        PumpFor(3000); // the demo settles

        SendMessageW(window, WM_COMMAND, CommandScreenCapture, 0);
        HWND capture = FindWindowW(L"#32770", L"スクリーンキャプチャ");
        ASSERT_NE(capture, nullptr);
        PumpFor(1500);

        for (const char16_t* name : {u"demo.bmp", u"demo.png"}) {
            SaveThroughDialog(capture, folder + name, u"");
            saved.push_back(tests::DecodeImageFile(folder + name));
        }
        EXPECT_EQ(tests::FileBytes(folder + u"demo.bmp").substr(0, 2), "BM");
        EXPECT_EQ(tests::FileBytes(folder + u"demo.png").substr(1, 3), "PNG");

        // The offered name as it stands: the dialog adds no extension to "demo.0", so the
        // save adds the chosen type's.
        EXPECT_EQ(SaveThroughDialog(capture, u"", u""), u"demo.0");
        const std::string png = tests::FileBytes(folder + u"demo.0.PNG");
        EXPECT_TRUE(IsPng(png, 256, 224)) << png.size() << " bytes";
        saved.push_back(tests::DecodeImageFile(folder + u"demo.0.PNG"));
        EXPECT_TRUE(tests::FileBytes(folder + u"demo.0").empty()) << "no file without a type";

        // The next offer is the next number; the BMP type chosen for it writes a BMP. A file
        // of that name is there already: the save asks first, in the interface's language,
        // and a "No" leaves it and shows the save dialog again, where another name is saved.
        ASSERT_TRUE(tests::WriteFileBytes(folder + u"demo.1.BMP", "the user's own file"));
        {
            tests::MessageBoxWatcher keep(L"確認", nullptr, IDNO);
            EXPECT_EQ(SaveThroughDialogs(capture, {u"", folder + u"other.PNG"}, u"BMP"),
                      (std::vector<std::u16string>{u"demo.1", u"demo.1"}));
            ASSERT_EQ(keep.Count(), 1u) << "a completed name that exists is asked about";
            EXPECT_NE(keep.Texts()[0].find(L"demo.1.BMP は既に存在します"), std::wstring::npos);
        }
        EXPECT_EQ(tests::FileBytes(folder + u"demo.1.BMP"), "the user's own file");
        EXPECT_TRUE(IsPng(tests::FileBytes(folder + u"other.PNG"), 256, 224));
        {
            tests::MessageBoxWatcher replace(L"確認", nullptr, IDYES);
            EXPECT_EQ(SaveThroughDialog(capture, u"", u"BMP"), u"demo.1");
        }
        const std::string bmp = tests::FileBytes(folder + u"demo.1.BMP");
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        saved.push_back(tests::DecodeImageFile(folder + u"demo.1.BMP"));

        PostMessageW(window, WM_COMMAND, CommandExit, 0);
        PumpFor(1000);
        EXPECT_FALSE(IsWindow(window));
    }
    EXPECT_EQ(boxes.Count(), 0u);
    engine::InstallEngineEnvironment(nullptr);
    // The console's own frame, on a machine of its own once the engine's has ended.
    FrameKeeper reference;
    {
        const std::string rom = tests::FileBytes(DemoRom());
        ASSERT_FALSE(rom.empty());
        std::unique_ptr<core::Machine> machine = core::Machine::Create(&reference);
        ASSERT_TRUE(machine->LoadCartridge(reinterpret_cast<const std::uint8_t*>(rom.data()),
                                           std::int32_t(rom.size()), nullptr, 0));
        for (int frame = 0; frame < 120; ++frame)
            machine->RunFrame();
    }
    ASSERT_GT(reference.width, 0);

    ASSERT_EQ(saved.size(), 4u);
    for (const DecodedImage& image : saved) {
        ASSERT_EQ(image.width, reference.width);
        ASSERT_EQ(image.height, reference.height);
        EXPECT_EQ(WrongPixels(image, reference), 0);
    }
    tests::RemoveTree(folder);
}

} // namespace
} // namespace vorlan::shell
