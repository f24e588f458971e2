// The first stage of the input chain: the pressed inputs of the last poll as a list of packed
// `KeyCode`s.
#pragma once

#include "output/key_code.h"
#include "output/key_source.h"
#include "output/value_list.h"
#include "platform/com/com_ptr.h"

#include <vector>

namespace vorlan::output {

class KeyReader : public platform::ComObject<IStage> {
public:
    static HResult Create(KeyReader** out);

    // Ignores the input; out = the last poll's keys, packed, in list order.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // The source is not owned; null reads as no keys.
    void SetSource(KeySource* source) { m_source = source; }
    // Empties the list and the source's states.
    void Clear();
    // The source's keys of the last poll, packed; no new poll.
    void GetPressedKeys(std::vector<KeyCode>& out) const;

protected:
    KeyReader() = default;
    ~KeyReader() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);
    HResult FinalConstruct() { return ValueList::Create(m_list.Put()); }

private:
    platform::ComPtr<ValueList> m_list;
    KeySource* m_source = nullptr;
};

} // namespace vorlan::output
