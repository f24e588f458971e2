// The engine's reference to the main window: a small reference-counted object that forwards
// the four callbacks to the main window's sink face while it is attached, so the engine's
// reference never keeps the window alive and calls after the window is gone reach nothing.
#pragma once

#include "engine/engine_interfaces.h"
#include "platform/com/com_object.h"

#include <atomic>

namespace vorlan::shell {

class EngineSinkProxy final : public platform::ComObject<engine::IEngineSink> {
public:
    // The user-interface thread sets the frame after creating the proxy and clears it during
    // teardown, before it releases the proxy.
    void Attach(engine::IEngineSink* frame) { m_frame.store(frame); }
    void Detach() { m_frame.store(nullptr); }

    platform::HResult VORLAN_COMCALL RunShortcut(std::int32_t index) override;
    platform::HResult VORLAN_COMCALL Log(const char16_t* line) override;
    platform::HResult VORLAN_COMCALL GetText(std::int32_t index, char16_t* buffer,
                                             std::int32_t size_chars) override;
    platform::HResult VORLAN_COMCALL ShowMessage(const char16_t* text) override;

private:
    std::atomic<engine::IEngineSink*> m_frame{nullptr};
};

} // namespace vorlan::shell
