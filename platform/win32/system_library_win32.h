// System DLLs by a search that leaves out the current folder and the PATH, where a document's
// folder could plant a library of the same name.
#pragma once

#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

// The program's folder and the system folder only; on a system without the search flags,
// the system folder by its full path. Null when the library is in neither.
HMODULE LoadSystemLibrary(const wchar_t* name);

} // namespace vorlan::platform
