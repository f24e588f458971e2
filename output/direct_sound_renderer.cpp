// The sound stream's holder.
#include "output/direct_sound_renderer.h"

namespace vorlan::output {

// Runs the stream on a thread declared last, so device and stream exist first; destruction posts
// End, then joins.
DirectSoundRenderer::DirectSoundRenderer(std::unique_ptr<SoundDevice> device)
    : m_device(std::move(device)), m_stream(*m_device), m_thread([this] { m_stream.Run(); }) {}

DirectSoundRenderer::~DirectSoundRenderer() {
    m_stream.Post({SoundCommandId::End});
    m_thread.join();
}

} // namespace vorlan::output
