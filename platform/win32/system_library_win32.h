// System DLLs by a search that leaves out the current folder and the PATH, where a document's
// folder could plant a library of the same name; and the process's own search without the
// current folder.
#pragma once

#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

// The program's folder and the system folder only; on a system without the search flags,
// the system folder by its full path. Null when the library is in neither.
HMODULE LoadSystemLibrary(const wchar_t* name);

// Takes the current folder out of the process's DLL search, so a dependency that a plug-in
// lacks is never taken from the folder of the last document opened; the program's folder,
// the system folders and the PATH stay. Called first thing at program start.
void RemoveCurrentFolderFromDllSearch();

} // namespace vorlan::platform
