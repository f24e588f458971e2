// The reference-counted base, the QueryInterface table, the owning pointer and the class
// factory, with two small interfaces of the tests' own.
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

namespace vorlan::platform {
namespace {

// The two interfaces have separate Iids because QueryInterface tells them apart by that value
// alone.
struct IFirst : Unknown {
    static constexpr Guid Iid = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
    virtual int VORLAN_COMCALL First() = 0;
};
struct ISecond : Unknown {
    static constexpr Guid Iid = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
    virtual int VORLAN_COMCALL Second() = 0;
};
// No class here implements this one; it provokes the refusals.
constexpr Guid OtherIid = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};

// Constructors raise it and destructors lower it. The tests compare it with its value at their
// start, so they do not depend on it being zero.
int g_live = 0;

class Both : public ComObject<IFirst, ISecond> {
public:
    Both() { ++g_live; }
    ~Both() override { --g_live; }
    int VORLAN_COMCALL First() override { return 1; }
    int VORLAN_COMCALL Second() override { return 2; }
};

// Its constructor succeeds and FinalConstruct then fails, so creation has a finished C++ object to
// destroy and g_live shows whether it did.
class FailsToConstruct : public ComObject<IFirst> {
public:
    FailsToConstruct() { ++g_live; }
    ~FailsToConstruct() override { --g_live; }
    HResult FinalConstruct() { return result::Unexpected; }
    int VORLAN_COMCALL First() override { return 0; }
};

TEST(ComObject, AnswersItsInterfacesAndIUnknownWithOneIdentity) {
    Both* object = nullptr;
    ASSERT_EQ(CreateComObject(&object), result::Ok);
    // Adopt takes over the reference that creation handed out; adding another one would leave the
    // object alive after the test.
    ComPtr<Both> held = ComPtr<Both>::Adopt(object);

    void* unknown1 = nullptr;
    void* unknown2 = nullptr;
    ComPtr<ISecond> second;
    ASSERT_EQ(held->QueryInterface(ISecond::Iid, second.PutVoid()), result::Ok);
    EXPECT_EQ(second->Second(), 2);
    ASSERT_EQ(held->QueryInterface(Unknown::Iid, &unknown1), result::Ok);
    ASSERT_EQ(second->QueryInterface(Unknown::Iid, &unknown2), result::Ok);
    EXPECT_EQ(unknown1, unknown2) << "IUnknown is the same pointer from every face";
    // Both raw pointers came with a reference of their own, which no ComPtr gives back.
    static_cast<Unknown*>(unknown1)->Release();
    static_cast<Unknown*>(unknown2)->Release();

    // Starts as a non-null value so that the clearing can be seen.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(held->QueryInterface(OtherIid, &none), result::NoInterface);
    EXPECT_EQ(none, nullptr) << "a refused interface clears the out pointer";
    EXPECT_EQ(held->QueryInterface(IFirst::Iid, nullptr), result::Pointer);
}

TEST(ComObject, LivesUntilTheLastReferenceGoes) {
    const int before = g_live;
    {
        Both* object = nullptr;
        ASSERT_EQ(CreateComObject(&object), result::Ok);
        ComPtr<Both> a = ComPtr<Both>::Adopt(object);
        ComPtr<Both> b = a;            // copy adds a reference
        ComPtr<Both> c = std::move(b); // move does not
        // Two owners remain, a and c, as b was emptied by the move; the extra reference makes
        // three, and releasing it returns two.
        EXPECT_EQ(a->AddRef(), 3u);
        EXPECT_EQ(a->Release(), 2u);
        // Leaves c as the sole owner, so the object must still be alive on the next line.
        a.Reset();
        EXPECT_EQ(g_live, before + 1);
    }
    EXPECT_EQ(g_live, before) << "the last ComPtr released the object";
}

TEST(ComObject, CreationReportsFailuresAndHandsOutNothing) {
    const int before = g_live;
    FailsToConstruct* failing = reinterpret_cast<FailsToConstruct*>(1);
    EXPECT_EQ(CreateComObject(&failing), result::Unexpected);
    EXPECT_EQ(failing, nullptr);
    EXPECT_EQ(g_live, before) << "the half-built object is destroyed";
    EXPECT_EQ(CreateComObject<Both>(nullptr), result::Pointer);
}

TEST(ClassFactory, CreatesObjectsAndRefusesAggregation) {
    const int before = g_live;
    ClassFactoryObject<Both>* factory = nullptr;
    ASSERT_EQ(CreateComObject(&factory), result::Ok);
    ComPtr<ClassFactory> held = ComPtr<ClassFactory>::Adopt(factory);

    ComPtr<IFirst> first;
    ASSERT_EQ(held->CreateInstance(nullptr, IFirst::Iid, first.PutVoid()), result::Ok);
    EXPECT_EQ(first->First(), 1);
    EXPECT_EQ(g_live, before + 1);

    void* out = reinterpret_cast<void*>(1);
    // A non-null outer object is what asks for aggregation; any valid interface pointer will do
    // for it.
    EXPECT_EQ(held->CreateInstance(first.Get(), IFirst::Iid, &out), result::NoAggregation);
    EXPECT_EQ(out, nullptr);
    // Here the object is created first and refused when asked for its interface, so the factory
    // has to release it again.
    EXPECT_EQ(held->CreateInstance(nullptr, OtherIid, &out), result::NoInterface);
    EXPECT_EQ(g_live, before + 1) << "an object whose interface was refused is not kept";
    first.Reset();
    EXPECT_EQ(g_live, before);
}

} // namespace
} // namespace vorlan::platform
