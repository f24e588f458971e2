// The screen-capture dialog: a modeless, resizable tool window that shows the frame the
// capture stage took and saves it as an image file (through GDI+'s encoders, or as a BMP of our
// own). One object lives as long as the main window; its window exists while the dialog is
// open, and only then is the object a stage of the video chain.
#pragma once

#include "platform/win32/dialog_resizer_win32.h"
#include "platform/win32/dialog_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "platform/win32/window_win32.h"
#include "shell/capture/capture_stage.h"
#include "shell/capture/gdi_plus_win32.h"
#include "shell/ui_context.h"

#include <atomic>
#include <string>
#include <vector>

namespace vorlan::shell {

// The preview control, subclassed: it keeps the picture as a 32-bit bottom-up bitmap and
// stretches it over its client area.
class PicturePreview final : public platform::SubclassWindow<PicturePreview> {
public:
    ~PicturePreview() override;
    // Copies an XRGB8888 picture, top row first, into the bitmap (made anew only when the
    // size changes) and repaints.
    void SetPicture(const void* pixels, std::int32_t width, std::int32_t height,
                    std::int32_t pitch);
    HBITMAP Bitmap() const { return m_bitmap; }
    // The bitmap's rows as they lie in memory (bottom row first); null without a bitmap.
    const std::uint8_t* Rows() const { return static_cast<const std::uint8_t*>(m_bits); }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

    static std::span<const platform::MessageEntry<PicturePreview>> MessageMap();

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnEraseBackground(WPARAM, LPARAM);

    HBITMAP m_bitmap = nullptr;
    void* m_bits = nullptr;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// What the save dialog is offered: the filter ("|"-separated), the entry to preselect and the
// proposed file name.
struct CaptureSaveOffer {
    std::u16string filter;
    std::size_t preselected = 0; // zero-based
    std::u16string default_extension;
    std::u16string proposed_name;
};

class CaptureDialog final : public CaptureStage,
                            public platform::Dialog<CaptureDialog>,
                            public UiContextHolder,
                            public platform::MessageFilter {
public:
    static constexpr UINT MessageFrameReady = WM_USER + 200;

    // Opens the dialog modeless, owned by the context's main window; null when it could not
    // be made. The dialog comes from the context's resource module.
    HWND Open(const UiContext& context);
    bool IsOpen() const { return m_window != nullptr; }
    void Close();

    // The texts and name the save dialog is shown with; refreshes the settings from the engine.
    CaptureSaveOffer PrepareSave();
    // Writes the preview's picture to path (GDI+ when installed, else BMP) and, on success,
    // takes its extension as the format and its folder as "recently_saved_image_dir". A
    // failure shows "Can't write file." and changes nothing.
    bool FinishSave(const std::u16string& path);
    // The write alone, under the frame lock.
    bool SaveImage(const std::u16string& path);

    const std::u16string& FormatText() const { return m_format; }
    const std::vector<GdiPlusEncoder>& Encoders() const { return m_encoders; }
    const PicturePreview& Preview() const { return m_preview; }
    SIZE MinimumSize() const { return m_resizer.MinimumSize(); }

    bool PreTranslateMessage(MSG& message) override;

    static std::span<const platform::MessageEntry<CaptureDialog>> MessageMap();

    platform::HResult FinalConstruct();

private:
    explicit CaptureDialog(platform::MessageLoop& loop) : m_loop(loop) {}
    ~CaptureDialog() override;
    template <class T, class... Args>
    friend platform::HResult platform::CreateComObject(T**, Args&&...);

    void OnFrameCaptured() override;

    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnLeftButtonDown(WPARAM, LPARAM);
    LRESULT OnFrameReady(WPARAM, LPARAM);
    void OnCloseCommand(UINT, UINT, HWND);
    void OnCapture(UINT, UINT, HWND);
    void OnSave(UINT, UINT, HWND);

    bool SetStage(bool insert);
    bool ConfirmReplace(const std::u16string& path);
    bool SaveWithGdiPlus(const std::u16string& path);
    bool SaveBitmap(const std::u16string& path);

    platform::MessageLoop& m_loop;
    PicturePreview m_preview;
    platform::DialogResizer m_resizer;
    std::vector<GdiPlusEncoder> m_encoders;
    // The save dialog's types, in its list's order: the encoders', or our BMP alone.
    std::vector<ImageEncoder> m_types;
    std::u16string m_format = u"PNG";
    // Where the emulation thread posts the frame-ready message; null while closed.
    std::atomic<HWND> m_post_target{nullptr};
};

// Owns the one capture dialog object of the main window for its whole life.
class CaptureDialogHolder {
public:
    explicit CaptureDialogHolder(platform::MessageLoop& loop);
    ~CaptureDialogHolder();
    CaptureDialogHolder(const CaptureDialogHolder&) = delete;
    CaptureDialogHolder& operator=(const CaptureDialogHolder&) = delete;

    // Command 40095: opens the dialog with the context, or asks the open one for a capture.
    void OnCommand(const UiContext& context);
    // Closes the dialog (and so leaves the video chain); the object stays.
    void Close();
    CaptureDialog* Get() const { return m_dialog.Get(); }

private:
    platform::ComPtr<CaptureDialog> m_dialog;
};

} // namespace vorlan::shell
