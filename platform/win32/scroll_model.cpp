// Scroll steps and clamped moves.
#include "platform/win32/scroll_model.h"

#include <algorithm>

namespace vorlan::platform {
namespace {

// Keeps a scroll offset per axis inside 0 to MaxPosition() and reports how far it really moved.
// SetExtent and SetView change the range and clamp both positions to it. Scroll turns an action
// into a signed pixel distance and passes it to ScrollBy, whose return value is the distance left
// after clamping, so a caller can shift its content by exactly that much.
std::int32_t Step(std::int32_t extent, std::int32_t divisor) {
    return std::max<std::int32_t>(1, extent / divisor);
}

} // namespace

void ScrollModel::Clamp(ScrollAxis& axis) {
    axis.position = std::clamp(axis.position, 0, axis.MaxPosition());
}

void ScrollModel::SetExtent(std::int32_t width, std::int32_t height) {
    m_x.extent = std::max<std::int32_t>(0, width);
    m_y.extent = std::max<std::int32_t>(0, height);
    for (ScrollAxis* axis : {&m_x, &m_y}) {
        // Integer division: an extent of 2500 gives steps of 25 and 250, while 50 gives 0 and 5,
        // and the 0 is raised to 1 so that a line action still moves.
        axis->line_step = Step(axis->extent, 100);
        axis->page_step = Step(axis->extent, 10);
        Clamp(*axis);
    }
}

void ScrollModel::SetView(std::int32_t width, std::int32_t height) {
    m_x.view = std::max<std::int32_t>(0, width);
    m_y.view = std::max<std::int32_t>(0, height);
    Clamp(m_x);
    Clamp(m_y);
}

std::int32_t ScrollModel::ScrollBy(bool vertical, std::int32_t pixels) {
    ScrollAxis& axis = vertical ? m_y : m_x;
    const std::int32_t before = axis.position;
    // In 64 bits: a position near the top of the range plus a large wheel move cannot wrap.
    const std::int64_t wanted = std::int64_t{before} + pixels;
    axis.position =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, axis.MaxPosition()));
    // With position 90, a maximum of 100 and 25 pixels asked for, the position stops at 100 and 10
    // is returned.
    return axis.position - before;
}

std::int32_t ScrollModel::Scroll(bool vertical, ScrollAction action, std::int32_t track_position) {
    const ScrollAxis& axis = vertical ? m_y : m_x;
    switch (action) {
    case ScrollAction::LineBack: return ScrollBy(vertical, -axis.line_step);
    case ScrollAction::LineForward: return ScrollBy(vertical, axis.line_step);
    case ScrollAction::PageBack: return ScrollBy(vertical, -axis.page_step);
    case ScrollAction::PageForward: return ScrollBy(vertical, axis.page_step);
    case ScrollAction::Start: return ScrollBy(vertical, -axis.position);
    case ScrollAction::End: return ScrollBy(vertical, axis.MaxPosition() - axis.position);
    case ScrollAction::Track: return ScrollBy(vertical, track_position - axis.position);
    }
    return 0;
}

} // namespace vorlan::platform
