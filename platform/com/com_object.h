// The one reference-counted base of the program's COM objects and their creation helper.
// `ComObject<Interfaces...>` answers QueryInterface from its table of interfaces: IUnknown
// (the first interface's face) and each listed interface by its `Iid`.
#pragma once

#include "platform/com/com.h"

#include <atomic>
#include <new>
#include <utility>

namespace vorlan::platform {

template <class First, class... Rest> class ComObject : public First, public Rest... {
public:
    HResult VORLAN_COMCALL QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return result::Pointer;
        *out = FindInterface(iid);
        if (!*out)
            return result::NoInterface;
        AddRef();
        return result::Ok;
    }
    std::uint32_t VORLAN_COMCALL AddRef() override {
        return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::uint32_t VORLAN_COMCALL Release() override {
        const std::uint32_t left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    // Second-stage set-up run by CreateComObject before the object is handed out; a failure
    // destroys the half-built object.
    HResult FinalConstruct() { return result::Ok; }

protected:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

private:
    void* FindInterface(const Guid& iid) {
        if (iid == Unknown::Iid || iid == First::Iid)
            return static_cast<First*>(this);
        void* found = nullptr;
        ((found || !(iid == Rest::Iid) ? void() : void(found = static_cast<Rest*>(this))), ...);
        return found;
    }

    std::atomic<std::uint32_t> m_references{0};
};

// Creates T with one reference into *out: E_POINTER for a null out pointer, E_OUTOFMEMORY when
// memory cannot be had, FinalConstruct's failure (the object destroyed), S_OK otherwise.
template <class T, class... Args> HResult CreateComObject(T** out, Args&&... args) {
    if (!out)
        return result::Pointer;
    *out = nullptr;
    T* object = nullptr;
    try {
        object = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return result::OutOfMemory;
    }
    object->AddRef();
    const HResult hr = object->FinalConstruct();
    if (Failed(hr)) {
        object->Release();
        return hr;
    }
    *out = object;
    return result::Ok;
}

} // namespace vorlan::platform
