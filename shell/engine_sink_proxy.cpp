/*
 * Passes each engine callback to the attached frame and returns its result, or Ok when none is
 * attached.
 */
#include "shell/engine_sink_proxy.h"

namespace vorlan::shell {

using platform::HResult;
namespace result = platform::result;

HResult EngineSinkProxy::RunShortcut(std::int32_t index) {
    // Loaded once, so the null test and the call use the same pointer even if Detach runs between
    // them.
    engine::IEngineSink* frame = m_frame.load();
    return frame ? frame->RunShortcut(index) : result::Ok;
}

HResult EngineSinkProxy::Log(const char16_t* line) {
    engine::IEngineSink* frame = m_frame.load();
    return frame ? frame->Log(line) : result::Ok;
}

HResult EngineSinkProxy::GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) {
    engine::IEngineSink* frame = m_frame.load();
    // With no frame the result is still Ok, but the buffer is left unwritten.
    return frame ? frame->GetText(index, buffer, size_chars) : result::Ok;
}

HResult EngineSinkProxy::ShowMessage(const char16_t* text) {
    engine::IEngineSink* frame = m_frame.load();
    return frame ? frame->ShowMessage(text) : result::Ok;
}

} // namespace vorlan::shell
