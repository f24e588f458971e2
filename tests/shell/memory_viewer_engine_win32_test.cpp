// The memory viewer end to end: the main window over the real engine runs the demo ROM, a
// viewer opened with command 40111 jumps to 7E0010 and "5A" is typed there; another client
// of the engine then reads 0x5A at that address (the demo writes it once, at start-up).
#include "engine/engine.h"
#include "engine/engine_interfaces.h"
#include "engine/windows_engine_environment_win32.h"
#include "resources/resource_ids.h"
#include "shell/main_frame_win32.h"
#include "shell/memory_viewer_frame_win32.h"
#include "shell/utf8.h"
#include "tests/support/display.h"
#include "tests/support/files_win32.h"
#include "tests/support/message_box_watcher_win32.h"
#include "tests/support/watchdog.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vorlan::shell {
namespace {

void PumpFor(platform::MessageLoop& loop, DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    MSG message;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (loop.PreTranslate(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

std::uint8_t ReadThroughEngine(engine::IEngine* engine, std::uint32_t address) {
    engine::IEngineMemory* memory = nullptr;
    std::uint8_t value = 0;
    if (engine->QueryInterface(engine::IEngineMemory::Iid, reinterpret_cast<void**>(&memory)) >=
            0 &&
        memory) {
        memory->ReadByte(&value, address);
        memory->Release();
    }
    return value;
}

// What the error boxes said, for a failure's message.
std::string BoxTexts(tests::MessageBoxWatcher& boxes) {
    std::string out = std::to_string(boxes.Count()) + " error boxes";
    for (const std::wstring& text : boxes.Texts())
        out += ": " + EncodeUtf8(std::u16string(text.begin(), text.end()));
    return out;
}

TEST(MemoryViewerEndToEnd, TypingInTheViewerChangesTheRunningConsolesMemory) {
    VORLAN_NEEDS_DISPLAY("the main window needs a display");
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    tests::Watchdog watchdog;
    // An error box (a failed load, a sound or picture device refused) would hold the test
    // until the watchdog ends it; the watcher answers it and the failure names its text.
    tests::MessageBoxWatcher boxes(L"Error");
    const std::u16string original = tests::CurrentFolder();
    const std::u16string folder = tests::FreshTempFolder("vorlan_viewer_", "end_to_end");
    ASSERT_FALSE(folder.empty());
    auto environment = std::make_unique<engine::WindowsEngineEnvironment>(folder);
    engine::InstallEngineEnvironment(environment.get());
    std::u16string rom = platform::WidenUtf8(VORLAN_TEST_ROMS_DIR "/demo.sfc");
    for (char16_t& c : rom) {
        if (c == u'/')
            c = u'\\';
    }
    {
        platform::MessageLoop loop;
        MainFrame frame(&engine::CreateEngineClassFactory, loop,
                        CommandLine({u"vorlan.exe", rom}, folder));
        HWND window = frame.Create(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        ASSERT_EQ(frame.Engine()->IsRomLoaded(), 0) << "the demo ROM runs; " << BoxTexts(boxes);
        // Until the demo has set its picture up and left its marker at 7E0010.
        for (int i = 0; i < 100 && ReadThroughEngine(frame.Engine(), 0x7E0010) != 0xA5; ++i)
            PumpFor(loop, 50);
        ASSERT_EQ(ReadThroughEngine(frame.Engine(), 0x7E0010), 0xA5) << BoxTexts(boxes);

        SendMessageW(window, WM_COMMAND, CommandMemoryViewer1, 0);
        PumpFor(loop, 100);
        HWND viewer = FindWindowW(MemoryViewerFrame::ClassName(), nullptr);
        ASSERT_NE(viewer, nullptr);
        HWND rebar = FindWindowExW(viewer, nullptr, REBARCLASSNAMEW, nullptr);
        HWND box = GetDlgItem(rebar, ControlMemoryViewerAddress);
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(box, &info));
        SetWindowTextW(info.hwndItem, L"7E0010");
        PostMessageW(info.hwndItem, WM_KEYDOWN, VK_RETURN, 0);
        PumpFor(loop, 100);
        HWND view = FindWindowExW(viewer, nullptr, MemoryViewerView::ClassName(), nullptr);
        ASSERT_NE(view, nullptr);
        PostMessageW(view, WM_CHAR, L'5', 0);
        PostMessageW(view, WM_CHAR, L'A', 0);
        PumpFor(loop, 200);

        EXPECT_EQ(ReadThroughEngine(frame.Engine(), 0x7E0010), 0x5A) << BoxTexts(boxes);
        DestroyWindow(window);
        PumpFor(loop, 50);
    }
    engine::InstallEngineEnvironment(nullptr);
    environment.reset();
    SetCurrentDirectoryW(platform::Wide(original));
    tests::RemoveTree(folder);
#endif
}

} // namespace
} // namespace vorlan::shell
