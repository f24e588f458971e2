// Draws a text into the picture it is given (a view of the frame), blended by the text's own
// coverage and the stage's alpha. The text is rendered into a cached 32-bit image only when
// it or the picture's size changes.
#pragma once

#include "output/converters/converter_registry.h"
#include "output/image_surface.h"
#include "output/stages/blend_stage.h"
#include "output/text/text_renderer.h"
#include "platform/com/com_ptr.h"

#include <memory>
#include <string>

namespace vorlan::output {

class TextOverlayStage : public platform::ComObject<IStage> {
public:
    static HResult Create(TextOverlayStage** out, std::shared_ptr<TextRenderer> renderer);

    // Draws the text into the input's own pixels (out and request are not used). S_OK and
    // nothing drawn for an empty text or an empty picture; E_FAIL when the text cannot be
    // rendered; the converter's failure for a picture no converter reads. A failure leaves
    // the picture unchanged.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // Formats printf-style into at most 1024 characters (the format and its text arguments
    // are ASCII or UTF-8) and sets the result as the text. Returns its length.
    int SetMessage(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Takes the text unchanged: a "%" in it is itself. An equal text changes nothing.
    void SetText(std::u16string_view text);
    const std::u16string& Text() const {
        return m_text;
    }

    void SetAlpha(std::uint8_t alpha) {
        m_alpha = alpha;
    }
    std::uint8_t Alpha() const {
        return m_alpha;
    }

    HResult FinalConstruct();

protected:
    explicit TextOverlayStage(std::shared_ptr<TextRenderer> renderer)
        : m_renderer(std::move(renderer)) {}
    ~TextOverlayStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    HResult Draw(IDataBuffer* in);

private:
    bool RenderImage(const DataDesc& picture);

    std::shared_ptr<TextRenderer> m_renderer;
    std::u16string m_text;
    bool m_text_changed = false;
    std::uint8_t m_alpha = 255;
    platform::ComPtr<ImageSurface> m_image;
    platform::ComPtr<BlendStage> m_copier;
    platform::ComPtr<BlendStage> m_blender;
    platform::ComPtr<ConverterRegistry> m_registry;
};

} // namespace vorlan::output
