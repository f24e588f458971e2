#include "shell/main_frame_win32.h"

#include "engine/engine_control.h"
#include "platform/win32/client_drag_win32.h"
#include "resources/resource_ids.h"
#include "shell/about_dialog_win32.h"
#include "shell/log_file.h"
#include "shell/prompt_texts_win32.h"
#include "shell/version.h"

#include <algorithm>
#include <commdlg.h>
#include <cwchar>
#include <shellapi.h>
#include <utility>

namespace vorlan::shell {

using platform::FromWide;
using platform::OnCommand;
using platform::OnCommandRange;
using platform::OnMessage;
using platform::Wide;

namespace {

constexpr UINT_PTR TimerCursor = 1;
constexpr UINT_PTR TimerSram = 2;
constexpr UINT MessageFocus = WM_APP;
// The file a second start handed over, opened from the queue after its sender was answered.
constexpr UINT MessageOpenHandedFile = WM_APP + 1;
// A bound on the commands held while the settings sheet runs: a flood is dropped beyond it.
constexpr std::size_t MaxWaitingCommands = 64;

std::u16string Banner() {
    return FromWide(L"" VORLAN_VERSION_TEXT "\n" __DATE__ "\n" VORLAN_OWNER_TEXT "\n\n");
}

// printf-style with up to two numbers; the formats come from our own string table.
std::u16string FormatNumbers(const std::u16string& format, std::int32_t first,
                             std::int32_t second) {
    wchar_t buffer[1024] = {};
    _snwprintf(buffer, 1023, Wide(format), first, second);
    return FromWide(buffer);
}

} // namespace

MainFrame::MainFrame(EngineFactoryFunction engine_factory, platform::MessageLoop& loop,
                     CommandLine command_line)
    : m_engineFactory(engine_factory), m_loop(loop),
      m_settings(std::make_unique<engine::SettingsBlock>()), m_commandLine(std::move(command_line)),
      m_sink(m_sinkWindow, m_pause.InactiveFlag()) {
    CoInitialize(nullptr);
    // From the first line on, so that the log window shows the whole run when it opens.
    m_logConsole = std::make_unique<LogConsole>(m_loop);
    m_sink.SetLog(m_logConsole.get());
}

MainFrame::~MainFrame() {
    m_capture.Close(); // the capture stage leaves the engine's chain while there is one
    m_initialized = false;
    for (std::unique_ptr<MemoryViewerFrame>& viewer : m_memoryViewers)
        viewer.reset(); // an open viewer hands its settings to the engine first
    m_videoPlugins.SetEngine(nullptr);
    m_tools.TerminateAll();
    if (m_engine) {
        m_engine->TransferSettings(m_settings.get(), 1);
        // Extension tools may still hold the engine: it is shut down on purpose, and only our
        // own reference is released.
        engine::IEngineControl* control = nullptr;
        if (m_engine->QueryInterface(engine::IEngineControl::Iid,
                                     reinterpret_cast<void**>(&control)) >= 0 &&
            control) {
            control->Shutdown();
            control->Release();
        }
        // The exit writes the game's battery files: a save that was not written is told
        // even though the window has gone.
        ShowWaitingMessages(m_sink, nullptr);
        m_engine->Release();
        m_engine = nullptr;
    }
    if (m_sinkProxy) {
        m_sinkProxy->Detach();
        m_sinkProxy->Release();
        m_sinkProxy = nullptr;
    }
    m_tornDown = true;
    m_sinkWindow.SetWindow(nullptr);
    m_sharing.reset();
    m_sink.SetLog(nullptr);
    m_logConsole.reset();
    m_resources.reset();
    CoUninitialize();
    if (m_menu && (!m_window || GetMenu(m_window) != m_menu))
        DestroyMenu(m_menu);
    Destroy();
}

HWND MainFrame::Create(HINSTANCE instance) {
    m_instance = instance;
    HICON icon = LoadIconW(ResourceManager::OwnModule(), MAKEINTRESOURCEW(MenuMain));
    if (!RegisterClassOnce(ClassName(), instance, CS_DBLCLKS, icon, LoadCursorW(nullptr, IDC_ARROW),
                           static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))))
        return nullptr;
    return CreateRaw(ClassName(), instance, nullptr, L"VORLAN", WS_OVERLAPPEDWINDOW, 0,
                     DefaultRect(), nullptr);
}

void MainFrame::Log(std::u16string_view text) {
    if (m_tornDown)
        return;
    const std::u16string line(text);
    m_sink.Log(line.c_str());
}

// --- Start-up ----------------------------------------------------------------------------------

LRESULT MainFrame::OnCreate(WPARAM, LPARAM) {
    m_sinkWindow.SetWindow(m_window);
    if (!RunStartupPhases())
        return -1;
    RestorePlacement();
    return 0;
}

bool MainFrame::RunStartupPhases() {
    Log(Banner());
    Log(u"Initializing MainFrame.\n");
    m_accelerators = LoadAcceleratorsW(ResourceManager::OwnModule(), MAKEINTRESOURCEW(MenuMain));
    m_loop.SetAccelerators(m_window, m_accelerators);
    DragAcceptFiles(m_window, TRUE);

    Log(u"Parsing command line ... ");
    const std::u16string file = m_commandLine.FileName();
    Log(u"OK\n");

    if (!CreateEngine())
        return false;

    Log(u"Initializing sharing manager ... ");
    m_sharing = std::make_unique<SharingManager>();
    if (!m_sharing->Usable()) {
        Log(u"Failed\n");
    } else {
        if (m_settings->run_one_only && m_sharing->HasRunningReceiver()) {
            if (!file.empty())
                m_sharing->SendToRunning(file);
            return false;
        }
        m_sharing->SetReceiver(m_window);
        Log(u"OK\n");
    }

    Log(u"Initializing resource manager ... ");
    ChooseFirstStartLanguage(*m_settings);
    m_resources = CreateLanguageResources(*m_settings);
    m_sink.SetStrings(m_resources.get());
    Log(u"OK\n");

    Log(u"Initializing remaining section ... \n\n");
    RunRemainingSection();
    Log(u"\nAll initialization phases are completed.\n\n");
    m_initialized = true;
    return true;
}

bool MainFrame::CreateEngine() {
    Log(u"Initializing VORLAN-COM ... ");
    platform::ClassFactory* factory = nullptr;
    if (!m_engineFactory || m_engineFactory(&factory) < 0 || !factory ||
        factory->CreateInstance(nullptr, engine::IEngine::Iid,
                                reinterpret_cast<void**>(&m_engine)) < 0 ||
        !m_engine) {
        if (factory)
            factory->Release();
        m_engine = nullptr;
        Log(u"Failed\n");
        MessageBoxW(m_window, L"The emulation engine could not be created.", L"Error",
                    MB_OK | MB_ICONERROR);
        return false;
    }
    if (platform::CreateComObject(&m_sinkProxy) >= 0) {
        m_sinkProxy->Attach(&m_sink);
        m_engine->SetEventSink(m_sinkProxy);
    }
    engine::EngineInit init{m_window, m_instance};
    m_engine->Initialize(&init);
    ReadSettings();
    m_sink.SetSettings(m_settings.get());
    factory->Release();
    Log(u"OK\n\n");
    return true;
}

void MainFrame::RunRemainingSection() {
    LoadMainMenu();
    SetMenu(m_window, m_menu);
    m_aspect = AspectSizer{m_settings->renderer.fix_aspect, 4, 3};
    m_menuHidden = false;

    ReadSettings();
    const engine::WindowPosition& stored = m_settings->main_window_position;
    if (stored.right - stored.left <= 0 || stored.bottom - stored.top <= 0)
        OnWindowSize(CommandWindowSize2, 0, nullptr);
    SetTopmost(m_settings->window_top_most);

    m_context = UiContext{m_settings.get(), m_resources.get(), &m_videoPlugins, m_window, m_engine};
    m_pause.SetContext(m_context);
    m_cursor.SetContext(m_context);
    CreateMemoryViewers();

    SetTitle(m_resources->LoadString(StringUntitled));
    SetTimer(m_window, TimerCursor, 500, nullptr);
    SetTimer(m_window, TimerSram, 600000, nullptr);

    const std::u16string file = m_commandLine.FileName();
    if (!file.empty())
        LoadRom(file);
    else if (m_settings->load_last_loaded_rom)
        LoadRom(std::u16string(m_settings->load_rom[0]));

    // One toggle at most: a stored full screen under "save_screen_mode", or "-f".
    ReadSettings();
    if (FullScreenPosts(m_settings->save_screen_mode, m_settings->renderer.windowing,
                        m_commandLine.fullScreen) > 0) {
        m_settings->renderer.windowing = true;
        WriteSettings();
        PostMessageW(m_window, WM_COMMAND, CommandSwitchScreen, 0);
    }

    m_videoPlugins.SetSettings(m_settings.get());
    m_videoPlugins.SetResources(m_resources.get());
    m_videoPlugins.SetEngine(m_engine);
    m_videoPlugins.Init();
    m_tools.Init(m_window, m_engine, m_settings.get());
    m_menuUpdater.SetPointers(&m_languageFiles, &m_pause, &m_slots, &m_tools);
    m_menuUpdater.SetContext(m_context);
}

void MainFrame::LoadMainMenu() {
    HMENU menu = LoadMenuW(m_resources ? m_resources->Module() : ResourceManager::OwnModule(),
                           MAKEINTRESOURCEW(MenuMain));
    if (!menu)
        menu = LoadMenuW(ResourceManager::OwnModule(), MAKEINTRESOURCEW(MenuMain));
    m_menu = menu;
    m_menuUpdater.RecordPopups(m_menu);
}

// --- Settings, title, texts --------------------------------------------------------------------

void MainFrame::ReadSettings() {
    if (m_engine)
        m_engine->TransferSettings(m_settings.get(), 0);
}

void MainFrame::WriteSettings() {
    if (m_engine)
        m_engine->TransferSettings(m_settings.get(), 1);
}

std::u16string MainFrame::RomName() {
    char16_t name[1024] = {};
    if (!m_engine || m_engine->GetRomName(name, 1024) < 0)
        return {};
    name[1023] = u'\0';
    return name;
}

void MainFrame::SetTitle(std::u16string_view name) {
    const std::u16string title =
        WindowTitle(m_resources ? m_resources->LoadString(StringTitle) : u"", name);
    SetWindowTextW(m_window, Wide(title));
}

void MainFrame::ShowOsdText(const OsdText& text) {
    if (!m_engine || !m_resources)
        return;
    const std::u16string shown =
        FormatNumbers(m_resources->LoadFormat(text.id), text.first, text.second);
    m_engine->ShowText(shown.c_str());
}

void MainFrame::ShowOpenFailed() {
    const std::u16string text = m_resources ? m_resources->LoadString(StringOpenFailed) : u"";
    MessageBoxW(m_window, Wide(text), L"Error", MB_OK);
}

bool MainFrame::LoadRom(const std::u16string& path) {
    if (!m_engine)
        return false;
    const std::uint64_t mark = m_sink.MessageMark();
    if (m_engine->LoadRom(path.c_str()) < 0) {
        // An image the machine refused took the previous game out: the title says so at
        // once, not only after the box is answered.
        if (m_resources && m_engine->IsRomLoaded() != 0)
            SetTitle(m_resources->LoadString(StringUntitled));
        // The engine's own boxes say why (the save that could not be written, the archiver
        // that is missing); the generic one only when it gave none.
        if (m_sink.MessageMark() == mark)
            ShowOpenFailed();
        return false;
    }
    ReadSettings();
    std::u16string name = TrimTrailingSpaces(RomName());
    if (name.empty() && m_resources)
        name = m_resources->LoadString(StringUntitled);
    SetTitle(name);
    m_pause.RemoveReason(PauseUser);
    m_cursor.RemoveReason(0);
    return true;
}

// --- Window messages ---------------------------------------------------------------------------

std::span<const platform::MessageEntry<MainFrame>> MainFrame::MessageMap() {
    static constexpr platform::MessageEntry<MainFrame> map[] = {
        OnMessage(WM_CREATE, &MainFrame::OnCreate),
        OnMessage(WM_DESTROY, &MainFrame::OnDestroy),
        OnMessage(WM_CLOSE, &MainFrame::OnClose),
        OnMessage(WM_INITMENUPOPUP, &MainFrame::OnInitMenuPopup),
        OnMessage(WM_DROPFILES, &MainFrame::OnDropFiles),
        OnMessage(WM_COPYDATA, &MainFrame::OnCopyData),
        OnMessage(WM_MOVE, &MainFrame::OnMoveSize),
        OnMessage(WM_SIZE, &MainFrame::OnMoveSize),
        OnMessage(WM_ACTIVATEAPP, &MainFrame::OnActivateApp),
        OnMessage(WM_ENTERMENULOOP, &MainFrame::OnEnterMenuLoop),
        OnMessage(WM_EXITMENULOOP, &MainFrame::OnExitMenuLoop),
        OnMessage(WM_MOUSEMOVE, &MainFrame::OnMouseMove),
        OnMessage(WM_NCMOUSEMOVE, &MainFrame::OnMouseMove),
        OnMessage(WM_LBUTTONDOWN, &MainFrame::OnLeftButton),
        OnMessage(WM_LBUTTONDBLCLK, &MainFrame::OnLeftDoubleClick),
        OnMessage(WM_TIMER, &MainFrame::OnTimer),
        OnMessage(WM_KILLFOCUS, &MainFrame::OnKillFocus),
        OnMessage(WM_SETFOCUS, &MainFrame::OnSetFocus),
        OnMessage(MessageFocus, &MainFrame::OnApp),
        OnMessage(MessageOpenHandedFile, &MainFrame::OnOpenHandedFile),
        OnMessage(WM_PAINT, &MainFrame::OnPaint),
        OnMessage(WM_ERASEBKGND, &MainFrame::OnEraseBackground),
        OnMessage(WM_SYSCOMMAND, &MainFrame::OnSysCommand),
        OnMessage(WM_SIZING, &MainFrame::OnSizing),
        OnMessage(Win32SinkWindow::MessageShowMessages, &MainFrame::OnShowMessages),
        OnCommand(CommandLoadRom, &MainFrame::OnOpen),
        OnCommand(CommandResetSoft, &MainFrame::OnReset),
        OnCommand(CommandRelease, &MainFrame::OnRelease),
        OnCommand(CommandExit, &MainFrame::OnExit),
        OnCommand(CommandSwitchScreen, &MainFrame::OnSwitchScreen),
        OnCommand(CommandShowLog, &MainFrame::OnShowLog),
        OnCommand(CommandDumpSpc, &MainFrame::OnDumpSpc),
        OnCommandRange(CommandWindowSize1, CommandWindowSize3, &MainFrame::OnWindowSize),
        OnCommandRange(CommandLanguageOwn, CommandLanguageLast, &MainFrame::OnLanguage),
        OnCommandRange(CommandSaveSlot0, CommandSaveSlot0 + 9, &MainFrame::OnSlot),
        OnCommandRange(CommandRestoreSlot0, CommandRestoreSlot0 + 9, &MainFrame::OnSlot),
        OnCommandRange(CommandChangeSaveSlot0, CommandChangeSaveSlot0 + 9, &MainFrame::OnSlot),
        OnCommand(CommandSaveCurrentSlot, &MainFrame::OnSlot),
        OnCommand(CommandRestoreCurrentSlot, &MainFrame::OnSlot),
        OnCommand(CommandResetHard, &MainFrame::OnReset),
        OnCommand(CommandIncrementSlot, &MainFrame::OnSlot),
        OnCommand(CommandDecrementSlot, &MainFrame::OnSlot),
        OnCommand(CommandJoypadSwitch, &MainFrame::OnController),
        OnCommand(CommandMouseSwitch, &MainFrame::OnController),
        OnCommand(CommandPause, &MainFrame::OnPauseToggle),
        OnCommand(CommandMultitapSwitch, &MainFrame::OnController),
        OnCommand(CommandSoundSwitch, &MainFrame::OnSoundSwitch),
        OnCommandRange(CommandToolFirst, CommandToolFirst + 9, &MainFrame::OnToolCommand),
        OnCommand(CommandSwitchMenu, &MainFrame::OnSwitchMenu),
        OnCommandRange(CommandChangeSlotRange0, CommandChangeSlotRange0 + 9, &MainFrame::OnSlot),
        OnCommandRange(CommandRestoreHistory0, CommandRestoreHistory0 + 9, &MainFrame::OnSlot),
        OnCommandRange(CommandRecentFirst, CommandRecentLast, &MainFrame::OnRecentFile),
        OnCommand(CommandTopMost, &MainFrame::OnTopMost),
        OnCommand(CommandAbout, &MainFrame::OnAbout),
        OnCommand(CommandScreenCapture, &MainFrame::OnScreenCapture),
        OnCommandRange(CommandMemoryViewer1, CommandMemoryViewer1 + 3, &MainFrame::OnMemoryViewer),
        OnCommand(CommandSetting, &MainFrame::OnSetting), // settings sheet
    };
    return map;
}

LRESULT MainFrame::OnDestroy(WPARAM, LPARAM) {
    if (m_sharing)
        m_sharing->ClearReceiver(); // a later start must not hand its file to a closed window
    KillTimer(m_window, TimerCursor);
    KillTimer(m_window, TimerSram);
    SavePlacement();
    PostQuitMessage(0);
    return 0;
}

LRESULT MainFrame::OnClose(WPARAM, LPARAM) {
    ReadSettings();
    if (m_settings->confirm_exit && m_resources) {
        const PromptTexts prompt = ExitPrompt(m_resources.get());
        if (MessageBoxW(m_window, Wide(prompt.text), Wide(prompt.caption), MB_YESNO) != IDYES)
            return 0;
    }
    if (m_engine) {
        m_engine->Pause();
        ReadSettings();
        if (!m_settings->renderer.windowing) {
            m_engine->SwitchScreen(0);
            ReadSettings();
            // Stored as full screen, so that "save_screen_mode" brings it back next time.
            m_settings->renderer.windowing = false;
            WriteSettings();
        }
    }
    DestroyWindow(m_window);
    return 0;
}

LRESULT MainFrame::OnInitMenuPopup(WPARAM wparam, LPARAM) {
    if (m_initialized)
        m_menuUpdater.OnInitMenuPopup(reinterpret_cast<HMENU>(wparam));
    return 0;
}

LRESULT MainFrame::OnDropFiles(WPARAM wparam, LPARAM) {
    HDROP drop = reinterpret_cast<HDROP>(wparam);
    // The length first: a longer name would come back cut to the buffer, naming another file.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    wchar_t path[MaxHandOverPath + 1] = {};
    if (length > 0 && length <= MaxHandOverPath)
        DragQueryFileW(drop, 0, path, MaxHandOverPath + 1);
    DragFinish(drop);
    if (length > MaxHandOverPath) {
        Log(u"A dropped file's name is longer than 1023 characters; it was not opened.\n");
        ShowOpenFailed();
        return 0;
    }
    if (length > 0)
        OpenHandedFile(FromWide(path));
    return 0;
}

LRESULT MainFrame::OnCopyData(WPARAM, LPARAM lparam) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!m_sharing || !data)
        return 0;
    // The sender waits inside its send until this returns: the load, with the boxes it may
    // show, runs from the queue once the sender has its answer. Of several handed over before
    // that, the last one opens.
    if (std::optional<std::u16string> path =
            HandOverPath(data->dwData, data->lpData, data->cbData)) {
        m_handedFile = std::move(path);
        PostMessageW(m_window, MessageOpenHandedFile, 0, 0);
    }
    return 0;
}

LRESULT MainFrame::OnOpenHandedFile(WPARAM, LPARAM) {
    if (std::optional<std::u16string> path = std::exchange(m_handedFile, std::nullopt))
        OpenHandedFile(*path);
    return 0;
}

bool MainFrame::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // A command posted while the sheet runs (a shortcut accepted in the background, a tool's,
    // another program's) would re-read or write the settings block the sheet is editing, as a
    // load does: it waits, like a handed file, until the sheet has closed and its settings
    // went back. The settings command itself only brings the open sheet to the front.
    if (message == WM_COMMAND && m_settingsSheetRunning && LOWORD(wparam) != CommandSetting) {
        if (m_waitingCommands.size() < MaxWaitingCommands)
            m_waitingCommands.push_back({wparam, lparam});
        result = 0;
        return true;
    }
    return platform::FrameWindow<MainFrame>::HandleMessage(message, wparam, lparam, result);
}

void MainFrame::OpenHandedFile(const std::u16string& path) {
    // The open settings sheet edits the settings block the load re-reads from the engine, so
    // the file waits for the sheet to close; of several, the last one handed over opens.
    if (m_settingsSheetRunning) {
        m_waitingFile = path;
        return;
    }
    LoadRom(path);
}

LRESULT MainFrame::OnMoveSize(WPARAM, LPARAM) {
    if (m_engine)
        m_engine->UpdateWindow();
    if (m_initialized && m_settings->renderer.windowing) {
        if (IsZoomed(m_window)) {
            if (m_settings->auto_hide_caption)
                SetCaption(false);
        } else {
            SetCaption(true);
            ShowMenu(!m_menuHidden);
        }
    }
    UseDefault();
    return 0;
}

LRESULT MainFrame::OnActivateApp(WPARAM wparam, LPARAM) {
    // An activation during start-up (the window shows before the phases end) waits for them.
    if (!m_engine || !m_initialized || m_engine->IsInitialized() != platform::result::Ok)
        return 0;
    m_engine->SetActive(wparam ? 1 : 0);
    if (wparam)
        m_pause.RemoveReason(PauseInactive);
    else
        m_pause.AddReason(PauseInactive);
    return 0;
}

LRESULT MainFrame::OnEnterMenuLoop(WPARAM, LPARAM) {
    m_cursor.ShowCursorOnce();
    m_inMenuLoop = true;
    m_pause.AddReason(PauseMenu);
    m_cursor.AddReason(CursorMenu); // the pointer stays over a drop-down that covers the picture
    return 0;
}

LRESULT MainFrame::OnExitMenuLoop(WPARAM, LPARAM) {
    m_inMenuLoop = false;
    m_pause.RemoveReason(PauseMenu);
    m_cursor.RemoveReason(CursorMenu);
    return 0;
}

LRESULT MainFrame::OnMouseMove(WPARAM, LPARAM lparam) {
    const std::int32_t x = static_cast<short>(LOWORD(lparam));
    const std::int32_t y = static_cast<short>(HIWORD(lparam));
    if (m_initialized) {
        const bool full_screen = !m_settings->renderer.windowing;
        const bool applies = full_screen ? !m_cursor.HasReason(0)
                                         : m_settings->auto_hide_caption && IsZoomed(m_window);
        if (applies) {
            const bool has_menu = GetMenu(m_window) != nullptr;
            const bool want = y < GetSystemMetrics(SM_CYMENU);
            if (want != has_menu) {
                SetMenu(m_window, want ? m_menu : nullptr);
                if (!full_screen)
                    SetCaption(false);
                if (m_engine)
                    m_engine->UpdateWindow();
            }
        }
    }
    m_cursor.OnMouseMove(x, y);
    return 0;
}

LRESULT MainFrame::OnLeftButton(WPARAM, LPARAM lparam) {
    return DragPicture(WM_NCLBUTTONDOWN, lparam);
}

LRESULT MainFrame::OnLeftDoubleClick(WPARAM, LPARAM lparam) {
    return DragPicture(WM_NCLBUTTONDBLCLK, lparam);
}

// A drag on the picture moves the window, a double click maximises it, as on the title bar;
// with the emulated mouse the clicks are the game's. A plain click starts no move: one begun on
// the press alone would outlive the click and take the next one (on the menu, say) to end.
LRESULT MainFrame::DragPicture(UINT message, LPARAM lparam) {
    ReadSettings();
    if (!m_settings->renderer.windowing || m_cursor.HasReason(0))
        return 0;
    if (message == WM_NCLBUTTONDOWN) {
        platform::DragByClientArea(m_window, lparam);
        return 0;
    }
    POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(m_window, &point);
    PostMessageW(m_window, message, HTCAPTION, MAKELPARAM(point.x, point.y));
    return 0;
}

LRESULT MainFrame::OnTimer(WPARAM wparam, LPARAM) {
    if (wparam == TimerCursor)
        m_cursor.OnTimer();
    else if (wparam == TimerSram && m_engine)
        m_engine->SaveSram();
    return 0;
}

// The focus reason is decided once the focus change has settled: posted, not applied here.
LRESULT MainFrame::OnKillFocus(WPARAM, LPARAM) {
    PostMessageW(m_window, MessageFocus, 0, 0);
    UseDefault();
    return 0;
}

LRESULT MainFrame::OnSetFocus(WPARAM, LPARAM) {
    PostMessageW(m_window, MessageFocus, 1, 0);
    UseDefault();
    return 0;
}

LRESULT MainFrame::OnApp(WPARAM wparam, LPARAM) {
    m_cursor.SetFocus(wparam != 0);
    return 0;
}

LRESULT MainFrame::OnPaint(WPARAM, LPARAM) {
    if (!m_engine) {
        UseDefault();
        return 0;
    }
    PAINTSTRUCT paint;
    BeginPaint(m_window, &paint);
    m_engine->Repaint();
    EndPaint(m_window, &paint);
    return 0;
}

LRESULT MainFrame::OnEraseBackground(WPARAM, LPARAM) {
    InvalidateRect(m_window, nullptr, FALSE);
    return 1;
}

LRESULT MainFrame::OnSysCommand(WPARAM wparam, LPARAM) {
    const WPARAM command = wparam & 0xFFF0;
    if (m_engine && (command == SC_SCREENSAVE || command == SC_MONITORPOWER) &&
        m_engine->IsRunning() == 0)
        return 1;
    UseDefault();
    return 0;
}

LRESULT MainFrame::OnSizing(WPARAM wparam, LPARAM lparam) {
    auto* rect = reinterpret_cast<RECT*>(lparam);
    if (!rect)
        return 0;
    RECT window{}, client{};
    GetWindowRect(m_window, &window);
    GetClientRect(m_window, &client);
    const std::int32_t extra_width = (window.right - window.left) - client.right;
    const std::int32_t extra_height = (window.bottom - window.top) - client.bottom;
    SizingRect sizing{rect->left, rect->top, rect->right, rect->bottom};
    m_aspect.OnSizing(static_cast<std::int32_t>(wparam), sizing, extra_width, extra_height,
                      GetSystemMetrics(SM_CXMINTRACK));
    *rect = RECT{sizing.left, sizing.top, sizing.right, sizing.bottom};
    return 0;
}

LRESULT MainFrame::OnShowMessages(WPARAM, LPARAM) {
    ShowWaitingMessages(m_sink, m_window);
    return 0;
}

// --- Commands ----------------------------------------------------------------------------------

void MainFrame::OnOpen(UINT, UINT, HWND) {
    ReadSettings();
    wchar_t file[MaxHandOverPath + 1] = {};
    wcsncpy(file, Wide(m_settings->load_rom[0]), MaxHandOverPath);
    static const wchar_t filter[] =
        L"All Supported Files\0*.smc;*.fig;*.078;*.048;*.058;*.sfc;*.swc;*.lzh;*.zip;*.rar;"
        L"*.7z;*.cab;*.arj;*.gca;*.yz1;*.tar;*.tgz;*.gz;*.bz2;*.taz\0All Files (*.*)\0*.*\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MaxHandOverPath + 1;
    dialog.lpstrDefExt = L"smc";
    // The current folder stays where it was: the ROM's folder is no place to look for DLLs.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    m_pause.AddReason(PauseOpenDialog);
    const BOOL chosen = GetOpenFileNameW(&dialog);
    m_pause.RemoveReason(PauseOpenDialog);
    if (chosen)
        LoadRom(FromWide(file));
}

void MainFrame::OnReset(UINT id, UINT, HWND) {
    if (m_engine)
        m_engine->Reset(id == CommandResetHard ? 1 : 0);
}

void MainFrame::OnRelease(UINT, UINT, HWND) {
    if (m_engine)
        m_engine->ReleaseRom();
    if (m_resources)
        SetTitle(m_resources->LoadString(StringUntitled));
}

void MainFrame::OnExit(UINT, UINT, HWND) {
    PostMessageW(m_window, WM_CLOSE, 0, 0);
}

void MainFrame::OnSwitchScreen(UINT, UINT, HWND) {
    if (!m_engine)
        return;
    m_engine->SwitchScreen(0);
    ReadSettings();
    ShowMenu(m_settings->renderer.windowing);
    m_menuHidden = false;
    SetCaption(m_settings->renderer.windowing);
    m_cursor.ShowCursorOnce();
    SetTopmost(m_settings->window_top_most);
}

void MainFrame::OnShowLog(UINT, UINT, HWND) {
    m_logConsole->ShowOrFocus(m_window, m_resources ? m_resources->DialogModule(DialogLog)
                                                    : ResourceManager::OwnModule());
}

void MainFrame::OnDumpSpc(UINT, UINT, HWND) {
    if (!m_engine || m_engine->DumpSpc() >= 0 || m_engine->IsRomLoaded() != 0)
        return;
    // The log says which file; the screen says that the dump was not written.
    MessageBeep(MB_OK);
    if (m_resources) {
        std::u16string text = m_resources->LoadString(StringOpenFailed);
        text.resize(std::min(text.size(), text.find(u'\n')));
        m_engine->ShowText(text.c_str());
    }
}

void MainFrame::OnWindowSize(UINT id, UINT, HWND) {
    ShowWindow(m_window, SW_SHOWNORMAL);
    ReadSettings();
    const ClientSize size = WindowSizeFor(id, m_settings->renderer.fix_aspect);
    // Resizes to the client size over the frame as measured now, keeping the top-left corner;
    // true when the client area came out at that size.
    const auto fit = [&](bool through_sizer) {
        RECT window{}, client{};
        GetWindowRect(m_window, &window);
        GetClientRect(m_window, &client);
        RECT target{window.left, window.top,
                    window.left + size.width + (window.right - window.left) - client.right,
                    window.top + size.height + (window.bottom - window.top) - client.bottom};
        if (through_sizer)
            SendMessageW(m_window, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&target));
        SetWindowPos(m_window, HWND_NOTOPMOST, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, 0);
        GetClientRect(m_window, &client);
        return client.bottom == size.height;
    };
    // The menu bar may wrap onto more lines at the new width, which changes the frame's height,
    // so the frame is measured anew after the first resize and the result passes the 4:3 rule.
    // A menu bar just narrowed may lay itself out on one line again at the next resize: a few
    // more rounds until the client area fits.
    fit(false);
    bool fits = fit(true);
    for (int round = 0; round < 3 && !fits; ++round)
        fits = fit(true);
    SetCaption(true);
    ShowMenu(!m_menuHidden);
    SetTopmost(m_settings->window_top_most);
}

void MainFrame::OnLanguage(UINT id, UINT, HWND) {
    if (!m_resources)
        return;
    ReadSettings();
    SwitchLanguage(*m_resources, m_languageFiles, id, *m_settings);
    WriteSettings();
    if (m_engine && m_engine->IsRomLoaded() != 0)
        SetTitle(m_resources->LoadString(StringUntitled));
    HMENU old = m_menu;
    const bool shown = GetMenu(m_window) == old;
    LoadMainMenu();
    if (shown)
        SetMenu(m_window, m_menu);
    if (old && old != m_menu)
        DestroyMenu(old);
}

void MainFrame::OnSlot(UINT id, UINT, HWND) {
    if (!m_engine)
        return;
    const SlotOutcome outcome = RunSlotCommand(*m_engine, m_slots, id);
    if (outcome.beep)
        MessageBeep(MB_OK);
    if (outcome.text)
        ShowOsdText(*outcome.text);
    if (outcome.sendCommand)
        SendMessageW(m_window, WM_COMMAND, *outcome.sendCommand, 0);
}

void MainFrame::OnController(UINT id, UINT, HWND) {
    ReadSettings();
    const ControllerChange change = ChangeController(m_settings->controller_type, id);
    m_settings->controller_type = change.type;
    if (change.text)
        ShowOsdText(OsdText{change.text});
    WriteSettings();
    if (change.mouse)
        m_cursor.AddReason(0);
    else
        m_cursor.RemoveReason(0);
}

void MainFrame::OnPauseToggle(UINT, UINT, HWND) {
    if (m_pause.HasReason(PauseUser))
        m_pause.RemoveReason(PauseUser);
    else
        m_pause.AddReason(PauseUser);
}

void MainFrame::OnSoundSwitch(UINT, UINT, HWND) {
    ReadSettings();
    m_settings->renderer.output_sound = !m_settings->renderer.output_sound;
    WriteSettings();
}

void MainFrame::OnToolCommand(UINT id, UINT, HWND) {
    m_tools.Execute(id - CommandToolFirst);
}

void MainFrame::OnSwitchMenu(UINT, UINT, HWND) {
    m_menuHidden = !m_menuHidden;
    ShowMenu(!m_menuHidden);
}

void MainFrame::OnRecentFile(UINT id, UINT, HWND) {
    ReadSettings();
    const std::optional<std::int32_t> index = RecentIndex(id);
    if (!index) {
        MessageBoxW(m_window, L"Specified history slot is out of range.", L"", MB_OK);
        return;
    }
    LoadRom(std::u16string(m_settings->load_rom[*index]));
}

void MainFrame::OnTopMost(UINT, UINT, HWND) {
    ReadSettings();
    m_settings->window_top_most = !m_settings->window_top_most;
    WriteSettings();
    SetTopmost(m_settings->window_top_most);
}

// --- Window modes ------------------------------------------------------------------------------

void MainFrame::ShowMenu(bool show) {
    const bool has = GetMenu(m_window) != nullptr;
    if (has != show)
        SetMenu(m_window, show ? m_menu : nullptr);
}

void MainFrame::SetCaption(bool show) {
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    const LONG_PTR wanted = show ? (style | WS_CAPTION) : (style & ~LONG_PTR(WS_CAPTION));
    if (wanted == style)
        return;
    SetWindowLongPtrW(m_window, GWL_STYLE, wanted);
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void MainFrame::SetTopmost(bool on) {
    const bool is = (GetWindowLongPtrW(m_window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (is != on)
        SetWindowPos(m_window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
}

void MainFrame::RestorePlacement() {
    m_placement.SetPlacementRecord(&m_settings->main_window_position);
    m_placement.RestorePlacement(m_window);
}

void MainFrame::SavePlacement() {
    m_placement.SavePlacement(m_window);
}

// --- Memory viewers ----------------------------------------------------------------------------

void MainFrame::CreateMemoryViewers() {
    for (std::size_t n = 0; n < m_memoryViewers.size(); ++n) {
        if (!m_memoryViewers[n])
            m_memoryViewers[n] = std::make_unique<MemoryViewerFrame>(static_cast<int>(n), m_loop);
        m_memoryViewers[n]->SetContext(m_context);
        m_memoryViewers[n]->SetPlacementRecord(&m_settings->memory_viewer_position[n]);
    }
}

void MainFrame::OnMemoryViewer(UINT id, UINT, HWND) {
    const std::size_t n = id - CommandMemoryViewer1;
    if (n < m_memoryViewers.size() && m_memoryViewers[n])
        m_memoryViewers[n]->Open(m_window, m_instance);
}

// --- The about box and the screen capture ------------------------------------------------------

void MainFrame::OnAbout(UINT, UINT, HWND) {
    HWND owner = GetActiveWindow();
    AboutDialog dialog;
    dialog.Run(owner ? owner : m_window);
}

void MainFrame::OnScreenCapture(UINT, UINT, HWND) {
    m_capture.OnCommand(m_context);
}

// --- Settings sheet ----------------------------------------------------------------------------

// The sheet edits m_settings as its working copy; the final transfer also carries the page
// shown last when the user cancelled.
void MainFrame::OnSetting(UINT, UINT, HWND) {
    if (HWND sheet = m_settingsSheet.Handle()) {
        SetForegroundWindow(sheet);
        return;
    }
    m_pause.AddReason(PauseSettings);
    m_settingsSheet.SetContext(m_context);
    m_settingsSheetRunning = true;
    m_settingsSheet.Run(m_window);
    m_settingsSheetRunning = false;
    m_aspect = AspectSizer{m_settings->renderer.fix_aspect, 4, 3};
    m_pause.RemoveReason(PauseSettings);
    WriteSettings();
    // In the order they came, then the file; none once the window went meanwhile.
    for (const WaitingCommand& command : std::exchange(m_waitingCommands, {})) {
        if (!m_window || !IsWindow(m_window))
            return;
        SendMessageW(m_window, WM_COMMAND, command.wparam, command.lparam);
    }
    std::optional<std::u16string> waiting = std::exchange(m_waitingFile, std::nullopt);
    if (waiting && m_window && IsWindow(m_window))
        LoadRom(*waiting);
}

} // namespace vorlan::shell
