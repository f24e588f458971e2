// The services the engine takes from its platform: the settings store and folders, the
// session's renderer and game files, the failure box, and the worker thread. Windows gives the
// real ones (WindowsEngineEnvironment); the tests give recording ones.
#pragma once

#include "output/renderer.h"

#include <memory>
#include <string>

namespace vorlan::core {
class Machine;
class MachineHost;
} // namespace vorlan::core

namespace vorlan::engine {

class FolderAccess;
class GameFiles;
class ProfileStore;
class SessionSink;
class ThreadLauncher;
struct SettingsBlock;

// A renderer object is two faces of one object: the session drives its Renderer face and
// lends its MachineHost face to the machine.
struct CreatedRenderer {
    std::unique_ptr<output::Renderer> renderer;
    core::MachineHost* host = nullptr;
};

class EngineEnvironment {
public:
    virtual ~EngineEnvironment() = default;

    virtual ProfileStore& Profiles() = 0;
    virtual FolderAccess& Folders() = 0;
    // The folder "VORLAN.ini" lives in, with its trailing backslash.
    virtual std::u16string ProgramFolder() = 0;

    // Each may raise an exception whose what() is the reason; the session reports it.
    virtual CreatedRenderer CreateRenderer(const output::RendererCreation& creation) = 0;
    // Null while the program has no game files.
    virtual std::unique_ptr<GameFiles> CreateGameFiles(core::Machine& machine,
                                                       SettingsBlock& settings,
                                                       SessionSink* sink) = 0;
    // Null when the machine cannot be built.
    virtual std::unique_ptr<core::Machine> CreateMachine(core::MachineHost* host);

    // Shows a failure to the user: a box with no owner, an empty caption and OK.
    virtual void ShowFailure(const std::u16string& text) = 0;

    virtual ThreadLauncher& Threads() = 0;
};

} // namespace vorlan::engine
