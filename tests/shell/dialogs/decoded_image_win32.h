// The pixels of an image file as GDI+ decodes them, bound from the loaded gdiplus.dll as the
// program binds it. The capture tests check with it that a saved BMP or PNG holds the frame.
#pragma once

#include "platform/win32/windows_win32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::tests {

struct DecodedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> argb; // top row first
};

// An empty image where gdiplus.dll is not loaded or cannot read the file.
inline DecodedImage DecodeImageFile(const std::u16string& path) {
    DecodedImage image;
    HMODULE module = GetModuleHandleW(L"gdiplus.dll");
    if (!module)
        return image;
    using Status = int;
    auto bind = [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    };
    auto from_file =
        reinterpret_cast<Status(WINAPI*)(const WCHAR*, void**)>(bind("GdipCreateBitmapFromFile"));
    auto width = reinterpret_cast<Status(WINAPI*)(void*, UINT*)>(bind("GdipGetImageWidth"));
    auto height = reinterpret_cast<Status(WINAPI*)(void*, UINT*)>(bind("GdipGetImageHeight"));
    auto pixel =
        reinterpret_cast<Status(WINAPI*)(void*, INT, INT, DWORD*)>(bind("GdipBitmapGetPixel"));
    auto dispose = reinterpret_cast<Status(WINAPI*)(void*)>(bind("GdipDisposeImage"));
    void* bitmap = nullptr;
    if (!from_file || !width || !height || !pixel || !dispose ||
        from_file(platform::Wide(path), &bitmap) != 0 || !bitmap)
        return image;
    UINT w = 0;
    UINT h = 0;
    width(bitmap, &w);
    height(bitmap, &h);
    image.width = std::int32_t(w);
    image.height = std::int32_t(h);
    image.argb.reserve(std::size_t(w) * h);
    for (UINT y = 0; y < h; ++y) {
        for (UINT x = 0; x < w; ++x) {
            DWORD argb = 0;
            pixel(bitmap, INT(x), INT(y), &argb);
            image.argb.push_back(argb);
        }
    }
    dispose(bitmap);
    return image;
}

} // namespace vorlan::tests
