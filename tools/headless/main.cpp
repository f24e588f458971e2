// vorlan-headless: runs a ROM for a number of frames without a window and writes what was asked
// for (pictures, sound, memory dumps, states). The last line printed is always
// "frames=N seconds=S fps=F", timed over the frame loop only.
#include "apu/spc700/spc_core.h"
#include "core/cartridge/cartridge_image.h"
#include "core/clock/host_clock.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "engine/files/spc_dump.h"
#include "engine/files/state_file.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tools/headless/headless_host.h"
#include "tools/headless/media_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vorlan::tools::HeadlessHost;

// Turns the command line into an Options value, prepares a machine around a HeadlessHost, steps it
// frame by frame and then writes the requested outputs. The setup order matters: clock and
// settings first, then the pack, the cartridge, the clock file with its reset, and last a saved
// state, which replaces what the reset left. Helpers report failure through their return value and
// an error string, which main passes to Fail to print and turn into the exit code.
constexpr int ExitLoadFailed = 1;
// For bad arguments, including a --setting value that is only rejected once ApplySetting reads it.
// Failures to read, load or write use ExitLoadFailed instead.
constexpr int ExitUsage = 2;

// An empty path means the option was not given, so that input is not read or that output is not
// written.
struct Options {
    std::string rom;
    long frames = 600;
    std::string input;
    std::string png;
    // Zero turns the periodic pictures off; main tests for it before using it as a divisor.
    long png_every = 0;
    std::string png_dir;
    std::string wav;
    std::string dump_wram, dump_vram, dump_cgram, dump_oam, dump_aram, dump_sram;
    std::string save_state, load_state, dump_spc;
    std::string rtc, pack;
    // Kept apart from host_time because 0 is itself a valid time to fix the clock at.
    bool fixed_host_time = false;
    long long host_time = 0;
    std::vector<std::string> settings; // KEY=VALUE
    bool quiet = false;
};

const char* const Usage =
    "usage: vorlan-headless ROM [--frames N] [--input FILE] [--png FILE] [--png-every K "
    "--png-dir DIR] [--wav FILE] [--dump-wram FILE] [--dump-vram FILE] [--dump-cgram FILE] "
    "[--dump-oam FILE] [--dump-aram FILE] [--dump-sram FILE] [--dump-spc FILE] [--save-state FILE] "
    "[--load-state FILE] [--rtc FILE] [--host-time SECONDS] [--pack FILE] [--setting KEY=VALUE]... "
    "[--quiet]";

int Fail(int code, const std::string& reason) {
    std::fprintf(stderr, "vorlan-headless: %s\n", reason.c_str());
    return code;
}

// Accepts a whole decimal number from 0 to 100000000 with nothing after it, so "60x" fails. On
// failure `out` keeps its old value.
bool ParseCount(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 100000000)
        return false;
    out = value;
    return true;
}

// Returns 0 on success, else the exit code; `error` says why.
int ParseArguments(int argc, char** argv, Options& o, std::string& error) {
    // Each entry points at a field of `o`, so the lookup below stores the file name straight into
    // the options. A repeated option overwrites the earlier name.
    std::map<std::string, std::string*> text_options = {
        {"--input", &o.input},
        {"--png", &o.png},
        {"--png-dir", &o.png_dir},
        {"--wav", &o.wav},
        {"--dump-wram", &o.dump_wram},
        {"--dump-vram", &o.dump_vram},
        {"--dump-cgram", &o.dump_cgram},
        {"--dump-oam", &o.dump_oam},
        {"--dump-aram", &o.dump_aram},
        {"--dump-sram", &o.dump_sram},
        {"--save-state", &o.save_state},
        {"--load-state", &o.load_state},
        {"--dump-spc", &o.dump_spc},
        {"--rtc", &o.rtc},
        {"--pack", &o.pack},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (arg == "--frames" || arg == "--png-every") {
            long& target = arg == "--frames" ? o.frames : o.png_every;
            if (i + 1 >= argc || !ParseCount(argv[i + 1], target)) {
                error = arg + " takes a whole number";
                return ExitUsage;
            }
            ++i;
            continue;
        }
        if (arg == "--host-time") {
            char* end = nullptr;
            errno = 0;
            const char* text = i + 1 < argc ? argv[i + 1] : "";
            o.host_time = std::strtoll(text, &end, 10);
            // errno catches a number too large for the type, and `end` catches text with no digits
            // or with something left after them.
            if (errno != 0 || end == text || *end != '\0' || o.host_time < 0) {
                error = "--host-time takes seconds since 1970";
                return ExitUsage;
            }
            o.fixed_host_time = true;
            ++i;
            continue;
        }
        if (arg == "--setting") {
            // Insisting on the equals sign here lets ApplySetting split the entry without checking
            // that it found one.
            if (i + 1 >= argc || std::strchr(argv[i + 1], '=') == nullptr) {
                error = "--setting takes KEY=VALUE";
                return ExitUsage;
            }
            o.settings.emplace_back(argv[++i]);
            continue;
        }
        if (auto it = text_options.find(arg); it != text_options.end()) {
            if (i + 1 >= argc) {
                error = arg + " takes a file name";
                return ExitUsage;
            }
            *it->second = argv[++i];
            continue;
        }
        // Reached only after the known options were tried, so a leading "--" here is a mistake and
        // not a ROM name.
        if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg + "\n" + Usage;
            return ExitUsage;
        }
        if (!o.rom.empty()) {
            error = std::string("one ROM at a time\n") + Usage;
            return ExitUsage;
        }
        o.rom = arg;
    }
    if (o.rom.empty()) {
        error = Usage;
        return ExitUsage;
    }
    // Compares "an interval was given" with "a directory was given"; having just one of the two is
    // an error.
    if ((o.png_every > 0) != !o.png_dir.empty()) {
        error = "--png-every and --png-dir go together";
        return ExitUsage;
    }
    return 0;
}

// `FRAME HEX` lines: from frame FRAME on, pad 1 holds the buttons of HEX.
bool ReadInputScript(const std::string& path, std::vector<std::pair<long, uint32_t>>& steps,
                     std::string& error) {
    std::vector<uint8_t> bytes;
    if (!vorlan::tools::ReadWholeFile(path, bytes, error))
        return false;
    std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    int line_number = 0;
    while (at < text.size()) {
        // The last line may lack its newline; it then ends at the end of the text, and `at` moves
        // past the size and stops the loop.
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        // Blank lines are ruled out first, so line[0] exists when it is compared. A comment needs
        // its # in the first column.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#')
            continue;
        long frame = 0;
        unsigned int buttons = 0;
        char extra = 0;
        // The third conversion is there to fail: "10 80" gives 2, while "10 80 x" gives 3 and is
        // refused. A trailing carriage return counts as white space and passes. Frames start at 1,
        // as in main's loop, and the buttons must fit in twelve bits.
        if (std::sscanf(line.c_str(), " %ld %x %c", &frame, &buttons, &extra) != 2 || frame < 1 ||
            buttons > 0xFFF) {
            error = path + ":" + std::to_string(line_number) + ": expected `FRAME HEX`";
            return false;
        }
        // Steps stay in file order and are not sorted. main takes them from the front, so a step
        // listed after one with a higher frame number waits for that one.
        steps.emplace_back(frame, buttons);
    }
    return true;
}

// An empty path counts as success, which lets main chain the dumps without testing each option.
bool Dump(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    return path.empty() || vorlan::tools::WriteWholeFile(path, data, size, error);
}

bool DumpSram(const std::string& path, vorlan::core::CartridgeImage* cart, std::string& error) {
    if (path.empty())
        return true;
    const uint8_t* sram = cart->Sram();
    // A cartridge without save RAM is dumped with size 0 instead of being treated as an error.
    const size_t size = sram != nullptr ? cart->SramSize() : 0;
    return vorlan::tools::WriteWholeFile(path, sram, size, error);
}

// The settings the cartridge boards read, by their names in the settings file.
bool ApplySetting(const std::string& entry, vorlan::engine::SettingsBlock& block,
                  std::string& error) {
    // Splits at the first equals sign: "hour=7" gives the key "hour" and the text "7".
    const size_t equals = entry.find('=');
    const std::string key = entry.substr(0, equals);
    const std::string text = entry.substr(equals + 1);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Both bounds lie well inside int32_t, so the cast below loses nothing.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < -100000 || value > 100000) {
        error = "--setting " + entry + ": the value is not a number";
        return false;
    }
    // The maps point into `block`, so a match writes the setting in place. Keys in `numbers` take
    // the value as it is; those in `flags` take any nonzero value as true.
    const std::map<std::string, int32_t*> numbers = {
        {"hour", &block.hour}, {"min", &block.min}, {"sec", &block.sec}};
    const std::map<std::string, bool*> flags = {{"boot_from_bsrom", &block.boot_from_bsrom},
                                                {"restore_sram", &block.restore_sram}};
    if (auto it = numbers.find(key); it != numbers.end()) {
        *it->second = static_cast<int32_t>(value);
        return true;
    }
    if (auto it = flags.find(key); it != flags.end()) {
        *it->second = value != 0;
        return true;
    }
    error = "--setting " + entry + ": unknown key (boot_from_bsrom, hour, min, sec, restore_sram)";
    return false;
}

// The clock block from `path` when the file exists; a missing file leaves the fresh block.
bool ReadRtcFile(const std::string& path, vorlan::core::Machine& machine, std::string& error) {
    // Opening the file first tells a missing one, which is fine on a first run, from one that
    // exists but fails to read, which is an error.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb"))
        std::fclose(probe);
    else
        return true;
    std::vector<uint8_t> bytes;
    if (!vorlan::tools::ReadWholeFile(path, bytes, error))
        return false;
    // A shorter file would let SetRtcBlock read past the buffer. In a longer one only the first
    // RtcBlockBytes bytes are passed on.
    if (bytes.size() < vorlan::core::RtcBlockBytes) {
        error = path + ": a clock file holds 20 bytes";
        return false;
    }
    machine.Cartridge()->SetRtcBlock(bytes.data(), vorlan::core::RtcBlockBytes);
    return true;
}

bool WriteFramePng(const HeadlessHost& host, const std::string& path, std::string& error) {
    // Nothing has been presented yet when, for example, --frames 0 was given, so there is no
    // picture size to write.
    if (!host.HasFrame()) {
        error = path + ": no frame was shown";
        return false;
    }
    return vorlan::tools::WritePng(path, host.FrameRgb(), host.FrameWidth(), host.FrameHeight(),
                                   error);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (const int code = ParseArguments(argc, argv, o, error); code != 0)
        return Fail(code, error);

    std::vector<std::pair<long, uint32_t>> input;
    if (!o.input.empty() && !ReadInputScript(o.input, input, error))
        return Fail(ExitLoadFailed, error);

    std::vector<uint8_t> rom;
    if (!vorlan::tools::ReadWholeFile(o.rom, rom, error))
        return Fail(ExitLoadFailed, error);
    // The loader takes the size as int32_t, so a larger image would not survive the cast below.
    if (rom.size() > 0x7FFFFFFF)
        return Fail(ExitLoadFailed, o.rom + ": image too large");

    // Samples are collected only when a WAV file was asked for; otherwise a long run would grow
    // the buffer for nothing.
    HeadlessHost host(!o.wav.empty());
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::core::Machine::Create(&host);
    if (!machine)
        return Fail(ExitLoadFailed, "out of memory");
    vorlan::core::FixedClock fixed_clock(o.host_time);
    // Without --host-time the machine keeps the clock it was created with, and fixed_clock goes
    // unused.
    if (o.fixed_host_time)
        machine->SetHostClock(&fixed_clock);
    auto settings = std::make_unique<vorlan::engine::SettingsBlock>();
    for (const std::string& entry : o.settings) {
        if (!ApplySetting(entry, *settings, error))
            return Fail(ExitUsage, error);
    }
    // With no --setting given, the machine is left without this block instead of receiving one
    // full of defaults.
    if (!o.settings.empty())
        machine->SetSettings(settings.get());
    if (!o.pack.empty()) {
        std::vector<uint8_t> pack;
        if (!vorlan::tools::ReadWholeFile(o.pack, pack, error))
            return Fail(ExitLoadFailed, error);
        if (pack.size() > 0x7FFFFFFF ||
            !machine->LoadPack(pack.data(), static_cast<int32_t>(pack.size()), nullptr, 0))
            return Fail(ExitLoadFailed, o.pack + ": not a base-unit image");
    }
    if (!machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0))
        return Fail(ExitLoadFailed, o.rom + ": not a cartridge image");
    // As the engine does: the clock file arrives after the load, then a hard reset.
    if (!o.rtc.empty()) {
        if (!ReadRtcFile(o.rtc, *machine, error))
            return Fail(ExitLoadFailed, error);
        machine->Reset(true);
    }

    if (!o.load_state.empty()) {
        std::vector<uint8_t> state;
        if (!vorlan::tools::ReadWholeFile(o.load_state, state, error))
            return Fail(ExitLoadFailed, error);
        // The same acceptance and upgrade as the program's own restore: a refused file loads
        // nothing.
        const vorlan::engine::StateFileCheck check = vorlan::engine::LoadStateFile(*machine, state);
        // Stops before the run, so no output is written from a machine whose state was refused.
        if (!check.accepted)
            return Fail(ExitLoadFailed, o.load_state + ": " + check.reason);
        // No frame count travels in a state; the sound CPU's clock tells how far the run that
        // saved had come, so the sound goes on in the same shares as that run's.
        host.GoOnAfter(HeadlessHost::FramesRunAt(machine->Spc()->Clock()));
    }

    const bool draw_every = o.png_every > 0;
    size_t next_input = 0;
    // Started after all loading, but pictures written by --png-every fall inside the timed loop
    // and lower the reported rate.
    const auto start = std::chrono::steady_clock::now();
    for (long frame = 1; frame <= o.frames; ++frame) {
        // Applies the steps that are due before the frame runs, so a step for frame 1 already
        // affects the first frame. If several are due at once, the last one wins, as each sets all
        // of pad 1.
        while (next_input < input.size() && input[next_input].first <= frame)
            host.SetPad1(input[next_input++].second);
        machine->RunFrame();
        // The flag is tested first, which keeps the remainder from dividing by zero. With K = 60,
        // pictures follow frames 60, 120 and so on.
        if (draw_every && frame % o.png_every == 0) {
            char name[32];
            // Frame 120 becomes /frame_000120.png. Numbers beyond six digits just widen the name,
            // and the largest accepted count, nine digits, still fits.
            std::snprintf(name, sizeof name, "/frame_%06ld.png", frame);
            if (!WriteFramePng(host, o.png_dir + name, error))
                return Fail(ExitLoadFailed, error);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    vorlan::core::Console* console = machine->GetConsole();
    // Each output below runs only while `ok` holds, so the first failure skips the rest and its
    // message stays in `error`. Files written before it remain.
    bool ok = true;
    if (!o.png.empty()) {
        ok = ok && WriteFramePng(host, o.png, error);
        if (ok && !o.quiet)
            std::printf("wrote %s (%dx%d)\n", o.png.c_str(), host.FrameWidth(), host.FrameHeight());
    }
    if (ok && !o.wav.empty())
        ok = vorlan::tools::WriteWav(o.wav, host.Samples(), HeadlessHost::SampleRateHz, error);
    ok = ok && Dump(o.dump_wram, console->Wram(), vorlan::core::WramBytes, error);
    ok = ok && Dump(o.dump_vram, console->Vram(), vorlan::core::VramBytes, error);
    ok = ok && Dump(o.dump_cgram, console->Cgram(), vorlan::core::CgramBytes, error);
    ok = ok && Dump(o.dump_oam, console->Oam(), vorlan::core::OamBytes, error);
    ok = ok && Dump(o.dump_aram, console->SpcRam(), vorlan::core::SpcRamBytes, error);
    // The cartridge's save RAM as large as its header declares (a coprocessor's work RAM).
    ok = ok && DumpSram(o.dump_sram, machine->Cartridge(), error);
    // Writes back to the path the clock was read from, so the next run with the same --rtc file
    // picks up this block.
    if (ok && !o.rtc.empty())
        ok = vorlan::tools::WriteWholeFile(o.rtc, machine->Cartridge()->RtcBlock(),
                                           vorlan::core::RtcBlockBytes, error);
    if (ok && !o.save_state.empty()) {
        const std::vector<uint8_t> file = vorlan::engine::SaveStateFile(*machine);
        ok = vorlan::tools::WriteWholeFile(o.save_state, file.data(), file.size(), error);
    }
    if (ok && !o.dump_spc.empty()) {
        std::vector<uint8_t> dump;
        // This can fail without filling `error`, so the message is set here.
        ok = vorlan::engine::MakeSpcDump(*machine, dump);
        if (!ok)
            error = "the sound state is not an SPC image";
        else
            ok = vorlan::tools::WriteWholeFile(o.dump_spc, dump.data(), dump.size(), error);
    }
    // A failed output ends the program before the log and the timing line are printed.
    if (!ok)
        return Fail(ExitLoadFailed, error);
    if (!o.quiet) {
        // Lines are printed as the machine logged them, with no newline added.
        for (const std::string& line : host.LogLines())
            std::printf("%s", line.c_str());
    }
    // Guards against a run too short for the clock to measure, which would divide by zero.
    const double fps = seconds > 0 ? static_cast<double>(o.frames) / seconds : 0.0;
    // Printed even with --quiet, so a calling script can still read it.
    std::printf("frames=%ld seconds=%.3f fps=%.1f\n", o.frames, seconds, fps);
    return 0;
}
