// The class factory that main-window tests hand the MainFrame: it serves the recording engine
// set in RecordingEngineFactory::engine, or fails while fails is set. The MainFrame takes a
// plain function, so the engine lives in the factory's static members.
#pragma once

#include "platform/com/com_object.h"
#include "tests/support/recording_engine.h"

namespace vorlan::tests {

class RecordingEngineFactory final : public platform::ComObject<platform::ClassFactory> {
public:
    static inline RecordingEngine* engine = nullptr;
    static inline bool fails = false;

    // The MainFrame's EngineFactoryFunction.
    static platform::HResult Make(platform::ClassFactory** out) {
        RecordingEngineFactory* factory = nullptr;
        const platform::HResult hr = platform::CreateComObject(&factory);
        *out = factory;
        return hr;
    }

    platform::HResult VORLAN_COMCALL CreateInstance(platform::Unknown*, const platform::Guid& iid,
                                                    void** out) override {
        if (fails || !engine)
            return platform::result::Fail;
        return engine->QueryInterface(iid, out);
    }
    platform::HResult VORLAN_COMCALL LockServer(std::int32_t) override {
        return platform::result::Ok;
    }
};

} // namespace vorlan::tests
