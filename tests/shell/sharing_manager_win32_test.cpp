// The single-instance mapping within one process: a second manager opens the first one's
// mapping as a later start would, and sees its receiver only while that is a live window.
#include "shell/sharing_manager_win32.h"
#include "tests/support/display.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlan::shell {
namespace {

// Not the program's name: a program or test running meanwhile keeps its own mapping.
constexpr wchar_t Name[] = L"VORLAN Shared Object (sharing test)";

HWND MakeWindow() {
    return CreateWindowExW(0, L"Static", L"receiver", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
}

TEST(SharingManager, AClosedReceiverCountsAsNoInstance) {
    VORLAN_NEEDS_DISPLAY("windows cannot be created");
    auto first = std::make_unique<SharingManager>(Name);
    ASSERT_TRUE(first->Usable());
    ASSERT_FALSE(first->AlreadyRunning()) << "another test left the mapping open";
    const HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    first->SetReceiver(window);

    SharingManager later(Name);
    ASSERT_TRUE(later.AlreadyRunning());
    EXPECT_TRUE(later.HasRunningReceiver());

    first->ClearReceiver(); // the receiver's window closes
    EXPECT_FALSE(later.HasRunningReceiver()) << "the handle was cleared at close";
    EXPECT_FALSE(later.SendToRunning(u"Z:\\game.sfc"));

    first->SetReceiver(window);
    DestroyWindow(window); // the window went without its instance clearing the handle
    EXPECT_FALSE(later.HasRunningReceiver()) << "a handle that is no window is no instance";
    EXPECT_FALSE(later.SendToRunning(u"Z:\\game.sfc"));
    first.reset();
}

TEST(SharingManager, ClearingLeavesALaterReceiverInPlace) {
    VORLAN_NEEDS_DISPLAY("windows cannot be created");
    SharingManager first(Name);
    ASSERT_TRUE(first.Usable());
    const HWND older = MakeWindow();
    const HWND newer = MakeWindow();
    first.SetReceiver(older);
    {
        SharingManager later(Name);
        later.SetReceiver(newer); // the latest instance takes the hand-overs
        first.ClearReceiver();    // the older instance's window closes
        SharingManager third(Name);
        EXPECT_TRUE(third.HasRunningReceiver()) << "the newer receiver was not cleared";
    } // the newer instance ends: its manager clears its own handle
    SharingManager fourth(Name);
    EXPECT_TRUE(fourth.AlreadyRunning());
    EXPECT_FALSE(fourth.HasRunningReceiver());
    DestroyWindow(older);
    DestroyWindow(newer);
}

} // namespace
} // namespace vorlan::shell
