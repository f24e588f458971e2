/*
 * Loads GDI+ on demand, lists its image encoders and encodes a bitmap into memory. Encoders and
 * Encode first ask IsInstalled, then take the module lock, start the one shared Library and bind
 * the functions they need before calling them. Encode writes to a memory stream, which StreamBytes
 * copies out. A failure at any step gives an empty result.
 */
#include "shell/capture/gdi_plus_win32.h"

#include "platform/win32/system_library_win32.h"

#include <cstdint>
#include <mutex>

namespace vorlan::shell {
namespace {

// The library's own layouts (version 1 of its flat API).
struct StartupInput {
    UINT32 version = 1;
    void* debug_callback = nullptr;
    BOOL suppress_background_thread = FALSE;
    BOOL suppress_external_codecs = FALSE;
};
// The library writes these records itself, so the order and types of the fields must stay as they
// are. The text pointers lead into the buffer passed to the encoders call.
struct CodecInfo {
    CLSID clsid;
    GUID format;
    const WCHAR* codec_name;
    const WCHAR* dll_name;
    const WCHAR* format_description;
    const WCHAR* filename_extension;
    const WCHAR* mime_type;
    DWORD flags;
    DWORD version;
    DWORD signature_count;
    DWORD signature_size;
    const BYTE* signature_pattern;
    const BYTE* signature_mask;
};
using Status = int; // 0: Ok
using GpImage = void;

// Each slot is null until Library::Bind fills it, so a function must be bound before it is called.
struct Calls {
    Status(WINAPI* startup)(ULONG_PTR*, const StartupInput*, void*) = nullptr;
    void(WINAPI* shutdown)(ULONG_PTR) = nullptr;
    Status(WINAPI* encoders_size)(UINT*, UINT*) = nullptr;
    Status(WINAPI* encoders)(UINT, UINT, CodecInfo*) = nullptr;
    Status(WINAPI* bitmap_from_hbitmap)(HBITMAP, HPALETTE, GpImage**) = nullptr;
    Status(WINAPI* save_to_stream)(GpImage*, IStream*, const CLSID*, const void*) = nullptr;
    Status(WINAPI* dispose)(GpImage*) = nullptr;
};

// Guards the installation test and the shared Library, whose own methods take no lock: the caller
// holds it.
std::mutex g_module_lock;

// The library stays loaded from its first use; it is started once and shut down at exit.
class Library {
public:
    ~Library() {
        if (m_token && m_calls.shutdown)
            m_calls.shutdown(m_token);
    }

    // A filled slot is returned as it is. A failed lookup leaves it null, so the caller gets null
    // and the next call tries again.
    template <class Fn> Fn Bind(Fn& slot, const char* name) {
        if (!slot && Module())
            slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
        return slot;
    }
    bool Start() {
        if (m_token)
            return true;
        // Both functions are bound before startup, so the library is never started without a way
        // to shut it down.
        if (m_start_failed || !Bind(m_calls.startup, "GdiplusStartup") ||
            !Bind(m_calls.shutdown, "GdiplusShutdown"))
            return false;
        const StartupInput input;
        m_start_failed = m_calls.startup(&m_token, &input, nullptr) != 0 || !m_token;
        return !m_start_failed;
    }
    Calls& Functions() { return m_calls; }

private:
    HMODULE Module() {
        if (!m_module)
            m_module = platform::LoadSystemLibrary(L"gdiplus.dll");
        return m_module;
    }

    HMODULE m_module = nullptr;
    ULONG_PTR m_token = 0;
    bool m_start_failed = false;
    Calls m_calls;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

} // namespace

bool GdiPlus::IsInstalled() {
    std::lock_guard lock(g_module_lock);
    // The probe frees its own reference; Library loads the module again when it needs it. The
    // answer is fixed for the life of the process.
    static const bool installed = [] {
        HMODULE module = platform::LoadSystemLibrary(L"gdiplus.dll");
        if (!module)
            return false;
        FreeLibrary(module);
        return true;
    }();
    return installed;
}

std::vector<GdiPlusEncoder> GdiPlus::Encoders() {
    std::vector<GdiPlusEncoder> list;
    // This must come before the lock below: IsInstalled takes the same mutex, which is not
    // recursive.
    if (!IsInstalled())
        return list;
    std::lock_guard lock(g_module_lock);
    Library& library = TheLibrary();
    Calls& calls = library.Functions();
    if (!library.Start() || !library.Bind(calls.encoders_size, "GdipGetImageEncodersSize") ||
        !library.Bind(calls.encoders, "GdipGetImageEncoders"))
        return list;
    UINT count = 0;
    UINT bytes = 0;
    // A block smaller than its records would let the loop below read past the end.
    if (calls.encoders_size(&count, &bytes) != 0 || count == 0 || bytes < count * sizeof(CodecInfo))
        return list;
    // The records and the texts they point at come in one block.
    std::vector<std::uint64_t> block((bytes + 7) / 8);
    // The 64-bit elements give the alignment that the records' pointers need. The size is rounded
    // up: 1001 bytes take (1001 + 7) / 8 = 126 elements, or 1008 bytes.
    auto* codecs = reinterpret_cast<CodecInfo*>(block.data());
    if (calls.encoders(count, bytes, codecs) != 0)
        return list;
    for (UINT i = 0; i < count; ++i) {
        GdiPlusEncoder encoder;
        // The texts are turned into strings of our own here, as the pointers are dead once the
        // block is gone.
        encoder.names.description = platform::FromWide(codecs[i].format_description);
        encoder.names.extensions = platform::FromWide(codecs[i].filename_extension);
        encoder.clsid = codecs[i].clsid;
        list.push_back(std::move(encoder));
    }
    return list;
}

// The stream's bytes from its start: the encoder may seek back to finish its headers, so the
// stream's size says how much it wrote.
std::vector<std::uint8_t> StreamBytes(IStream* stream) {
    STATSTG stat{};
    // The upper limit also keeps the size within the ULONG that Read takes.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0 ||
        stat.cbSize.QuadPart > 0x7FFFFFFF)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    ULONG read = 0;
    // Writing has moved the stream's position, so reading starts with a seek to the beginning. A
    // short read counts as a failure, so no partial image is returned.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) ||
        read != bytes.size())
        return {};
    return bytes;
}

std::vector<std::uint8_t> GdiPlus::Encode(HBITMAP bitmap, const CLSID& encoder) {
    if (!bitmap || !IsInstalled())
        return {};
    std::lock_guard lock(g_module_lock);
    Library& library = TheLibrary();
    Calls& calls = library.Functions();
    // Everything is bound before the stream or image exists, so this early return has nothing to
    // release.
    if (!library.Start() ||
        !library.Bind(calls.bitmap_from_hbitmap, "GdipCreateBitmapFromHBITMAP") ||
        !library.Bind(calls.save_to_stream, "GdipSaveImageToStream") ||
        !library.Bind(calls.dispose, "GdipDisposeImage"))
        return {};
    // TRUE makes the stream free its memory with its last release, so the bytes must be copied out
    // before that.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
        return {};
    std::vector<std::uint8_t> bytes;
    GpImage* image = nullptr;
    if (calls.bitmap_from_hbitmap(bitmap, nullptr, &image) == 0 && image) {
        if (calls.save_to_stream(image, stream, &encoder, nullptr) == 0)
            bytes = StreamBytes(stream);
        // Runs whether or not the save worked; only an image that was never made skips it.
        calls.dispose(image);
    }
    stream->Release();
    return bytes;
}

} // namespace vorlan::shell
