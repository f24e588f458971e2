// The input stage of auto-fire on pad 1: a button whose function is on reads pressed and
// released on alternate frames.
#pragma once

#include "output/function_toggles.h"
#include "output/value_list.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

class AutoFire : public platform::ComObject<IStage> {
public:
    static HResult Create(AutoFire** out);

    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // Not owned; null: no function is ever on.
    void SetToggles(FunctionToggles* toggles) { m_toggles = toggles; }

protected:
    AutoFire() = default;
    ~AutoFire() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);
    HResult FinalConstruct() { return ValueList::Create(m_list.Put()); }

private:
    void ApplyFunction(std::int32_t function, std::uint32_t button, bool odd_frame);

    platform::ComPtr<ValueList> m_list;
    FunctionToggles* m_toggles = nullptr;
    std::uint32_t m_frame_counter = 0;
};

} // namespace vorlan::output
