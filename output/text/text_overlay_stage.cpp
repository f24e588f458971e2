// TextOverlayStage: the cached text image and the blend through a 32-bit copy of the picture.
#include "output/text/text_overlay_stage.h"

#include "output/stages/picture_checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vorlan::output {
namespace {

// In bytes of UTF-8 with the terminating zero, so a longer message is cut after 1023 bytes.
constexpr std::size_t MessageCharacters = 1024;

std::u16string FromUtf8(const char* text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        std::uint32_t c = *p++;
        // The lead byte tells how many bytes follow, and the mask below keeps its payload bits. E2
        // 82 AC has two to follow: 0x02, then 0x82, then 0x20AC.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            c &= 0x3F >> more;
        // The terminating zero is no continuation byte, so a sequence cut short ends here without
        // reading past the string.
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        if (c >= 0x10000) {
            // Values above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, which gives 0xD83D and 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Runs stage from source into the caller's object target.
HResult ProcessInto(IStage* stage, IDataBuffer* target, IDataBuffer* source) {
    const StageRequest into_caller{request_flags::CallerOutput, {}};
    IDataBuffer* slot = target; // the slot holds its own reference during the call
    slot->AddRef();
    const HResult hr = stage->Process(&slot, source, &into_caller);
    // The slot is read again after the call, so the reference released is the one to whatever the
    // stage left there.
    if (slot)
        slot->Release();
    return hr;
}

} // namespace

HResult TextOverlayStage::Create(TextOverlayStage** out, std::shared_ptr<TextRenderer> renderer) {
    return platform::CreateComObject(out, std::move(renderer));
}

HResult TextOverlayStage::FinalConstruct() {
    // Two separate stages, because Draw changes the alpha modes of the blender and the plain
    // copies must not pick those up.
    HResult hr = BlendStage::Create(m_copier.Put());
    if (platform::Succeeded(hr))
        hr = BlendStage::Create(m_blender.Put());
    if (platform::Succeeded(hr))
        hr = ConverterRegistry::Create(m_registry.Put());
    return hr;
}

int TextOverlayStage::SetMessage(const char* format, ...) {
    char buffer[MessageCharacters];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Only a negative result is a failure; a length beyond the buffer just means that the text was
    // cut. The value returned at the end counts UTF-16 units, not bytes.
    if (written < 0)
        return written;
    const std::u16string text = FromUtf8(buffer);
    SetText(text);
    return static_cast<int>(text.size());
}

void TextOverlayStage::SetText(std::u16string_view text) {
    // Setting the same text again keeps the cached image, so a caller may do it each frame without
    // a new rendering.
    if (text == m_text)
        return;
    m_text.assign(text);
    m_text_changed = true;
}

bool TextOverlayStage::RenderImage(const DataDesc& picture) {
    const bool same_size =
        m_image && m_image->Width() == picture.width && m_image->Height() == picture.height;
    if (same_size && !m_text_changed)
        return true;
    // A new text at the same size is drawn into the same image: no buffer changes hands.
    if (!same_size) {
        platform::ComPtr<ImageSurface> image;
        if (platform::Failed(ImageSurface::Create(image.Put())))
            return false;
        image->SetKind(DataKind::Xrgb8888);
        m_image = nullptr; // its buffer can serve the new size
        image->SetSize(picture.width, picture.height, 4);
        m_image = image;
    }
    DataDesc d;
    // Dropping the image makes the size test fail on the next call, which forces a fresh attempt
    // even if the text hasn't changed.
    if (!m_renderer || platform::Failed(m_image->GetDesc(&d))) {
        m_image = nullptr;
        return false;
    }
    // The image may still hold the previous text, so it is cleared to transparent first.
    for (std::int32_t y = 0; y < d.height; ++y)
        std::memset(RowOf(d, y), 0, static_cast<std::size_t>(d.width) * 4);
    if (!m_renderer->Render(m_text, d)) {
        m_image = nullptr; // half drawn: render again next time
        return false;
    }
    m_text_changed = false;
    return true;
}

HResult TextOverlayStage::Process(IDataBuffer**, IDataBuffer* in, const StageRequest*) {
    return Draw(in);
}

HResult TextOverlayStage::Draw(IDataBuffer* in) {
    // Tested before the input, so an overlay without text succeeds even when in is null.
    if (m_text.empty())
        return platform::result::Ok;
    if (!in)
        return platform::result::Pointer;
    DataDesc d;
    HResult hr = in->GetDesc(&d);
    if (platform::Failed(hr))
        return hr;
    if (!d.data || d.width <= 0 || d.height <= 0)
        return platform::result::Ok; // a band clipped away: nothing to draw on
    if (!IsPicture(d))
        return platform::result::InvalidArg;
    if (!RenderImage(d))
        return platform::result::Fail;

    // The text image is 32-bit XRGB8888, so the picture is brought to that kind before the two are
    // blended.
    const StageRequest to_32{0, {DataKind::Xrgb8888, nullptr, 0, 0, 0, 4}};
    platform::ComPtr<IDataBuffer> wide;
    hr = m_registry->Process(wide.Put(), in, &to_32);
    if (platform::Failed(hr))
        return hr;
    // The blend writes into this copy, which leaves the converter's result in wide as it was.
    platform::ComPtr<IDataBuffer> copy;
    hr = m_copier->Process(copy.Put(), wide.Get(), nullptr);
    if (platform::Failed(hr))
        return hr;
    // The first argument is true only below full alpha. The modes are set before each blend
    // because OsdStage can change m_alpha from frame to frame.
    m_blender->SetAlphaModes(m_alpha != 255, m_alpha, true);
    hr = ProcessInto(m_blender.Get(), copy.Get(), m_image.Get());
    if (platform::Failed(hr))
        return hr;

    // Back to the picture's own kind and pixel size, so that the last step is a plain copy.
    const StageRequest to_kind{0, {d.kind, nullptr, 0, 0, 0, d.bytes_per_pixel}};
    platform::ComPtr<IDataBuffer> back;
    hr = m_registry->Process(back.Put(), copy.Get(), &to_kind);
    if (platform::Failed(hr))
        return hr;
    // This is the step that puts the result into the caller's pixels. Other success codes are
    // reported as Ok.
    hr = ProcessInto(m_copier.Get(), in, back.Get());
    return platform::Failed(hr) ? hr : platform::result::Ok;
}

} // namespace vorlan::output
