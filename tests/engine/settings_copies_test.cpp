// Which of the shared fields a settings copy written back keeps from the engine: the copies
// taken out, the engine's own changes between them, and the write back, in many orders.
#include "engine/settings/settings_block.h"
#include "engine/settings_copies.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::engine {
namespace {

enum class Event { Take, ControllerChange, ScreenChange };

// Copies first to last, in that order, are taken out; or the engine changes a shared field.
struct Step {
    Event event;
    int first = 0;
    int last = 0;
};

Step Take(int first, int last) {
    return {Event::Take, first, last};
}
Step Take(int copy) {
    return Take(copy, copy);
}
const Step ControllerChange{Event::ControllerChange};
const Step ScreenChange{Event::ScreenChange};

// A copy that no step takes out.
constexpr int NeverTaken = 99;

// Which field the written copy leaves at the engine's value; the others keep the copy's.
enum class Kept { Neither, Controller, Screen };

struct CopyCase {
    std::vector<Step> steps;
    int written; // the copy written back after the steps
    Kept kept;
    const char* why;
};

TEST(SettingsCopies, AWrittenCopyKeepsOnlyTheEngineChangesItWasTakenBefore) {
    const CopyCase cases[] = {
        {{Take(0, 3)}, 2, Kept::Neither, "nothing changed while the copies were out"},
        {{Take(0), ControllerChange},
         0,
         Kept::Controller,
         "taken before a load returned the controller to the joypad: the joypad stays"},
        {{ControllerChange, Take(0)},
         0,
         Kept::Neither,
         "taken after the change: the user's controller chosen in it stands"},
        {{Take(0), ControllerChange, Take(0)},
         0,
         Kept::Neither,
         "taken out again after the change: the newer taking counts"},
        {{ControllerChange, Take(0), ScreenChange},
         0,
         Kept::Screen,
         "each field has its own time: taken between the two changes"},
        {{Take(0), ControllerChange, Take(1), Take(2, 21)},
         1,
         Kept::Neither,
         "taken after the change and followed by twenty others: still told apart"},
        {{Take(0), ControllerChange, Take(1, 20)},
         0,
         Kept::Controller,
         "taken before the change and followed by twenty others: still stale"},
        {{Take(0), ControllerChange, ScreenChange},
         NeverTaken,
         Kept::Neither,
         "a block the engine never handed out holds the writer's own values"},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The copies are told apart by their block's address alone.
        std::array<char, NeverTaken + 1> blocks{};
        SettingsCopies copies;
        auto engine = std::make_unique<SettingsBlock>();
        engine->controller_type = 1;
        for (const Step& step : c.steps) {
            const SettingsCopies::Shared before = SettingsCopies::SharedOf(*engine);
            switch (step.event) {
            case Event::Take:
                for (int copy = step.first; copy <= step.last; ++copy)
                    copies.NoteTakenOut(&blocks[copy]);
                break;
            case Event::ControllerChange: engine->controller_type = 0; break;
            case Event::ScreenChange:
                engine->renderer.windowing = !engine->renderer.windowing;
                break;
            }
            copies.NoteEngineChange(before, SettingsCopies::SharedOf(*engine));
        }
        // The writer's own values differ from the engine's in both fields.
        auto incoming = std::make_unique<SettingsBlock>();
        incoming->controller_type = 2;
        incoming->renderer.windowing = !engine->renderer.windowing;
        copies.KeepEngineChanges(*incoming, *engine, &blocks[c.written]);
        EXPECT_EQ(incoming->controller_type,
                  c.kept == Kept::Controller ? engine->controller_type : 2);
        EXPECT_EQ(incoming->renderer.windowing, c.kept == Kept::Screen
                                                    ? engine->renderer.windowing
                                                    : !engine->renderer.windowing);
    }
}

} // namespace
} // namespace vorlan::engine
