// The capture dialog over the recording engine: it joins the video chain at priority 0 while
// open, sizes itself to the frames fed through Process, proposes names, saves files that
// decode to the frame (through GDI+, or as our own BMP where gdiplus is disabled), and reports
// a failed save without touching the settings.
#include "platform/com/com_object.h"
#include "resources/resource_ids.h"
#include "shell/capture/capture_dialog_win32.h"
#include "tests/shell/dialogs/decoded_image_win32.h"
#include "tests/support/drag_win32.h"
#include "tests/support/display.h"
#include "tests/support/files_win32.h"
#include "tests/support/message_box_watcher_win32.h"
#include "tests/support/recording_engine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::shell {

using platform::ComPtr;
using platform::NarrowToUtf8;

namespace {

using output::DataKind;
using output::IDataBuffer;
using output::ImageSurface;
using tests::DecodedImage;
using tests::RecordingEngine;

// Folders count too: only a failed attribute query means the path is absent.
bool Exists(const std::u16string& path) {
    return GetFileAttributesW(platform::Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

// Leaves an empty file, cutting an existing one to nothing. The handle must be closed because it
// was opened with no sharing, which would keep others from opening the file.
bool MakeFile(const std::u16string& path) {
    const HANDLE file = CreateFileW(platform::Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// Matches the whole text of a call anywhere in the list, so neither its position nor the calls
// around it matter.
bool Called(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// A console picture whose pixel (x, y) has red x, green y and blue x ^ y (five bits each).
ComPtr<ImageSurface> MakeFrame(std::int32_t width, std::int32_t height) {
    ComPtr<ImageSurface> frame;
    EXPECT_EQ(ImageSurface::Create(frame.Put()), platform::result::Ok);
    frame->SetKind(DataKind::Bgr555);
    frame->SetSize(width, height, 2);
    for (std::int32_t y = 0; y < height; ++y) {
        // The pitch is in bytes and may be larger than two bytes for each pixel, so the row is
        // found on a byte pointer and only then read as 16-bit pixels.
        auto* row = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(frame->Pixels()) +
                                                     std::ptrdiff_t(y) * frame->Pitch());
        // Red takes the lowest five bits and blue the highest: pixel (5, 0) becomes 5 | 0 << 5 | 5
        // << 10 = 0x1405. The pattern repeats every 32 pixels each way.
        for (std::int32_t x = 0; x < width; ++x)
            row[x] = std::uint16_t((x & 31) | (y & 31) << 5 | ((x ^ y) & 31) << 10);
    }
    return frame;
}

// The five-bit channels the frame holds at (x, y), as 0xRRGGBB of five-bit values.
std::uint32_t FramePixel(std::int32_t x, std::int32_t y) {
    return std::uint32_t(x & 31) << 16 | std::uint32_t(y & 31) << 8 | std::uint32_t((x ^ y) & 31);
}
// Keeps the top five bits of each eight-bit channel and ignores the top byte, so it doesn't matter
// how the low three bits were filled when five bits were widened to eight. 0x290029 gives
// 0x050005, which is what FramePixel(5, 0) returns.
std::uint32_t FiveBits(std::uint32_t xrgb) {
    return ((xrgb >> 19) & 31) << 16 | ((xrgb >> 11) & 31) << 8 | ((xrgb >> 3) & 31);
}

struct CaptureFixture : ::testing::Test {
    void SetUp() override {
        VORLAN_NEEDS_DISPLAY("capture dialog");
        platform::CreateComObject(engine.Put());
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
        // Filled in only after the engine and the owner window exist, because it takes the pointer
        // and the handle as they are at this moment.
        context = UiContext{&settings, nullptr, nullptr, owner, engine.Get()};
        ASSERT_EQ(platform::CreateComObject(dialog.Put(), loop), platform::result::Ok);
        // Named after the running test, so tests don't find each other's files. It comes last: if
        // the dialog can't be created, the name stays empty and TearDown removes nothing.
        folder = tests::FreshTempFolder(
            "vorlan_capture_", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, hence the null checks here. The
        // dialog goes before its owner, since destroying an owner window also destroys the windows
        // it owns.
        if (dialog)
            dialog->Close();
        dialog = nullptr;
        if (owner)
            DestroyWindow(owner);
        // Drains what the closing windows left in the queue, so that the next test on this thread
        // doesn't receive it.
        Pump();
        if (!folder.empty())
            tests::RemoveTree(folder);
    }

    // The thread's messages through the loop's filters, as the program's loop runs them.
    void Pump() {
        MSG message;
        // Five rounds with short sleeps, about 25 ms in all, also catch messages that arrive just
        // after the queue was found empty.
        for (int round = 0; round < 5; ++round) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // A message the filter has taken is finished; dispatching it as well would handle
                // the key twice.
                if (loop.PreTranslate(message))
                    continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
    }

    // Opens the dialog and hands it one frame, as the emulation thread would.
    void OpenWithFrame(std::int32_t width, std::int32_t height) {
        // A fatal check in a helper returns from the helper only: without a window no frame is
        // fed, but the calling test goes on.
        ASSERT_NE(dialog->Open(context), nullptr);
        Feed(width, height);
    }
    void Feed(std::int32_t width, std::int32_t height) {
        ComPtr<ImageSurface> frame = MakeFrame(width, height);
        IDataBuffer* out = nullptr;
        // The stage must hand on the very buffer it was given, so the rest of the video chain sees
        // the picture unchanged.
        EXPECT_EQ(dialog->Process(&out, frame.Get(), nullptr), platform::result::Ok);
        EXPECT_EQ(out, frame.Get());
        // The buffer handed out carries a reference for the caller, given back here; the frame's
        // own pointer still holds the picture.
        if (out)
            out->Release();
        Pump();
    }

    SIZE PreviewSize() {
        RECT client{};
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
        GetClientRect(GetDlgItem(dialog->Handle(), ControlCapturePreview), &client);
        return {client.right, client.bottom};
    }

    ComPtr<RecordingEngine> engine;
    // The context keeps this block's address, so it has to outlive every use of the context.
    engine::SettingsBlock settings;
    // Declared before the dialog, which is created with it, so that the loop is destroyed after
    // the dialog.
    platform::MessageLoop loop;
    HWND owner = nullptr;
    UiContext context;
    ComPtr<CaptureDialog> dialog;
    std::u16string folder; // with its trailing backslash
};

TEST_F(CaptureFixture, JoinsTheChainAtPriorityZeroWhileOpenAndClosesByEnterOrEsc) {
    struct Case {
        WPARAM key;
        const char* why;
    };
    const Case cases[] = {{VK_RETURN, "Enter is OK"}, {VK_ESCAPE, "Esc is Cancel"}};
    // Both passes use the same dialog object, so the second also shows that it can be opened again
    // after closing.
    for (const Case& c : cases) {
        // The check after opening compares the whole list; without clearing, the second pass would
        // still hold the calls of the first.
        engine->ClearCalls();
        HWND window = dialog->Open(context);
        ASSERT_NE(window, nullptr) << c.why;
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(GetWindow(window, GW_OWNER), owner);
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        EXPECT_STREQ(title, L"スクリーンキャプチャ");
        EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0) << "resizable";
        EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
        EXPECT_EQ(engine->Calls(), std::vector<std::string>{"SetVideoStage(stage, 0)"}) << c.why;
        EXPECT_TRUE(dialog->IsCaptureRequested()) << "opening asks for the next frame";

        // The key goes to the focused control; the dialog's keyboard handling, reached
        // through the loop's filter, turns it into OK or Cancel.
        SetForegroundWindow(window);
        SetFocus(GetDlgItem(window, ControlCaptureTake));
        HWND focus = GetFocus();
        // The key is posted to whichever window has the focus, so that must belong to the dialog
        // or the key would never reach its keyboard handling.
        ASSERT_TRUE(focus == window || IsChild(window, focus)) << c.why;
        PostMessageW(focus, WM_KEYDOWN, c.key, 0);
        Pump();
        EXPECT_FALSE(dialog->IsOpen()) << c.why;
        EXPECT_FALSE(IsWindow(window)) << c.why;
        EXPECT_TRUE(Called(engine->Calls(), "SetVideoStage(null, 0)")) << c.why;
    }
    // The filter left with the window: keys reach their windows untouched.
    MSG key{};
    key.hwnd = owner;
    key.message = WM_KEYDOWN;
    key.wParam = VK_ESCAPE;
    // The message is built by hand and given straight to the filters; false means that none of
    // them claimed it.
    EXPECT_FALSE(loop.PreTranslate(key));
}

TEST_F(CaptureFixture, SizesItselfToEachPictureButNeverBelowItsFirstSize) {
    ASSERT_NE(dialog->Open(context), nullptr);
    RECT first{};
    GetWindowRect(dialog->Handle(), &first);
    // Taken before any frame arrives: these sizes are the lower limit for every case below.
    const SIZE first_preview = PreviewSize();

    struct Case {
        std::int32_t width, height, shown_height;
        const char* why;
    };
    // The order matters: the small picture follows the largest, so the preview has to shrink back
    // to its first size and not merely stay large.
    const Case cases[] = {
        {256, 224, 224, "the usual picture"},
        {512, 224, 448, "doubled in height"},
        {32, 24, 24, "smaller than the dialog's first size"},
    };
    for (const Case& c : cases) {
        // Opening asks for one frame only, so each later picture needs a request of its own.
        dialog->RequestCapture();
        Feed(c.width, c.height);
        const PicturePreview& preview = dialog->Preview();
        ASSERT_EQ(preview.Width(), c.width) << c.why;
        ASSERT_EQ(preview.Height(), c.shown_height) << c.why;
        RECT now{};
        GetWindowRect(dialog->Handle(), &now);
        EXPECT_EQ(now.left, first.left) << "the position is kept";
        EXPECT_EQ(now.top, first.top);
        // Each way the preview takes the picture's size, unless the first size is larger.
        const SIZE shown = PreviewSize();
        EXPECT_EQ(shown.cx, std::max<LONG>(c.width, first_preview.cx)) << c.why;
        EXPECT_EQ(shown.cy, std::max<LONG>(c.shown_height, first_preview.cy)) << c.why;
        EXPECT_GE(now.right - now.left, first.right - first.left) << c.why;
        EXPECT_GE(now.bottom - now.top, first.bottom - first.top) << c.why;
        // The bitmap is bottom-up: its last row in memory is the picture's top row.
        const auto* rows = reinterpret_cast<const std::uint32_t*>(preview.Rows());
        // Rows are packed, one 32-bit value per pixel without padding. For 512 x 448 the top row
        // starts at 447 * 512 = 228864.
        const std::size_t top = std::size_t(c.shown_height - 1) * c.width;
        EXPECT_EQ(FiveBits(rows[top + 5]), FramePixel(5, 0)) << c.why;
        // The first row in memory is the lowest one shown, traced back to its row in the frame:
        // for the doubled picture 447 * 224 / 448 = 223, the last of the 224 rows.
        EXPECT_EQ(FiveBits(rows[5]),
                  FramePixel(5, (c.shown_height - 1) * c.height / c.shown_height))
            << c.why;
    }
    // Without a request, frames pass by and the picture stays.
    Feed(64, 64);
    // Still the width of the last case, not the 64 just fed.
    EXPECT_EQ(dialog->Preview().Width(), 32);
}

TEST_F(CaptureFixture, ProposesTheFirstFreeNumberInTheLastRomsFolder) {
    const std::u16string rom = folder + u"game.smc";
    // The ROM file is never created: the proposal needs only its folder and its name without the
    // extension.
    engine::CopySettingsText(engine->Settings().load_rom[0], rom);
    engine::CopySettingsText(engine->Settings().recently_saved_image_dir, u"0");
    // Numbers 0 and 1 are taken, which leaves 2 as the first free one.
    for (const char16_t* name : {u"game.0.PNG", u"game.1.PNG"})
        ASSERT_TRUE(MakeFile(folder + name));
    OpenWithFrame(256, 224);

    const CaptureSaveOffer offer = dialog->PrepareSave();
    EXPECT_EQ(offer.proposed_name, folder + u"game.2") << "the folder \"0\" is no folder";
    // Fatal, because the preselected index is used on this list below.
    ASSERT_FALSE(dialog->Encoders().empty()) << "Wine has GDI+";
    EXPECT_NE(offer.filter.find(u"PNG File(*.PNG)|*.PNG|"), std::u16string::npos)
        << "from Wine's own encoders";
    EXPECT_EQ(offer.filter.substr(offer.filter.size() - 2), u"||");
    EXPECT_EQ(dialog->Encoders()[offer.preselected].names.description, u"PNG");
    EXPECT_EQ(offer.default_extension, u"PNG");
}

// Walks the image's own size, so an image that failed to decode and is empty counts no wrong
// pixels. Callers have to check width and height as well.
int WrongPixels(const DecodedImage& image) {
    int wrong = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (FiveBits(image.argb[std::size_t(y) * image.width + x]) != FramePixel(x, y))
                ++wrong;
        }
    }
    return wrong;
}

TEST_F(CaptureFixture, SavesFilesThatDecodeToTheFrameAndRemembersTheFolder) {
    OpenWithFrame(256, 224);
    struct Case {
        const char16_t* name;
        const char* magic;
        const char16_t* format_after;
    };
    const Case cases[] = {
        {u"x.bmp", "BM", u"bmp"},
        {u"x.png", "\x89PNG", u"png"}, // any case of the extension finds the encoder
        {u"y.PNG", "\x89PNG", u"PNG"},
    };
    for (const Case& c : cases) {
        // Put back before each save, so the folder found afterwards must come from this save and
        // not from the one before.
        engine::CopySettingsText(engine->Settings().recently_saved_image_dir, u"0");
        const std::u16string path = folder + c.name;
        ASSERT_TRUE(dialog->FinishSave(path)) << NarrowToUtf8(c.name);
        const std::string bytes = tests::FileBytes(path);
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the leading bytes.
        EXPECT_EQ(bytes.rfind(c.magic, 0), 0u) << NarrowToUtf8(c.name);
        EXPECT_FALSE(Exists(path + u".tmp")) << "the temporary file is gone";
        const DecodedImage image = tests::DecodeImageFile(path);
        EXPECT_EQ(image.width, 256) << NarrowToUtf8(c.name);
        EXPECT_EQ(image.height, 224) << NarrowToUtf8(c.name);
        EXPECT_EQ(WrongPixels(image), 0) << NarrowToUtf8(c.name);
        // The format is remembered exactly as the extension was typed, in its own case.
        EXPECT_EQ(dialog->FormatText(), c.format_after);
        std::u16string stored = folder;
        // The setting holds the folder without the trailing backslash that the fixture's path
        // carries.
        stored.pop_back();
        EXPECT_EQ(std::u16string(engine->Settings().recently_saved_image_dir), stored)
            << "the engine keeps the folder";
    }
}

TEST_F(CaptureFixture, AFailedSaveSaysSoAndChangesNothing) {
    OpenWithFrame(256, 224);
    // A value no save here could produce, so any write to the setting would show.
    engine::CopySettingsText(engine->Settings().recently_saved_image_dir, u"C:\\before");
    // Must be in place before the first save, because the error box would otherwise wait for an
    // answer.
    tests::MessageBoxWatcher boxes(L"Error");
    struct Case {
        std::u16string path;
        const char* why;
    };
    const Case cases[] = {
        {folder + u"folder.png", "a folder stands there"},
        {folder + u"x.gif2", "no encoder for the extension"},
        {folder + u"missing\\x.png", "the folder does not exist"},
    };
    // Occupies the first case's target name with a folder, so it must exist before the loop
    // starts.
    CreateDirectoryW(platform::Wide(folder + u"folder.png"), nullptr);
    for (const Case& c : cases) {
        const std::size_t shown = boxes.Count();
        EXPECT_FALSE(dialog->FinishSave(c.path)) << c.why;
        // The watcher may count the box a little after the save returns, so this waits up to 200 x
        // 10 ms = 2 s for it.
        for (int i = 0; i < 200 && boxes.Count() == shown; ++i)
            Sleep(10);
        ASSERT_EQ(boxes.Count(), shown + 1) << c.why;
        EXPECT_EQ(boxes.Texts().back(), L"Can't write file.") << c.why;
        EXPECT_EQ(std::u16string(engine->Settings().recently_saved_image_dir), u"C:\\before")
            << c.why;
        EXPECT_EQ(dialog->FormatText(), u"PNG") << c.why;
    }
    // The failed save must not leave its temporary file beside the folder that blocked it.
    EXPECT_FALSE(Exists(folder + u"folder.png.tmp"));
}

TEST_F(CaptureFixture, PressOnTheBodyDragsTheDialog) {
    HWND window = dialog->Open(context);
    ASSERT_NE(window, nullptr);
    Pump();
    RECT before{};
    GetWindowRect(window, &before);
    // Between the left edge and the preview: the dialog's own client area.
    POINT start{2, 2};
    ClientToScreen(window, &start);
    tests::DragBy(window, start, 40, 30);
    RECT after{};
    GetWindowRect(window, &after);
    // The distance moved is compared, since the system chooses where the dialog first stands.
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
}

TEST_F(CaptureFixture, SavingBeforeAnyPictureFails) {
    ASSERT_NE(dialog->Open(context), nullptr);
    // No frame was fed after opening. FinishSave would report the failure in a message box, which
    // nothing here would answer.
    EXPECT_FALSE(dialog->SaveImage(folder + u"x.bmp"));
    EXPECT_FALSE(Exists(folder + u"x.bmp"));
}

// A suite name of its own lets a test filter run it in a process where gdiplus is disabled; the
// fixture itself doesn't turn it off.
struct CaptureWithoutGdiPlus : CaptureFixture {};

TEST_F(CaptureWithoutGdiPlus, OffersOnlyBmpAndWritesItsOwn) {
    EXPECT_FALSE(GdiPlus::IsInstalled()) << "gdiplus is disabled by the override";
    OpenWithFrame(256, 224);
    EXPECT_TRUE(dialog->Encoders().empty());
    const CaptureSaveOffer offer = dialog->PrepareSave();
    EXPECT_EQ(offer.filter, u"Bitmap File(*.bmp)|*.bmp||");
    // The encoder list is empty here, so this index counts the filter's single entry and must not
    // be used on the list.
    EXPECT_EQ(offer.preselected, 0u);
    EXPECT_EQ(dialog->FormatText(), u"bmp");
    EXPECT_EQ(offer.default_extension, u"bmp");

    const std::u16string path = folder + u"x.bmp";
    ASSERT_TRUE(dialog->FinishSave(path));
    const std::string bytes = tests::FileBytes(path);
    // Fatal, because the loop below reads by offset up to the last pixel, which starts at 229426.
    ASSERT_EQ(bytes.size(), 229430u) << "54 bytes of headers and 256 x 224 x 4";
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Bottom-up rows of blue, green, red and a fourth byte.
    int wrong = 0;
    for (std::int32_t y = 0; y < 224; ++y) {
        for (std::int32_t x = 0; x < 256; ++x) {
            // Row y of the picture is stored as row 223 - y: pixel (5, 0) lies at 54 + (223 * 256
            // + 5) * 4 = 228426.
            const std::size_t at = 54 + (std::size_t(223 - y) * 256 + x) * 4;
            // Each char is made unsigned first; where char is signed, a byte of 0x80 or more would
            // otherwise spread ones over the higher channels.
            const std::uint32_t xrgb = std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8 |
                                       std::uint32_t(std::uint8_t(bytes[at + 2])) << 16;
            if (FiveBits(xrgb) != FramePixel(x, y))
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace vorlan::shell
