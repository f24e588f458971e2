// A class factory for one program class, created directly by the program (no registry):
// CreateInstance makes a new object and hands out the asked-for interface.
#pragma once

#include "platform/com/com_object.h"

namespace vorlan::platform {

template <class T> class ClassFactoryObject final : public ComObject<ClassFactory> {
public:
    HResult VORLAN_COMCALL CreateInstance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out)
            return result::Pointer;
        *out = nullptr;
        if (outer)
            return result::NoAggregation;
        T* object = nullptr;
        const HResult created = CreateComObject(&object);
        if (Failed(created))
            return created;
        const HResult hr = object->QueryInterface(iid, out);
        object->Release(); // the interface asked for holds the object now, or nothing does
        return hr;
    }
    HResult VORLAN_COMCALL LockServer(std::int32_t) override { return result::Ok; }
};

} // namespace vorlan::platform
