/*
 * Runs the capture window: it takes frames from the engine, shows them in a preview and saves the
 * shown picture to a file. An open dialog installs itself as the engine's video stage; a captured
 * frame posts a message, and its handler copies the pixels into the preview's bitmap under the
 * frame lock. Saving reads that bitmap, through GDI+ encoders when there are some and through the
 * BMP writer otherwise. The stage, message filter and post target are set when the dialog starts
 * and undone when its window is destroyed.
 */
#include "shell/capture/capture_dialog_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/files/game_file_system_win32.h"
#include "engine/settings/settings_block.h"
#include "platform/win32/client_drag_win32.h"
#include "platform/win32/hresult_win32.h"
#include "resources/resource_ids.h"
#include "shell/capture/bmp_writer.h"
#include "shell/path_utils.h"
#include "shell/program_files_win32.h"
#include "shell/prompt_texts_win32.h"
#include "shell/resource_manager_win32.h"

#include <algorithm>
#include <commdlg.h>
#include <cstring>

namespace vorlan::shell {

using platform::MessageEntry;
using platform::OnCommand;
using platform::OnMessage;

// --- The preview -------------------------------------------------------------------------------

PicturePreview::~PicturePreview() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

std::span<const MessageEntry<PicturePreview>> PicturePreview::MessageMap() {
    static constexpr MessageEntry<PicturePreview> map[] = {
        OnMessage(WM_PAINT, &PicturePreview::OnPaint),
        OnMessage(WM_SIZE, &PicturePreview::OnSize),
        OnMessage(WM_ERASEBKGND, &PicturePreview::OnEraseBackground),
    };
    return map;
}

// Copies the pixels, so the source is free again on return. Input without pixels or with an empty
// size is ignored and the former picture stays. The pitch is in bytes and may be larger than a
// row.
void PicturePreview::SetPicture(const void* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t pitch) {
    if (!pixels || width <= 0 || height <= 0)
        return;
    // The bitmap is kept while the size stays the same, so repeated captures only overwrite its
    // bits.
    if (!m_bitmap || width != m_width || height != m_height) {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        // Cleared before the new bitmap is made: if that fails, the destructor must not delete the
        // old handle twice, and the next call must try again.
        m_bitmap = nullptr;
        m_bits = nullptr;
        m_width = m_height = 0;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height; // bottom-up
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (!m_bitmap)
            return;
        m_width = width;
        m_height = height;
    }
    // The source's top row becomes the bitmap's last one in memory, so the image is upright.
    const std::size_t row_bytes = std::size_t(width) * 4;
    // Rows of four-byte pixels need no padding, so row_bytes is also the bitmap's stride. With a
    // height of 224, source row 0 goes to row 223 and source row 223 to row 0.
    const auto* from = static_cast<const std::uint8_t*>(pixels);
    auto* to = static_cast<std::uint8_t*>(m_bits);
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(to + std::size_t(height - 1 - y) * row_bytes, from + std::ptrdiff_t(y) * pitch,
                    row_bytes);
    GdiFlush();
    // Without a window the picture is still stored, and a later paint shows it.
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
}

LRESULT PicturePreview::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    RECT client{};
    GetClientRect(m_window, &client);
    // The grey is what shows until the first picture arrives. It must cover everything, because
    // background erasing is turned off.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    if (m_bitmap) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, m_bitmap);
        StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, m_width, m_height, SRCCOPY);
        // The bitmap has to leave the device context before the context is deleted, since
        // SetPicture may later delete the bitmap, which fails while it is selected.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(m_window, &paint);
    return 0;
}

LRESULT PicturePreview::OnSize(WPARAM, LPARAM) {
    // The picture is stretched to the client area, so a new size changes all of it and not just
    // the uncovered strip.
    InvalidateRect(m_window, nullptr, FALSE);
    UseDefault();
    return 0;
}

LRESULT PicturePreview::OnEraseBackground(WPARAM, LPARAM) {
    return 1; // painting fills the whole client area
}

// --- The dialog --------------------------------------------------------------------------------

namespace {

// The preview takes up the dialog's growth while both buttons move along. OnFrameReady counts on
// this when it sizes the preview through the dialog.
constexpr platform::ResizeEntry ResizeMap[] = {
    {ControlCapturePreview,
     platform::AnchorSizeX | platform::AnchorSizeY | platform::AnchorRepaint},
    {ControlCaptureSave, platform::AnchorMoveX | platform::AnchorMoveY},
    {ControlCaptureTake, platform::AnchorMoveX | platform::AnchorMoveY},
};

bool FileExists(const std::u16string& path) {
    return !ListFiles(path).empty();
}

// "a|b||" with each "|" made the terminator the save dialog wants.
std::u16string DialogFilter(std::u16string filter) {
    for (char16_t& c : filter) {
        if (c == u'|')
            c = u'\0';
    }
    // The string's length still counts the embedded nulls, so the entries after the first one are
    // kept.
    return filter;
}

} // namespace

// Fills m_types in step with m_encoders, so that one index serves both. Without encoders a single
// bitmap type stands in and m_encoders stays empty, which is the sign PrepareSave and SaveImage
// test for.
platform::HResult CaptureDialog::FinalConstruct() {
    const platform::HResult hr = CaptureStage::FinalConstruct();
    if (platform::Failed(hr))
        return hr;
    m_encoders = GdiPlus::Encoders();
    for (const GdiPlusEncoder& encoder : m_encoders)
        m_types.push_back(encoder.names);
    if (m_types.empty())
        m_types.push_back(BitmapOnlyType);
    return platform::result::Ok;
}

CaptureDialog::~CaptureDialog() {
    // The window must go while the members its WM_DESTROY handler uses still exist.
    Close();
}

std::span<const MessageEntry<CaptureDialog>> CaptureDialog::MessageMap() {
    static constexpr MessageEntry<CaptureDialog> map[] = {
        OnMessage(WM_INITDIALOG, &CaptureDialog::OnInitDialog),
        OnMessage(WM_DESTROY, &CaptureDialog::OnDestroy),
        OnMessage(WM_LBUTTONDOWN, &CaptureDialog::OnLeftButtonDown),
        OnMessage(MessageFrameReady, &CaptureDialog::OnFrameReady),
        OnCommand(IDOK, &CaptureDialog::OnCloseCommand),
        OnCommand(IDCANCEL, &CaptureDialog::OnCloseCommand),
        OnCommand(ControlCaptureTake, &CaptureDialog::OnCapture),
        OnCommand(ControlCaptureSave, &CaptureDialog::OnSave),
    };
    return map;
}

HWND CaptureDialog::Open(const UiContext& context) {
    if (m_window)
        return m_window;
    // Must come before Create, because WM_INITDIALOG arrives during creation and its handler reads
    // the engine from the context. A dialog that is already open keeps its former context.
    SetContext(context);
    HWND owner = static_cast<HWND>(context.mainWindow);
    HINSTANCE module = context.resources ? context.resources->DialogModule(DialogCapture)
                                         : ResourceManager::OwnModule();
    HWND window = Create(owner, module, DialogCapture);
    // Shown without activation, so the keyboard focus stays where it was.
    if (window)
        ShowWindow(window, SW_SHOWNA);
    return window;
}

void CaptureDialog::Close() {
    if (m_window)
        DestroyWindow(m_window);
}

LRESULT CaptureDialog::OnInitDialog(WPARAM, LPARAM) {
    m_loop.AddMessageFilter(this);
    m_preview.Attach(Item(ControlCapturePreview));
    m_resizer.Attach(m_window, ResizeMap);
    m_format = u"PNG";
    // Set before the stage goes in, because a frame may be reported as soon as the engine has the
    // stage, and without a target its message would be dropped.
    m_post_target = m_window;
    RequestCapture();
    SetStage(true);
    return TRUE;
}

LRESULT CaptureDialog::OnDestroy(WPARAM, LPARAM) {
    // Cleared first, so that a frame reported during the teardown is not posted to a window that
    // is going away.
    m_post_target = nullptr;
    SetStage(false);
    m_loop.RemoveMessageFilter(this);
    m_preview.Detach();
    return 0;
}

// Puts this object into the engine as its video stage, or takes it out by passing null. Without an
// engine or a stage host it returns false; the callers ignore that, so the dialog still opens,
// just without pictures.
bool CaptureDialog::SetStage(bool insert) {
    engine::IEngine* engine = Context().engine;
    if (!engine)
        return false;
    engine::IStageHost* host = nullptr;
    if (platform::Failed(
            engine->QueryInterface(engine::IStageHost::Iid, reinterpret_cast<void**>(&host))) ||
        !host)
        return false;
    const platform::HResult hr = host->SetVideoStage(insert ? this : nullptr, 0);
    host->Release();
    return platform::CheckResult(hr, "IStageHost::SetVideoStage");
}

bool CaptureDialog::PreTranslateMessage(MSG& message) {
    // A modeless dialog gets its Tab, Enter and Escape handling only if the message loop offers it
    // each message this way.
    return m_window && IsDialogMessageW(m_window, &message);
}

void CaptureDialog::OnFrameCaptured() {
    // Reads the target once, so that the test and the post use the same handle. Posting returns
    // without waiting and leaves the window work to the dialog's own thread.
    if (HWND target = m_post_target)
        PostMessageW(target, MessageFrameReady, 0, 0);
}

LRESULT CaptureDialog::OnFrameReady(WPARAM, LPARAM) {
    // Held until SetPicture has copied the pixels, so that the captured surface is not replaced
    // halfway.
    std::lock_guard lock(FrameLock());
    output::ImageSurface* picture = Captured();
    if (!picture || !picture->Pixels())
        return 0;
    // Grow or shrink the dialog so that the preview shows the picture at its own size.
    RECT preview{};
    GetClientRect(Item(ControlCapturePreview), &preview);
    RECT window{};
    GetWindowRect(m_window, &window);
    const SIZE minimum = m_resizer.MinimumSize();
    // The dialog changes by the difference between picture and preview: a window 400 wide with a
    // preview of 256 becomes 656 for a picture of 512. At the minimum size the preview may end up
    // larger than the picture, which is then stretched.
    const int width =
        std::max<int>(window.right - window.left + picture->Width() - preview.right, minimum.cx);
    const int height =
        std::max<int>(window.bottom - window.top + picture->Height() - preview.bottom, minimum.cy);
    SetWindowPos(m_window, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_preview.SetPicture(picture->Pixels(), picture->Width(), picture->Height(), picture->Pitch());
    return 0;
}

LRESULT CaptureDialog::OnLeftButtonDown(WPARAM, LPARAM lparam) {
    platform::DragByClientArea(m_window, lparam);
    return 0;
}

void CaptureDialog::OnCloseCommand(UINT, UINT, HWND) {
    Close();
}

void CaptureDialog::OnCapture(UINT, UINT, HWND) {
    RequestCapture();
}

// --- Saving ------------------------------------------------------------------------------------

CaptureSaveOffer CaptureDialog::PrepareSave() {
    CaptureSaveOffer offer;
    // Only the BMP writer is left without encoders, so the PNG set at opening must not be offered.
    if (m_encoders.empty())
        m_format = u"bmp";
    offer.filter = BuildEncoderFilter(m_types);
    offer.preselected = PreselectedEncoder(m_types, m_format);
    offer.default_extension = m_format;

    engine::SettingsBlock* settings = Context().settings;
    // Refreshes the settings block before the folder and the recent file name are read from it.
    if (Context().engine && settings)
        Context().engine->TransferSettings(settings, 0);
    const std::u16string recent = settings ? std::u16string(settings->load_rom[0]) : u"";
    const std::u16string folder = CaptureFolder(settings ? settings->recently_saved_image_dir : u"",
                                                recent, GetProgramDirectory());
    offer.proposed_name =
        ProposeCaptureName(folder, CaptureBaseName(recent), m_format, &FileExists);
    return offer;
}

void CaptureDialog::OnSave(UINT, UINT, HWND) {
    // The offer, the filter and the file buffer must outlive the dialog calls, since the structure
    // holds only pointers to them.
    const CaptureSaveOffer offer = PrepareSave();
    const std::u16string filter = DialogFilter(offer.filter);
    std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_window;
    dialog.lpstrFilter = platform::Wide(filter);
    // The dialog counts filters from 1 and m_types from 0: entry 2 is passed as 3, and the answer
    // below subtracts the 1 again.
    dialog.nFilterIndex = DWORD(offer.preselected + 1);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    dialog.lpstrDefExt = platform::Wide(offer.default_extension);
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory, on which
    // relative paths depend.
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
    // Shown again after a "No" at the replace prompt, keeping the type chosen last.
    const auto ask = [&](const std::u16string& offered) -> std::optional<CaptureSaveAnswer> {
        // The copy below writes no terminator, so the zeros end the name and remove what a longer
        // one left from the round before. At most 1039 of the 1040 characters are used.
        std::fill(file.begin(), file.end(), L'\0');
        offered.copy(reinterpret_cast<char16_t*>(file.data()),
                     std::min(offered.size(), file.size() - 1));
        // Cancelling and a failed dialog both count as no answer.
        if (!GetSaveFileNameW(&dialog))
            return std::nullopt;
        return CaptureSaveAnswer{platform::FromWide(file.data()),
                                 std::size_t(dialog.nFilterIndex) - 1};
    };
    const auto confirm = [this](const std::u16string& path) { return ConfirmReplace(path); };
    if (const std::optional<std::u16string> path =
            ChooseCaptureFile(m_types, offer.proposed_name, ask, &FileExists, confirm))
        FinishSave(*path);
}

// The save dialog asked about the name it returned; a name we completed is asked about here,
// in the interface's language.
bool CaptureDialog::ConfirmReplace(const std::u16string& path) {
    // Stripped in a copy, so the prompt shows just the file name.
    std::u16string name = path;
    StripPath(name);
    const PromptTexts prompt = ReplacePrompt(Context().resources, name);
    return MessageBoxW(m_window, platform::Wide(prompt.text), platform::Wide(prompt.caption),
                       MB_YESNO | MB_ICONWARNING) == IDYES;
}

bool CaptureDialog::FinishSave(const std::u16string& path) {
    if (!SaveImage(path)) {
        MessageBoxW(m_window, L"Can't write file.", L"Error", MB_OK);
        return false;
    }
    // Remembered only after a successful save, so the next offer starts with the type that was
    // really written.
    m_format = GetExtension(path);
    engine::SettingsBlock* settings = Context().settings;
    engine::IEngine* engine = Context().engine;
    if (settings && engine) {
        // Read, change one field, write back: without the fresh read, the write could undo
        // settings changed since the block was last filled.
        engine->TransferSettings(settings, 0);
        std::u16string folder = path;
        RemoveFileSpec(folder);
        engine::CopySettingsText(settings->recently_saved_image_dir, folder);
        engine->TransferSettings(settings, 1);
    }
    return true;
}

bool CaptureDialog::SaveImage(const std::u16string& path) {
    // OnFrameReady holds the same lock while it refills the preview. What gets saved is the
    // preview's bitmap at the picture's own size, not the stretched view on screen.
    std::lock_guard lock(FrameLock());
    if (!m_preview.Bitmap())
        return false;
    return m_encoders.empty() ? SaveBitmap(path) : SaveWithGdiPlus(path);
}

bool CaptureDialog::SaveWithGdiPlus(const std::u16string& path) {
    // The encoder is chosen by the path, and the index found in m_types also fits m_encoders. A
    // path with no matching type fails before any file is touched.
    const std::optional<std::size_t> found = FindEncoder(m_types, path);
    if (!found)
        return false;
    engine::GameFileSystemWin32 files;
    return SaveCaptureFile(files, path,
                           GdiPlus::Encode(m_preview.Bitmap(), m_encoders[*found].clsid));
}

bool CaptureDialog::SaveBitmap(const std::u16string& path) {
    engine::GameFileSystemWin32 files;
    // The preview's rows already lie bottom-up without padding, just as EncodeBmp expects them.
    return SaveCaptureFile(files, path,
                           EncodeBmp(m_preview.Rows(), std::uint32_t(m_preview.Width()),
                                     std::uint32_t(m_preview.Height())));
}

// --- The holder --------------------------------------------------------------------------------

CaptureDialogHolder::CaptureDialogHolder(platform::MessageLoop& loop) {
    // The other methods test m_dialog, so if creation leaves it empty the capture command does
    // nothing.
    platform::CheckResult(platform::CreateComObject(m_dialog.Put(), loop), "CaptureDialog");
}

CaptureDialogHolder::~CaptureDialogHolder() {
    // Closes explicitly, because dropping this reference would not destroy the window while
    // another one keeps the dialog alive.
    Close();
}

void CaptureDialogHolder::OnCommand(const UiContext& context) {
    if (!m_dialog)
        return;
    if (m_dialog->IsOpen()) {
        // An open dialog is asked for a fresh picture and ignores the new context. A closed one
        // requests its first picture itself while it opens.
        m_dialog->RequestCapture();
        return;
    }
    m_dialog->Open(context);
}

void CaptureDialogHolder::Close() {
    // Only the window goes; the dialog object stays and can be opened again.
    if (m_dialog)
        m_dialog->Close();
}

} // namespace vorlan::shell
