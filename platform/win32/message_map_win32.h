// Message maps: a class lists, in one static table, which handler serves which message, command
// id range or notification. A handler unpacks WPARAM and LPARAM once and calls portable code.
//
//     static std::span<const MessageEntry<MainFrame>> MessageMap() {
//         static constexpr MessageEntry<MainFrame> map[] = {
//             OnMessage(WM_SIZE, &MainFrame::OnSize),
//             OnCommand(IdFileOpen, &MainFrame::OnFileOpen),
//             OnCommandRange(IdRecentFirst, IdRecentLast, &MainFrame::OnRecent),
//             OnNotify(TVN_SELCHANGEDW, IdTree, &MainFrame::OnTreeSelect),
//         };
//         return map;
//     }
#pragma once

#include "platform/win32/windows_win32.h"

#include <span>

namespace vorlan::platform {

template <class Owner> struct MessageEntry {
    enum class Kind { Message, Command, Notify };
    using MessageHandler = LRESULT (Owner::*)(WPARAM, LPARAM);
    using CommandHandler = void (Owner::*)(UINT id, UINT code, HWND control);
    using NotifyHandler = LRESULT (Owner::*)(NMHDR* header);

    Kind kind;
    UINT message;  // Message: the message; Notify: the notification code
    UINT first_id; // Command: the id range; Notify: the control id (0: any)
    UINT last_id;
    MessageHandler on_message;
    CommandHandler on_command;
    NotifyHandler on_notify;
};

template <class Owner>
constexpr MessageEntry<Owner> OnMessage(UINT message, LRESULT (Owner::*handler)(WPARAM, LPARAM)) {
    return {MessageEntry<Owner>::Kind::Message, message, 0, 0, handler, nullptr, nullptr};
}
template <class Owner>
constexpr MessageEntry<Owner> OnCommand(UINT id, void (Owner::*handler)(UINT, UINT, HWND)) {
    return {MessageEntry<Owner>::Kind::Command, WM_COMMAND, id, id, nullptr, handler, nullptr};
}
template <class Owner>
constexpr MessageEntry<Owner> OnCommandRange(UINT first_id, UINT last_id,
                                             void (Owner::*handler)(UINT, UINT, HWND)) {
    return {MessageEntry<Owner>::Kind::Command,
            WM_COMMAND,
            first_id,
            last_id,
            nullptr,
            handler,
            nullptr};
}
template <class Owner>
constexpr MessageEntry<Owner> OnNotify(UINT code, UINT control_id,
                                       LRESULT (Owner::*handler)(NMHDR*)) {
    return {
        MessageEntry<Owner>::Kind::Notify, code, control_id, control_id, nullptr, nullptr, handler};
}

// Finds the first entry that serves the message and calls it; false when none does.
template <class Owner>
bool DispatchMessageMap(Owner& owner, std::span<const MessageEntry<Owner>> map, UINT message,
                        WPARAM wparam, LPARAM lparam, LRESULT& result) {
    using Kind = typename MessageEntry<Owner>::Kind;
    for (const MessageEntry<Owner>& entry : map) {
        switch (entry.kind) {
        case Kind::Message:
            if (entry.message == message) {
                result = (owner.*entry.on_message)(wparam, lparam);
                return true;
            }
            break;
        case Kind::Command:
            if (message == WM_COMMAND && LOWORD(wparam) >= entry.first_id &&
                LOWORD(wparam) <= entry.last_id) {
                (owner.*entry.on_command)(LOWORD(wparam), HIWORD(wparam),
                                          reinterpret_cast<HWND>(lparam));
                result = 0;
                return true;
            }
            break;
        case Kind::Notify:
            if (message == WM_NOTIFY) {
                auto* header = reinterpret_cast<NMHDR*>(lparam);
                if (header->code == entry.message &&
                    (entry.first_id == 0 || header->idFrom == entry.first_id)) {
                    result = (owner.*entry.on_notify)(header);
                    return true;
                }
            }
            break;
        }
    }
    return false;
}

} // namespace vorlan::platform
