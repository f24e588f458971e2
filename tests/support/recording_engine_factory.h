// The class factory that main-window tests hand the MainFrame: it serves the recording engine
// set in RecordingEngineFactory::engine, or fails while fails is set. The MainFrame takes a
// plain function, so the engine lives in the factory's static members.
#pragma once

#include "platform/com/com_object.h"
#include "tests/support/recording_engine.h"

namespace vorlan::tests {

class RecordingEngineFactory final : public shell::ComObject<shell::ClassFactory> {
public:
    static inline RecordingEngine* engine = nullptr;
    static inline bool fails = false;

    // The MainFrame's EngineFactoryFunction.
    static shell::HResult Make(shell::ClassFactory** out) {
        RecordingEngineFactory* factory = nullptr;
        const shell::HResult hr = shell::CreateComObject(&factory);
        *out = factory;
        return hr;
    }

    shell::HResult VORLAN_COMCALL CreateInstance(shell::Unknown*, const shell::Guid& iid,
                                                 void** out) override {
        if (fails || !engine)
            return shell::result::Fail;
        return engine->QueryInterface(iid, out);
    }
    shell::HResult VORLAN_COMCALL LockServer(std::int32_t) override { return shell::result::Ok; }
};

} // namespace vorlan::tests
