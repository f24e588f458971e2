// The on-screen texts drawn with GDI into a 32-bit DIB section: as glass text where the theme
// and the desktop window manager offer it, else white with a red outline.
#pragma once

#include "output/text/text_renderer.h"

namespace vorlan::output {

class GdiTextRenderer final : public TextRenderer {
public:
    enum class Look {
        Automatic,    // glass text when the system can, else outlined
        OutlinedOnly, // the tests' switch: never try the glass path
    };
    explicit GdiTextRenderer(Look look = Look::Automatic) : m_look(look) {}

    bool Render(std::u16string_view text, const DataDesc& image) override;

    // Whether the last Render drew glass text.
    bool DrewGlass() const { return m_drew_glass; }

private:
    Look m_look;
    bool m_drew_glass = false;
};

// timeGetTime.
class SystemMillisecondClock final : public MillisecondClock {
public:
    std::uint32_t NowMilliseconds() override;
};

} // namespace vorlan::output
