// A fake platform for the renderer host: a display, input devices and a picture road that
// record what the host asks of them, the fake sound device and a fake clock.
#pragma once

#include "output/renderer_parts.h"
#include "ppu/video_frame.h"
#include "tests/output/output_fakes.h"

#include <atomic>
#include <string>
#include <vector>

namespace vorlan::output {

// Kept outside the device, so a test can set the results before start-up and still read the counts
// after the host has destroyed its display.
struct FakeDisplayLog {
    bool create_ok = true;
    bool windowed_ok = true;
    bool full_screen_ok = true;
    int creates = 0;
    int set_windowed = 0;
    int set_full_screen = 0;
    int presents = 0;
    // The clock's slept total at each present, to tell a present before the pacer's wait
    // from one after it.
    const FakeClock* clock = nullptr;
    // Stays empty while clock is null. With the clock linked before the first present, entry n
    // belongs to present n.
    std::vector<std::uint64_t> slept_at_present;
    int restores = 0;
    int clears = 0;
    int update_rects = 0;
    int detects = 0;
    int releases = 0;
    // Follows the last mode call even when that call was told to fail.
    bool windowed = true;
    std::uint32_t screen_mode = 99;
    std::vector<DisplayMode> modes = {{640, 480, 16, 0}, {800, 600, 32, 0}};
};

class FakeDisplay : public DisplayDevice {
public:
    explicit FakeDisplay(FakeDisplayLog& log) : m_log(log) {}
    bool Create() override {
        ++m_log.creates;
        return m_log.create_ok;
    }
    std::string Error() const override { return "DDERR_NODIRECTDRAWHW"; }
    bool SetWindowed() override {
        ++m_log.set_windowed;
        m_log.windowed = true;
        return m_log.windowed_ok;
    }
    // The requested mode is dropped; only the call and the switch away from windowed are kept.
    // With full_screen_ok false the host gets a failure, yet windowed still reads false.
    bool SetFullScreen(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        ++m_log.set_full_screen;
        m_log.windowed = false;
        return m_log.full_screen_ok;
    }
    void SetWaitVBlank(bool) override {}
    void SetSleepForSync(bool) override {}
    void SetScreenMode(std::uint32_t mode) override { m_log.screen_mode = mode; }
    void DetectColorFormat() override { ++m_log.detects; }
    void UpdateRects() override { ++m_log.update_rects; }
    void Present() override {
        ++m_log.presents;
        if (m_log.clock)
            m_log.slept_at_present.push_back(m_log.clock->slept);
    }
    void ClearAll() override { ++m_log.clears; }
    void RestoreLostSurfaces() override { ++m_log.restores; }
    void ReleaseSurfaces() override { ++m_log.releases; }
    const std::vector<DisplayMode>& Modes() const override { return m_log.modes; }

private:
    FakeDisplayLog& m_log;
};

struct FakeInputLog {
    bool initialize_ok = true;
    int polls = 0;
    int clears = 0;
    int releases = 0;
    std::vector<KeyEntry> held; // what the next poll reads
};

// Works on a snapshot: a change to held shows in Keys and FindKey only after the next poll. A test
// that empties held must therefore let the host poll once before the key counts as released.
class FakeInput : public InputDevice {
public:
    explicit FakeInput(FakeInputLog& log) : m_log(log) {}
    const std::vector<KeyEntry>& Keys() const override { return m_keys; }
    // Empties the snapshot but not held, so a key still held comes back with the next poll.
    void Clear() override {
        ++m_log.clears;
        m_keys.clear();
    }
    bool Initialize() override { return m_log.initialize_ok; }
    void Release() override { ++m_log.releases; }
    void Poll() override {
        ++m_log.polls;
        m_keys = m_log.held;
    }
    // Polls first, so it also raises polls. It looks for no change between polls: a held key is
    // returned again on each call, and an empty list gives a default KeyEntry.
    KeyEntry NextPressedKey() override {
        Poll();
        return m_keys.empty() ? KeyEntry{} : m_keys.front();
    }
    bool FindKey(const KeyEntry& key) const override {
        for (const KeyEntry& k : m_keys) {
            if (k == key)
                return true;
        }
        return false;
    }

private:
    FakeInputLog& m_log;
    std::vector<KeyEntry> m_keys;
};

struct FakeVideoLog {
    int lent = 0;
    // The other fields are plain, so read them only when the emulation thread cannot be writing
    // them.
    std::atomic<int> presented{0}; // read by a test while the emulation thread runs
    int cleared = 0;
    std::vector<std::u16string> texts;
    std::vector<std::uint32_t> text_frames;
    std::vector<std::pair<IStage*, std::int32_t>> stages;
    const void* settings = nullptr;
    DisplayDevice* display = nullptr;
    // Lent out by raw pointer: resizing it after a loan would leave the frame pointing at freed
    // memory.
    std::vector<std::uint16_t> surface = std::vector<std::uint16_t>(520 * 488);
    std::vector<std::uint16_t> last_frame; // the picture of the last presented frame
    std::int32_t last_width = 0;
    std::int32_t last_height = 0;
    std::function<void(const char*)> log; // what the host gave the road to log through
};

class FakeVideoRoad : public VideoRoad {
public:
    explicit FakeVideoRoad(FakeVideoLog& log) : m_log(log) {}
    // The pitch is in bytes: 520 pixels of 2 bytes make 1040, and the 488 rows fill the surface
    // exactly. Change these numbers together with the surface's size.
    void LendFrameSurface(ppu::VideoFrame& frame) override {
        ++m_log.lent;
        frame.pixels = m_log.surface.data();
        frame.pitch = 520 * 2;
        frame.pixel_size = 2;
    }
    // Copies the whole lent surface, not frame.pixels, so rows stay 520 pixels apart whatever the
    // frame's width. Pixel (10, 2) of a 256-wide picture is last_frame[2 * 520 + 10], which is
    // element 1050.
    void PresentFrame(const ppu::VideoFrame& frame) override {
        ++m_log.presented;
        m_log.last_width = frame.width;
        m_log.last_height = frame.height;
        m_log.last_frame.assign(m_log.surface.begin(), m_log.surface.end());
    }
    // The text is copied, so the caller's buffer may go afterwards; text must not be null. Both
    // lists grow together, so equal indexes describe one call.
    void ShowText(const char16_t* text, std::uint32_t frames) override {
        m_log.texts.emplace_back(text);
        m_log.text_frames.push_back(frames);
    }
    void SetStage(IStage* stage, std::int32_t priority) override {
        m_log.stages.emplace_back(stage, priority);
    }
    // Keeps the address alone, enough to check which block was handed over; later changes to that
    // block are not recorded.
    void ApplySettings(const engine::RendererSettings* settings) override {
        m_log.settings = settings;
    }
    void SetDisplay(DisplayDevice* display) override { m_log.display = display; }
    void ClearFrameSurface() override { ++m_log.cleared; }
    void SetLog(std::function<void(const char*)> log) override { m_log.log = std::move(log); }

private:
    FakeVideoLog& m_log;
};

// What the fake parts record; it outlives the renderer.
struct FakeRendererWorld {
    FakeDisplayLog display;
    FakeInputLog input;
    FakeVideoLog video;
    FakeSoundState sound;
    FakeClock clock;
    // False makes CreateDisplay return null, so there is no display at all; display.create_ok
    // false instead gives a display whose Create fails.
    bool make_display = true;
    bool make_video = true;
    int timer_holds = 0;
    int timer_releases = 0;
};

// Each part it creates writes to the same world, so counts add up if the host makes a part twice.
class FakePlatform : public RendererPlatform {
public:
    explicit FakePlatform(FakeRendererWorld& world) : m_world(world) {}
    std::unique_ptr<VideoRoad> CreateVideoRoad() override {
        if (!m_world.make_video)
            return nullptr;
        return std::make_unique<FakeVideoRoad>(m_world.video);
    }
    std::unique_ptr<DisplayDevice> CreateDisplay() override {
        if (!m_world.make_display)
            return nullptr;
        // Links the log to the clock that Clock() hands the host, so the slept totals noted at
        // each present are the host's own waits.
        m_world.display.clock = &m_world.clock;
        return std::make_unique<FakeDisplay>(m_world.display);
    }
    std::unique_ptr<SoundDevice> CreateSoundDevice() override {
        return std::make_unique<FakeSoundDevice>(m_world.sound);
    }
    std::unique_ptr<InputDevice> CreateInput() override {
        return std::make_unique<FakeInput>(m_world.input);
    }
    PacingClock& Clock() override { return m_world.clock; }
    // Holds and releases are counted apart, so a test can check that they balance: 2 holds and 1
    // release leave one outstanding.
    void HoldTimerPeriod(bool hold) override {
        if (hold)
            ++m_world.timer_holds;
        else
            ++m_world.timer_releases;
    }

private:
    FakeRendererWorld& m_world;
};

} // namespace vorlan::output
