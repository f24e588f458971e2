// Plug-in DLLs from folders the user fills: before a DLL is loaded, its export table is read
// from a data-only view of the file, so a DLL of another kind never runs its start-up code.
#pragma once

#include "platform/pe_exports.h"
#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

// What the export table of the file at path says of name; NotAnImage also when the file
// cannot be opened or mapped. Nothing of the file runs: it is mapped as plain data.
PeExport FindFileExport(const wchar_t* path, const char* name);

// LoadLibraryW with the system's error boxes off, so a DLL whose dependency is missing asks
// the user nothing.
HMODULE LoadPluginModule(const wchar_t* path);

} // namespace vorlan::platform
