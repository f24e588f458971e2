// Answers the DirectDraw error box for tests, which never wait for a person: a thread finds
// the box by its caption, keeps its text and presses OK.
#pragma once

#include "tests/support/message_box_watcher_win32.h"

namespace vorlan::tests {

class ErrorBoxWatcher : public MessageBoxWatcher {
public:
    ErrorBoxWatcher() : MessageBoxWatcher(L"DirectDraw Renderer Error") {}
};

} // namespace vorlan::tests
