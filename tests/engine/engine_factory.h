// An engine made the way a client makes one: through the class factory, as IEngine.
#pragma once

#include "engine/engine.h"

#include <gtest/gtest.h>

namespace vorlan::tests {

inline engine::IEngine* CreateEngineByFactory() {
    platform::ClassFactory* factory = nullptr;
    EXPECT_EQ(engine::CreateEngineClassFactory(&factory), platform::result::Ok);
    if (!factory)
        return nullptr;
    void* made = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, engine::IEngine::Iid, &made), platform::result::Ok);
    factory->Release();
    return static_cast<engine::IEngine*>(made);
}

} // namespace vorlan::tests
