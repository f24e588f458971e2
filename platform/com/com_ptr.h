// An owning interface pointer: holds one reference and releases it on scope exit. Works for the
// program's own interfaces and for the platform's (DirectDraw, DirectInput) alike.
#pragma once

#include <utility>

namespace vorlan::platform {

template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : m_ptr(p) {
        if (m_ptr)
            m_ptr->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_ptr) {}
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        if (this != &other)
            ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts a pointer whose reference the caller hands over.
    static ComPtr Adopt(T* p) {
        ComPtr result;
        result.m_ptr = p;
        return result;
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    void Reset() {
        if (T* p = std::exchange(m_ptr, nullptr))
            p->Release();
    }
    // Releases what is held and returns the slot for a call that fills it.
    T** Put() {
        Reset();
        return &m_ptr;
    }
    // The slot as the void** that QueryInterface-style calls take.
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Hands the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(m_ptr, nullptr); }
    // Gives the caller its own reference (for out parameters of COM methods).
    T* CopyOut() const {
        if (m_ptr)
            m_ptr->AddRef();
        return m_ptr;
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_ptr == b.m_ptr; }

private:
    T* m_ptr = nullptr;
};

} // namespace vorlan::platform
