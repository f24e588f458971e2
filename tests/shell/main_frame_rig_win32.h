// A main window over the recording engine for the in-process tests: a class factory that hands
// out the test's engine (or fails), a fresh current folder with the language and tool folders
// the frame's settings point to, and helpers that send commands and open drop-downs.
#pragma once

#include "platform/com/com_object.h"
#include "resources/resource_ids.h"
#include "shell/main_frame_win32.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/recording_engine.h"
#include "tests/support/recording_engine_factory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::tests {

// The engine the frame's factory hands out (or none while g_frame_factory_fails is set); set by
// the test before the frame is created.
inline RecordingEngine*& g_frame_engine = RecordingEngineFactory::engine;
inline bool& g_frame_factory_fails = RecordingEngineFactory::fails;

inline platform::HResult MakeFrameTestFactory(platform::ClassFactory** out) {
    return RecordingEngineFactory::Make(out);
}

inline bool Called(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

inline std::u16string MenuItemText(HMENU menu, UINT position) {
    wchar_t text[512] = {};
    GetMenuStringW(menu, position, text, 511, MF_BYPOSITION);
    return platform::FromWide(text);
}

// The ids of a drop-down's items, submenus skipped.
inline std::vector<UINT> MenuIds(HMENU menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (!GetSubMenu(menu, i))
            ids.push_back(GetMenuItemID(menu, i));
    }
    return ids;
}

inline bool Grayed(HMENU menu, UINT id) {
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

inline bool Checked(HMENU menu, UINT id) {
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

class FrameRig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::CreateComObject(&m_engine, &m_calls), platform::result::Ok);
        g_frame_engine = m_engine;
        g_frame_factory_fails = false;
        engine::SettingsBlock& settings = m_engine->Settings();
        // Another instance elsewhere must not take this window's start-up.
        settings.run_one_only = false;
        settings.renderer.windowing = true;
        // Only the reasons a test adds pause the engine.
        settings.renderer.run_background = true;
        settings.wait_for_menu = false;
        engine::CopySettingsText(settings.dll_name, u"");
        m_temp.MakeFolder(L"lang");
        m_temp.MakeFolder(L"tools\\vrcom\\rps");
        m_temp.MakeFolder(L"tools\\vrcom\\bin");
        engine::CopySettingsText(settings.plugin_lng_dir, Folder(L"lang"));
        engine::CopySettingsText(settings.plugin_vr_dir, Folder(L"tools"));
    }
    void TearDown() override {
        Close();
        g_frame_engine = nullptr;
        if (m_engine)
            m_engine->Release();
    }

    // The folder below the test's own, with the trailing separator the settings keep.
    std::u16string Folder(const std::wstring& relative) const {
        return platform::FromWide((m_temp / relative + L"\\").c_str());
    }
    std::u16string PathOf(const std::wstring& relative) const {
        return platform::FromWide((m_temp / relative).c_str());
    }
    void InstallEnglish() {
        ASSERT_TRUE(m_temp.CopyFixture(L"lang_english.dll", L"lang\\english.dll"));
    }
    void InstallTestTool() {
        ASSERT_TRUE(m_temp.CopyFixture(L"test_tools.dll", L"tools\\vrcom\\bin\\test_tools.dll"));
        ASSERT_TRUE(WriteWholeFile(m_temp / L"tools\\vrcom\\rps\\tools.xml",
                                   "<?xml version=\"1.0\"?>\n<repository>\n"
                                   "  <comclass file=\"test_tools.dll\" "
                                   "clsid=\"{a1b2c3d4-0001-4000-8000-000000000001}\"/>\n"
                                   "</repository>\n"));
    }
    std::vector<std::string> ToolReport() const {
        std::vector<std::string> lines;
        std::istringstream text(ReadWholeFile(m_temp / L"extension_tool_report.txt"));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // Creates the main window with the engine's settings as the test left them.
    HWND Open(shell::CommandLine command_line = shell::CommandLine()) {
        if (m_engine)
            m_engine->Restart(); // the last window shut it down
        m_frame = std::make_unique<shell::MainFrame>(&MakeFrameTestFactory, m_loop,
                                                     std::move(command_line));
        m_window = m_frame->Create(GetModuleHandleW(nullptr));
        PumpPending();
        return m_window;
    }
    // Ends the frame (its teardown) and drains what its window left in the queue.
    void Close() {
        m_frame.reset();
        m_window = nullptr;
        PumpPending();
    }
    // Closes the window as the user would (WM_CLOSE); true when it is gone within the time.
    bool CloseWindow() {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        HWND window = m_window;
        return PumpUntil([window] { return !IsWindow(window); });
    }
    // Sends the command and returns the engine's calls it made.
    std::vector<std::string> Command(UINT id) {
        m_engine->ClearCalls();
        SendMessageW(m_window, WM_COMMAND, id, 0);
        return m_engine->Calls();
    }
    // The drop-down at the given positions of the window's menu (top level first).
    HMENU Popup(std::initializer_list<int> positions) const {
        HMENU menu = GetMenu(m_window);
        for (int position : positions)
            menu = menu ? GetSubMenu(menu, position) : nullptr;
        return menu;
    }
    // Opens the drop-down as the menu loop would.
    HMENU Opened(std::initializer_list<int> positions) {
        HMENU popup = Popup(positions);
        SendMessageW(m_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return popup;
    }
    std::wstring Title() const {
        wchar_t title[256] = {};
        GetWindowTextW(m_window, title, 255);
        return title;
    }
    SIZE ClientSize() const {
        RECT client{};
        GetClientRect(m_window, &client);
        return SIZE{client.right, client.bottom};
    }

    TempFolder m_temp; // also the current folder, where the test tool writes its report
    CallLog m_calls;   // the engine's calls; it outlives the engine
    RecordingEngine* m_engine = nullptr; // the test's own reference, or null once let go
    platform::MessageLoop m_loop;
    std::unique_ptr<shell::MainFrame> m_frame;
    HWND m_window = nullptr;
};

} // namespace vorlan::tests
