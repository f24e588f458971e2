// The program's main window: it owns every front-end object, runs the start-up phases in
// their logged order, serves the menu commands and hands the settings back to the engine at
// the end. One per user-interface thread.
#pragma once

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/plugins/video_plugin_manager.h"
#include "platform/win32/frame_window_win32.h"
#include "shell/capture/capture_dialog_win32.h"
#include "shell/component_host_win32.h"
#include "shell/cursor_auto_hide.h"
#include "shell/cursor_platform_win32.h"
#include "shell/engine_sink_proxy.h"
#include "shell/log_console_win32.h"
#include "shell/main_frame_rules.h"
#include "shell/main_frame_sink.h"
#include "shell/memory_viewer_frame_win32.h"
#include "shell/menu_updater_win32.h"
#include "shell/pause_arbiter.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/settings_sheet_win32.h"
#include "shell/sharing_manager_win32.h"
#include "shell/sink_window_win32.h"
#include "shell/ui_context.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlan::shell {

// Makes the engine's class factory: the program passes the engine's, the tests their own.
using EngineFactoryFunction = platform::HResult (*)(platform::ClassFactory** out);

class MainFrame final : public platform::FrameWindow<MainFrame> {
public:
    // The class name the tests and the single-instance client find the window by.
    static const wchar_t* ClassName() { return L"VORLAN_MainFrame"; }

    MainFrame(EngineFactoryFunction engine_factory, platform::MessageLoop& loop,
              CommandLine command_line);
    ~MainFrame() override;

    // Registers the class (double clicks, black brush, arrow cursor, icon 128) and creates the
    // window; WM_CREATE runs the start-up phases. Null when creation failed or this instance
    // handed its file to the running one.
    HWND Create(HINSTANCE instance);

    // One line to the log window and, when open, the log file; nothing after teardown began.
    void Log(std::u16string_view text);
    bool LoadRom(const std::u16string& path);
    // The generic "could not open" box (string 213), which points to the log for the reason.
    void ShowOpenFailed();
    void SetTitle(std::u16string_view name);
    void ShowOsdText(const OsdText& text);
    bool Initialized() const { return m_initialized; }
    // Whether a reason of the cursor rule holds now (CursorReason).
    bool HasCursorReason(std::int32_t reason) const { return m_cursor.HasReason(reason); }
    engine::IEngine* Engine() const { return m_engine; }

    static std::span<const platform::MessageEntry<MainFrame>> MessageMap();

private:
    class Sink;

    // Holds back the commands that arrive while the settings sheet runs (see OnSetting).
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

    LRESULT OnCreate(WPARAM, LPARAM);
    bool RunStartupPhases();
    bool CreateEngine();
    void RunRemainingSection();
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnInitMenuPopup(WPARAM, LPARAM);
    LRESULT OnDropFiles(WPARAM, LPARAM);
    LRESULT OnCopyData(WPARAM, LPARAM);
    LRESULT OnOpenHandedFile(WPARAM, LPARAM);
    LRESULT OnMoveSize(WPARAM, LPARAM);
    LRESULT OnActivateApp(WPARAM, LPARAM);
    LRESULT OnEnterMenuLoop(WPARAM, LPARAM);
    LRESULT OnExitMenuLoop(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLeftButton(WPARAM, LPARAM);
    LRESULT OnLeftDoubleClick(WPARAM, LPARAM);
    LRESULT DragPicture(UINT message, LPARAM lparam);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnApp(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBackground(WPARAM, LPARAM);
    LRESULT OnSysCommand(WPARAM, LPARAM);
    LRESULT OnSizing(WPARAM, LPARAM);
    LRESULT OnShowMessages(WPARAM, LPARAM);

    void OnOpen(UINT, UINT, HWND);
    void OnReset(UINT, UINT, HWND);
    void OnRelease(UINT, UINT, HWND);
    void OnExit(UINT, UINT, HWND);
    void OnSwitchScreen(UINT, UINT, HWND);
    void OnShowLog(UINT, UINT, HWND);
    void OnDumpSpc(UINT, UINT, HWND);
    void OnWindowSize(UINT, UINT, HWND);
    void OnLanguage(UINT, UINT, HWND);
    void OnSlot(UINT, UINT, HWND);
    void OnController(UINT, UINT, HWND);
    void OnPauseToggle(UINT, UINT, HWND);
    void OnSoundSwitch(UINT, UINT, HWND);
    void OnToolCommand(UINT, UINT, HWND);
    void OnSwitchMenu(UINT, UINT, HWND);
    void OnRecentFile(UINT, UINT, HWND);
    void OnTopMost(UINT, UINT, HWND);
    // The about box and the screen capture.
    void OnAbout(UINT, UINT, HWND);
    void OnScreenCapture(UINT, UINT, HWND);

    // The memory viewers (commands 40111 to 40114).
    void OnMemoryViewer(UINT, UINT, HWND);
    void CreateMemoryViewers();
    void OnSetting(UINT, UINT, HWND); // settings sheet
    // A file dropped or handed over by a second start: loaded now, or once the sheet closes.
    void OpenHandedFile(const std::u16string& path);

    void ReadSettings();
    void WriteSettings();
    void LoadMainMenu();
    void ShowMenu(bool show);
    void SetCaption(bool show);
    void SetTopmost(bool on);
    void RestorePlacement();
    void SavePlacement();
    std::u16string RomName();

    EngineFactoryFunction m_engineFactory;
    platform::MessageLoop& m_loop;
    HINSTANCE m_instance = nullptr;
    Win32SinkWindow m_sinkWindow;

    AspectSizer m_aspect;
    WindowPlacementMixin m_placement;
    std::unique_ptr<engine::SettingsBlock> m_settings;
    std::unique_ptr<ResourceManager> m_resources;
    std::unique_ptr<SharingManager> m_sharing;
    PauseArbiter m_pause;
    Win32CursorPlatform m_cursorPlatform;
    CursorAutoHide m_cursor{m_cursorPlatform};
    CommandLine m_commandLine;
    output::VideoPluginManager m_videoPlugins;
    ComponentHost m_tools;
    engine::IEngine* m_engine = nullptr;
    EngineSinkProxy* m_sinkProxy = nullptr;
    MainFrameSink m_sink;
    MenuUpdater m_menuUpdater;
    HMENU m_menu = nullptr;
    HACCEL m_accelerators = nullptr;
    std::unique_ptr<LogConsole> m_logConsole;
    SlotState m_slots;
    bool m_inMenuLoop = false;
    bool m_initialized = false;
    bool m_tornDown = false;
    bool m_menuHidden = false;
    std::vector<std::u16string> m_languageFiles;
    UiContext m_context;
    CaptureDialogHolder m_capture{m_loop};

    // The memory viewers, made once the context exists; they live as long as the window.
    std::array<std::unique_ptr<MemoryViewerFrame>, engine::MemoryViewerCount> m_memoryViewers;
    SettingsSheet m_settingsSheet; // its window exists only while it runs
    bool m_settingsSheetRunning = false;
    std::optional<std::u16string> m_handedFile;  // received, waiting for its posted open
    std::optional<std::u16string> m_waitingFile; // handed over while the sheet ran
    struct WaitingCommand {
        WPARAM wparam;
        LPARAM lparam;
    };
    std::vector<WaitingCommand> m_waitingCommands; // posted while the sheet ran, in order
};

} // namespace vorlan::shell
