// Wine's own cost of a paced picture, without the emulator: a window of the road probe's size,
// a 256 x 224 frame drawn into DirectDraw and stretched onto the windowed primary 60 times a
// second, paced with timeGetTime and Sleep. Run by hand; it prints the frames it presented and
// the process's CPU seconds per second, so that the play road's figures can be read against
// what any program pays for the same presents.
//
//     present_floor_probe MODE SECONDS [late|early] [SCALE]
//         MODE idle:    the window and the pacing only, nothing drawn
//              lock:    Lock the video-memory frame, fill it, Unlock, Blt to the primary
//              wrapped: fill a buffer of our own, wrap it in a system-memory surface through
//                       SetSurfaceDesc, Blt that to the frame, the frame to the primary (the
//                       play road's way before it kept the wrapping)
//              parked:  as wrapped, and the wrapper is then pointed at a 16 x 16 buffer of its
//                       own until the next frame (how the play road first left it)
//         late: each frame is drawn right after the previous present and shown after the
//               wait, as the play road first ordered them; early (the default): drawn, shown,
//               then waited
//         SCALE 2: a 512 x 448 frame shown 1:1 (filter_type 0's doubled picture), else 256 x 224
//                  stretched to the window
#include "platform/win32/windows_win32.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ddraw.h>
#include <mmsystem.h>
#include <vector>

namespace {

int FrameWidth = 256; // doubled by a SCALE of 2, then shown 1:1
int FrameHeight = 224;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1e7;
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

IDirectDrawSurface4* Offscreen(IDirectDraw4* draw, int width, int height, bool system_memory) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (system_memory ? DDSCAPS_SYSTEMMEMORY : 0);
    IDirectDrawSurface4* surface = nullptr;
    return SUCCEEDED(draw->CreateSurface(&desc, &surface, nullptr)) ? surface : nullptr;
}

// A moving pattern, so that no frame equals the one before.
void Fill(std::uint32_t* pixels, int pitch_pixels, std::uint32_t frame) {
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x)
            pixels[y * pitch_pixels + x] = (x + frame) * 0x010203u ^ (y * 0x030201u);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: present_floor_probe idle|lock|wrapped|parked SECONDS "
                             "[late|early] [SCALE]\n");
        return 2;
    }
    const bool idle = std::strcmp(argv[1], "idle") == 0;
    const bool parked = std::strcmp(argv[1], "parked") == 0;
    const bool wrapped = parked || std::strcmp(argv[1], "wrapped") == 0;
    const bool late = argc >= 4 && std::strcmp(argv[3], "late") == 0;
    const int scale = argc == 5 && std::strcmp(argv[4], "2") == 0 ? 2 : 1;
    FrameWidth *= scale;
    FrameHeight *= scale;
    const DWORD seconds = static_cast<DWORD>(std::atoi(argv[2]));

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VorlanPresentFloor";
    RegisterClassW(&window_class);
    RECT client = {100, 80, 612, 528};
    AdjustWindowRect(&client, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowW(window_class.lpszClassName, L"present floor", WS_OVERLAPPEDWINDOW,
                                client.left, client.top, client.right - client.left,
                                client.bottom - client.top, nullptr, nullptr,
                                window_class.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);

    IDirectDraw* first = nullptr;
    IDirectDraw4* draw = nullptr;
    if (FAILED(DirectDrawCreate(nullptr, &first, nullptr)) ||
        FAILED(first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&draw)))) {
        std::fprintf(stderr, "no DirectDraw\n");
        return 1;
    }
    first->Release();
    draw->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_MULTITHREADED);
    DDSURFACEDESC2 primary_desc{};
    primary_desc.dwSize = sizeof primary_desc;
    primary_desc.dwFlags = DDSD_CAPS;
    primary_desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface4* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    draw->CreateSurface(&primary_desc, &primary, nullptr);
    draw->CreateClipper(0, &clipper, nullptr);
    clipper->SetHWnd(0, window);
    primary->SetClipper(clipper);
    IDirectDrawSurface4* frame = Offscreen(draw, FrameWidth, FrameHeight, false);
    IDirectDrawSurface4* wrapper = Offscreen(draw, FrameWidth, 256 * scale, true);
    if (!primary || !frame || !wrapper) {
        std::fprintf(stderr, "no surfaces\n");
        return 1;
    }
    std::vector<std::uint32_t> own(FrameWidth * FrameHeight);
    std::vector<std::uint32_t> parking(16 * 16);

    timeBeginPeriod(1);
    const double cpu_start = ProcessCpuSeconds();
    const DWORD start = timeGetTime();
    DWORD next = start;
    std::uint32_t presented = 0;
    std::uint32_t frames = 0;
    while (timeGetTime() - start < seconds * 1000) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        RECT source = {0, 0, FrameWidth, FrameHeight};
        auto draw_frame = [&] {
            if (wrapped) {
                Fill(own.data(), FrameWidth, presented);
                DDSURFACEDESC2 desc{};
                desc.dwSize = sizeof desc;
                desc.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE;
                desc.dwWidth = FrameWidth;
                desc.dwHeight = FrameHeight;
                desc.lPitch = FrameWidth * 4;
                desc.lpSurface = own.data();
                wrapper->SetSurfaceDesc(&desc, 0);
                frame->Blt(&source, wrapper, &source, DDBLT_WAIT, nullptr);
                if (parked) {
                    desc.dwWidth = desc.dwHeight = 16;
                    desc.lPitch = 16 * 4;
                    desc.lpSurface = parking.data();
                    wrapper->SetSurfaceDesc(&desc, 0);
                }
            } else {
                DDSURFACEDESC2 desc{};
                desc.dwSize = sizeof desc;
                if (SUCCEEDED(frame->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY,
                                          nullptr))) {
                    Fill(static_cast<std::uint32_t*>(desc.lpSurface), desc.lPitch / 4, presented);
                    frame->Unlock(nullptr);
                }
            }
        };
        auto show_frame = [&] {
            POINT origin = {0, 0};
            ClientToScreen(window, &origin);
            RECT dest = {origin.x, origin.y, origin.x + 512, origin.y + 448};
            if (SUCCEEDED(primary->Blt(&dest, frame, &source, DDBLT_WAIT, nullptr)))
                ++presented;
        };
        if (!idle && late) {
            show_frame();
            draw_frame();
        } else if (!idle) {
            draw_frame();
            show_frame();
        }
        next += 17 - (++frames % 3 == 0); // 16.67 ms on average
        const DWORD now = timeGetTime();
        if (static_cast<LONG>(next - now) > 0)
            Sleep(next - now);
        else
            next = now;
    }
    const double span = (timeGetTime() - start) / 1000.0;
    const double cpu = ProcessCpuSeconds() - cpu_start;
    timeEndPeriod(1);
    std::printf("%s: presented %.1f fps, %.3f CPU s/s\n", argv[1], presented / span, cpu / span);
    wrapper->Release();
    frame->Release();
    primary->Release();
    clipper->Release();
    draw->Release();
    DestroyWindow(window);
    return 0;
}
