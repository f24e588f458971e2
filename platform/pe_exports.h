// Reads a DLL's export table from the file's bytes, so that the plug-in scans can tell a DLL
// of their kind from any other before the system loader runs a line of its code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorlan::platform {

enum class PeExport {
    NotAnImage, // no PE image: the headers are missing, cut short or malformed
    Absent,     // an image whose export table does not name the function (or cannot be read)
    Present,    // named in the export table, with a function behind the name
};

// Looks name up in the export name table of the PE image (32- or 64-bit) held in file, as the
// system loader does: by binary search over the sorted names. Every offset, size and count the
// file states is checked against the file's size.
PeExport FindPeExport(std::span<const std::uint8_t> file, std::string_view name);

} // namespace vorlan::platform
