// The renderer that draws nothing: the buffers it lends the machine, its log queue, the screen
// switch and the references it keeps on stages.
#include "output/null_renderer.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlan::output {
namespace {

class LogSink final : public engine::SessionSink {
public:
    void Log(const char16_t* line) override { lines.emplace_back(line); }
    void RunShortcut(std::int32_t) override {}
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t*) override {}
    void ShowMessage(const char16_t*) override {}
    std::vector<std::u16string> lines;
};

// The count starts at one for the test's own reference, and Release never deletes, so stages can
// live on the stack and be read after the renderer has let go.
class CountedStage final : public IStage {
public:
    HResult VORLAN_COMCALL QueryInterface(const platform::Guid&, void**) override {
        return platform::result::NoInterface;
    }
    std::uint32_t VORLAN_COMCALL AddRef() override { return ++references; }
    std::uint32_t VORLAN_COMCALL Release() override { return --references; }
    HResult VORLAN_COMCALL Process(IDataBuffer**, IDataBuffer*, const StageRequest*) override {
        return platform::result::Ok;
    }
    std::uint32_t references = 1;
};

TEST(NullRenderer, LendsNoPixelsNoSoundAndReleasedControls) {
    NullRenderer renderer({});
    ppu::VideoFrame frame;
    std::uint16_t dummy = 0;
    // The pointer starts non-null, so the null found afterwards must have been written by the
    // renderer.
    frame.pixels = &dummy;
    renderer.GetVideoBuffer(&frame);
    EXPECT_EQ(frame.pixels, nullptr);
    EXPECT_EQ(renderer.FramesRun(), 1u);

    std::int16_t sample = 0;
    apu::AudioBlock block;
    block.buffer = &sample;
    renderer.GetAudioBuffer(&block);
    EXPECT_EQ(block.buffer, nullptr);
    EXPECT_EQ(block.speed, 0x10000);

    for (std::int32_t kind : {core::InputKindJoypads, core::InputKindMouse}) {
        core::InputQuery query;
        query.kind = kind;
        renderer.GetInput(&query);
        // Stops the test here on null, since the loop below reads through the pointer.
        ASSERT_NE(query.records, nullptr) << kind;
        const int entries = kind == core::InputKindJoypads ? 60 : 4;
        for (int i = 0; i < entries; ++i)
            EXPECT_EQ(query.records[i], 0) << kind << " " << i;
    }
    core::InputQuery other;
    other.kind = 3;
    // Any non-null address serves as a marker; it is compared but never read through.
    other.records = reinterpret_cast<const std::int32_t*>(&other);
    renderer.GetInput(&other);
    EXPECT_EQ(other.records, nullptr);
    // Passes simply by returning: a null query has to be tolerated.
    renderer.GetInput(nullptr);
    EXPECT_TRUE(renderer.GetDisplayModes().empty());
    EXPECT_EQ(renderer.GetPressedKey(), 0u);
}

TEST(NullRenderer, KeepsLogLinesUntilASinkIsSet) {
    NullRenderer renderer({});
    renderer.Log("first %d\n", 1);
    renderer.Log("second\n");
    LogSink sink;
    renderer.SetSink(&sink);
    renderer.Log("third\n");
    // One comparison covers formatting, order and duplicates: both queued lines must arrive once,
    // ahead of the third.
    EXPECT_EQ(sink.lines, (std::vector<std::u16string>{u"first 1\n", u"second\n", u"third\n"}));

    LogSink at_creation;
    NullRenderer built_with_sink({nullptr, nullptr, &at_creation});
    built_with_sink.Log("now\n");
    EXPECT_EQ(at_creation.lines, std::vector<std::u16string>{u"now\n"});
}

TEST(NullRenderer, SwitchScreenFlipsWindowing) {
    NullRenderer renderer({});
    engine::RendererSettings settings;
    settings.windowing = true;
    // The renderer gets a pointer and the flips are read from this same object, so the settings
    // must stay alive while the screen is switched.
    renderer.ApplySettings(&settings);
    renderer.SwitchScreen(0);
    EXPECT_FALSE(settings.windowing);
    renderer.SwitchScreen(0);
    EXPECT_TRUE(settings.windowing);
}

TEST(NullRenderer, HoldsEachStageWithOneReference) {
    CountedStage first, second, input;
    {
        // The renderer lives in an inner scope so that its destructor runs while the stages still
        // exist.
        NullRenderer renderer({});
        renderer.SetVideoStage(&first, 3);
        EXPECT_EQ(first.references, 2u);
        renderer.SetVideoStage(&first, 3); // the same stage again keeps one reference
        EXPECT_EQ(first.references, 2u);
        // Replacing a stage moves one reference: second goes from 1 to 2 and first drops from 2 to
        // 1.
        renderer.SetVideoStage(&second, 3);
        EXPECT_EQ(first.references, 1u);
        EXPECT_EQ(second.references, 2u);
        EXPECT_EQ(renderer.VideoStage(3), &second);
        renderer.SetVideoStage(nullptr, 3);
        EXPECT_EQ(second.references, 1u);
        EXPECT_EQ(renderer.VideoStage(3), nullptr);

        // This slot and the input slot stay filled, leaving their release to the destructor.
        renderer.SetVideoStage(&first, 7);
        renderer.SetInputStage(&input, 0x1E);
        EXPECT_EQ(renderer.InputStage(0x1E), &input);
        EXPECT_EQ(input.references, 2u);
    }
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(input.references, 1u);
}

} // namespace
} // namespace vorlan::output
