// The key reader stage.
#include "output/key_reader.h"

namespace vorlan::output {

// Packs the entries the source holds from its last poll, either into the stage's own list for the
// chain or into a caller's vector.
HResult KeyReader::Create(KeyReader** out) {
    return platform::CreateComObject(out);
}

HResult KeyReader::Process(IDataBuffer** out, IDataBuffer*, const StageRequest*) {
    if (!out)
        return platform::result::Pointer;
    // The same list object is emptied and refilled on each call; without a source it goes out
    // empty.
    m_list->Clear();
    if (m_source) {
        for (const KeyEntry& key : m_source->Keys())
            m_list->Append(PackKey(key));
    }
    PutOutput(out, m_list.Get());
    return platform::result::Ok;
}

void KeyReader::Clear() {
    m_list->Clear();
    if (m_source)
        m_source->Clear();
}

void KeyReader::GetPressedKeys(std::vector<KeyCode>& out) const {
    out.clear();
    if (!m_source)
        return;
    // Reads the source, not m_list, so the result does not depend on Process having run.
    for (const KeyEntry& key : m_source->Keys())
        out.push_back(PackKey(key));
}

} // namespace vorlan::output
