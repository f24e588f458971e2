// Surfaces, views, the stage output rule and ApplyStage.
#include "output/image_surface.h"
#include "output/stage_output.h"
#include "output/surface_views.h"

#include <cstring>
#include <gtest/gtest.h>

namespace vorlan::output {
namespace {

using platform::ComPtr;
namespace result = platform::result;

// Checks surfaces that own pixels, views that describe another object's pixels, and the two
// helpers that choose and swap a stage's output. The tests set up an object's kind, size, source
// or rectangle and read the outcome through GetDesc, where a failure has to stay distinct from a
// successful but empty answer. A view reports an address inside its source's buffer, so its data
// pointer and pitch are compared with the source's own. The stage tests also follow reference
// counts, because an output that is handed back carries a reference its receiver must release.
ComPtr<ImageSurface> NewSurface(std::int32_t w, std::int32_t h, std::int32_t bpp, DataKind kind) {
    ComPtr<ImageSurface> s;
    EXPECT_EQ(ImageSurface::Create(s.Put()), result::Ok);
    s->SetKind(kind);
    s->SetSize(w, h, bpp);
    return s;
}

// Pitches and offsets are in bytes, so row addresses have to be computed on a byte pointer before
// casting to the pixel type.
std::uint8_t* Bytes(void* p) {
    return static_cast<std::uint8_t*>(p);
}

// The pitch is written out by hand rather than recomputed with the rounding formula, so a mistake
// in the formula can't hide in the expectation.
struct SizeCase {
    std::int32_t width, height, bytes_per_pixel;
    std::int32_t pitch;
    const char* why;
};

TEST(ImageSurface, RoundsThePitchUpTo16BytesAndAlignsTheBuffer) {
    const SizeCase cases[] = {
        {256, 224, 2, 512, "the console frame"},
        {33, 25, 4, 144, "132 bytes round up to 144"},
        {1, 1, 3, 16, "a single RGB888 pixel still gets a 16-byte row"},
        {5, 2, 3, 16, "15 bytes"},
        {16, 1, 3, 48, "48 bytes are already a multiple"},
    };
    for (const SizeCase& c : cases) {
        // The kind stays Xrgb8888 even for 2 and 3 bytes per pixel: the pitch follows from the
        // width and the byte count passed to SetSize, not from the kind.
        auto s = NewSurface(c.width, c.height, c.bytes_per_pixel, DataKind::Xrgb8888);
        EXPECT_EQ(s->Pitch(), c.pitch) << c.why;
        EXPECT_EQ(s->Size(), static_cast<std::uint32_t>(c.pitch * c.height)) << c.why;
        // This has to stop the test on null, since address 0 is itself a multiple of 16 and would
        // pass the alignment check below.
        ASSERT_NE(s->Pixels(), nullptr) << c.why;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s->Pixels()) % 16, 0u) << c.why;
    }
}

// SetSize answers true when the size changed and false when it was already set. Pixel pointers
// stay valid across a call with the same size, but must be fetched again after a real change.
TEST(ImageSurface, SameSizeKeepsTheBufferAndResizingBackReusesIt) {
    ComPtr<ImageSurface> s;
    ASSERT_EQ(ImageSurface::Create(s.Put()), result::Ok);
    // Sizes no other test uses, so the global pool holds no older buffer of them.
    EXPECT_TRUE(s->SetSize(257, 223, 2));
    void* first = s->Pixels();
    EXPECT_FALSE(s->SetSize(257, 223, 2));
    EXPECT_EQ(s->Pixels(), first);
    // Doubling both sides needs a buffer of another byte size (1040 x 446 instead of 528 x 223),
    // so the first one goes back to the pool and is free for the next call.
    EXPECT_TRUE(s->SetSize(514, 446, 2));
    EXPECT_TRUE(s->SetSize(257, 223, 2));
    EXPECT_EQ(s->Pixels(), first) << "the oldest free buffer of that size came back";
}

TEST(ImageSurface, ReportsNoDescriptorWithoutPixels) {
    ComPtr<ImageSurface> s;
    ASSERT_EQ(ImageSurface::Create(s.Put()), result::Ok);
    // The sevens are markers: a GetDesc that fails must not write to the descriptor, so they have
    // to survive the call.
    DataDesc desc{DataKind::Rgb565, nullptr, 7, 7, 7, 7};
    EXPECT_EQ(s->GetDesc(&desc), result::Fail) << "a new surface has no pixels";
    EXPECT_EQ(desc.width, 7) << "and leaves the descriptor untouched";
    EXPECT_EQ(s->Kind(), DataKind::None);

    // Sizes from plug-ins are outside input: a size past the address space is refused.
    s->SetSize(0x10000, 0x10000, 4);
    EXPECT_EQ(s->Pixels(), nullptr);
    EXPECT_EQ(s->GetDesc(&desc), result::Fail);
    // A negative width must not turn into a large unsigned size; the surface is left without
    // pixels.
    s->SetSize(-5, 10, 2);
    EXPECT_EQ(s->Pixels(), nullptr);
}

TEST(ImageSurface, CopyFromTakesKindSizeAndRowsOfAView) {
    auto src = NewSurface(40, 10, 2, DataKind::Bgr555);
    // With x below 100, y * 100 + x gives each pixel its own value, so a shifted row or column
    // shows up in the comparison.
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            reinterpret_cast<std::uint16_t*>(Bytes(src->Pixels()) + y * src->Pitch())[x] =
                static_cast<std::uint16_t>(y * 100 + x);
    ComPtr<SurfaceView> view;
    ASSERT_EQ(SurfaceView::Create(view.Put()), result::Ok);
    view->SetSource(src.Get());
    // Right and bottom are exclusive. The first pixel of the view lies 2 * 80 + 3 * 2 = 166 bytes
    // into the source and holds 203.
    view->SetRect(3, 2, 13, 7); // 10 x 5 from (3, 2)

    ComPtr<ImageSurface> copy;
    ASSERT_EQ(ImageSurface::Create(copy.Put()), result::Ok);
    copy->CopyFrom(view.Get());
    EXPECT_EQ(copy->Kind(), DataKind::Bgr555);
    // Width and height are asserted because the loops below read 5 rows of 10 pixels from the
    // copy.
    ASSERT_EQ(copy->Width(), 10);
    ASSERT_EQ(copy->Height(), 5);
    // The copy gets a pitch of its own, 20 bytes rounded up to 32, while the source's rows are 80
    // bytes apart. The pixels therefore have to be copied row by row and not as one block.
    EXPECT_EQ(copy->Pitch(), 32);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(reinterpret_cast<std::uint16_t*>(Bytes(copy->Pixels()) + y * 32)[x],
                      (y + 2) * 100 + (x + 3));
}

// Offset is the distance in bytes from the source's first pixel to the view's, which is row * 512
// + column * 2 for this source.
struct ClipCase {
    std::int32_t left, top, right, bottom;
    std::int32_t width, height;
    std::ptrdiff_t offset; // -1: no data
    const char* why;
};

// The expected width is the smaller of right and the source width, minus the larger of left and 0;
// the height works the same way. For {10, 20, 1000, 1000} that gives 256 - 10 = 246 and 224 - 20 =
// 204. The difference isn't clamped at 0, so {300, 0, 400, 10} yields 256 - 300 = -44.
TEST(SurfaceView, ClipsTheSourceToItsRectangle) {
    auto src = NewSurface(256, 224, 2, DataKind::Rgb565);
    ComPtr<SurfaceView> view;
    ASSERT_EQ(SurfaceView::Create(view.Put()), result::Ok);
    DataDesc desc;
    EXPECT_EQ(view->GetDesc(&desc), result::Fail) << "no source";
    view->SetSource(src.Get());
    const ClipCase cases[] = {
        {0, 194, 256, 224, 256, 30, 194 * 512, "bottom band"},
        {0, 0, 33, 25, 33, 25, 0, "top-left corner"},
        {10, 20, 1000, 1000, 246, 204, 20 * 512 + 10 * 2, "right and bottom beyond the source"},
        {256, 0, 300, 10, 0, 10, -1, "left at the width: nothing inside"},
        {300, 0, 400, 10, -44, 10, -1, "left beyond the width: a negative width"},
        {0, 224, 10, 300, 10, 0, -1, "top at the height"},
        {-4, 0, 0, 10, 0, 10, -1, "right edge 0: nothing inside"},
        {-5, 0, 10, 10, 10, 10, 0, "a negative left counts as 0"},
        {0, -6, 10, 20, 10, 20, 0, "a negative top counts as 0: the band of a short picture"},
        {-3, -30, 256, 10, 256, 10, 0, "both negative"},
        {20, 0, 10, 10, -10, 10, -1, "right below the left"},
        {0, 20, 10, 5, 10, -15, -1, "bottom above the top"},
    };
    for (const ClipCase& c : cases) {
        view->SetRect(c.left, c.top, c.right, c.bottom);
        // An empty rectangle still succeeds, so a caller has to look at the data pointer or the
        // signs of the sizes and not just at the result.
        ASSERT_EQ(view->GetDesc(&desc), result::Ok) << c.why;
        EXPECT_EQ(desc.width, c.width) << c.why;
        EXPECT_EQ(desc.height, c.height) << c.why;
        EXPECT_EQ(desc.pitch, 512) << c.why;
        EXPECT_EQ(desc.kind, DataKind::Rgb565) << c.why;
        if (c.offset < 0)
            EXPECT_EQ(desc.data, nullptr) << c.why;
        else
            EXPECT_EQ(desc.data, Bytes(src->Pixels()) + c.offset) << c.why;
    }
}

TEST(SurfaceView, PassesOnItsSourcesFailure) {
    ComPtr<ImageSurface> empty;
    ASSERT_EQ(ImageSurface::Create(empty.Put()), result::Ok);
    ComPtr<SurfaceView> view;
    ASSERT_EQ(SurfaceView::Create(view.Put()), result::Ok);
    view->SetSource(empty.Get());
    view->SetRect(0, 0, 10, 10);
    int dummy = 0;
    // The fields start with values the view could not report here, so even a partly written
    // descriptor would be noticed.
    DataDesc desc{DataKind::Rgb565, &dummy, 100, 100, 200, 2};
    EXPECT_EQ(view->GetDesc(&desc), result::Fail) << "a surface without pixels";
    EXPECT_EQ(desc.data, &dummy) << "the descriptor is left as it was";
    EXPECT_EQ(desc.width, 100);
}

TEST(ClippedSurface, ReportsItsOwnPixelsNarrowedToTheView) {
    ComPtr<ClippedSurface> frame;
    ASSERT_EQ(ClippedSurface::Create(frame.Put()), result::Ok);
    DataDesc desc;
    EXPECT_EQ(frame->GetDesc(&desc), result::Fail) << "no pixels yet";
    frame->SetKind(DataKind::Bgr555);
    // The view size narrows what GetDesc reports, not the allocation. Rows remain 512 * 2 = 1024
    // bytes apart, and stepping by 256 * 2 would land in the middle of a row.
    frame->SetSize(512, 478, 2);
    frame->SetViewSize(256, 224);
    ASSERT_EQ(frame->GetDesc(&desc), result::Ok);
    EXPECT_EQ(desc.width, 256);
    EXPECT_EQ(desc.height, 224);
    EXPECT_EQ(desc.pitch, 1024) << "the pitch of the whole surface";
    EXPECT_EQ(desc.data, frame->Pixels());
}

TEST(FormatView, ReportsTheSourcesPixelsUnderAnotherKind) {
    auto src = NewSurface(20, 4, 2, DataKind::Rgb565);
    ComPtr<FormatView> view;
    ASSERT_EQ(FormatView::Create(view.Put()), result::Ok);
    DataDesc desc;
    EXPECT_EQ(view->GetDesc(&desc), result::Fail) << "neither source nor stored data";
    view->SetSource(src.Get());
    // The override relabels the pixels without converting them: the data pointer is still the
    // source's, and both kinds use 2 bytes per pixel.
    view->SetKindOverride(DataKind::Rgb555);
    ASSERT_EQ(view->GetDesc(&desc), result::Ok);
    EXPECT_EQ(desc.kind, DataKind::Rgb555);
    EXPECT_EQ(desc.data, src->Pixels());
    EXPECT_EQ(desc.width, 20);
    EXPECT_EQ(desc.height, 4);
    // 20 pixels of 2 bytes make 40, which the source surface rounded up to 48; the view passes
    // that on.
    EXPECT_EQ(desc.pitch, 48);
    EXPECT_EQ(desc.bytes_per_pixel, 2);

    view->SetKindOverride(DataKind::None);
    ASSERT_EQ(view->GetDesc(&desc), result::Ok);
    EXPECT_EQ(desc.kind, DataKind::Rgb565) << "no override: the source's kind";

    ComPtr<ImageSurface> empty;
    ASSERT_EQ(ImageSurface::Create(empty.Put()), result::Ok);
    view->SetSource(empty.Get());
    EXPECT_EQ(view->GetDesc(&desc), result::Fail) << "the source's own failure is passed on";

    std::uint32_t pixels[4] = {};
    // With the source cleared, GetDesc answers from the descriptor stored by SetDesc, and the kind
    // override applies to that one too.
    view->SetSource(nullptr);
    view->SetDesc({DataKind::Xrgb8888, pixels, 2, 2, 8, 4});
    view->SetKindOverride(DataKind::Rgb888);
    ASSERT_EQ(view->GetDesc(&desc), result::Ok) << "stored descriptor without a source";
    EXPECT_EQ(desc.data, pixels);
    EXPECT_EQ(desc.kind, DataKind::Rgb888);
}

// A stage whose answer the test sets: fails, returns its input, or returns a new surface.
class ScriptedStage : public platform::ComObject<IStage> {
public:
    // OkWithFalse hands over a new surface but reports False, a success code other than Ok, to
    // separate "did not fail" from "returned exactly Ok".
    enum class Answer { Fail, ReturnInput, NewSurface, OkWithFalse };
    explicit ScriptedStage(Answer answer) : m_answer(answer) {}
    // Fail leaves *out unwritten; the other answers store an object together with one reference
    // that the caller must release.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest*) override {
        switch (m_answer) {
        case Answer::Fail: return result::Fail;
        case Answer::ReturnInput:
            // The caller will release the output separately from its input, so returning the same
            // object needs a second reference.
            in->AddRef();
            *out = in;
            return result::Ok;
        case Answer::NewSurface:
        case Answer::OkWithFalse: {
            ImageSurface* s = nullptr;
            // The reference from Create stays in a raw pointer and passes to the caller through
            // *out, so it isn't released here.
            ImageSurface::Create(&s);
            s->SetSize(4, 4, 4);
            *out = s;
            return m_answer == Answer::NewSurface ? result::Ok : result::False;
        }
        }
        return result::Fail;
    }

private:
    Answer m_answer;
};

// Callers use the returned pointer as a temporary, which lives until the end of the full
// expression and so keeps the stage alive throughout the ApplyStage call.
ComPtr<IStage> MakeStage(ScriptedStage::Answer answer) {
    ScriptedStage* stage = nullptr;
    EXPECT_EQ(platform::CreateComObject(&stage, answer), result::Ok);
    return ComPtr<IStage>::Adopt(stage);
}

// Release returns the count that remains after the drop, so the AddRef and Release pair reads the
// count and leaves it unchanged.
std::uint32_t ReferencesOf(IDataBuffer* object) {
    object->AddRef();
    return object->Release();
}

TEST(ApplyStage, ReplacesTheHeldObjectOnlyOnExactSuccessWithANewObject) {
    auto surface = NewSurface(8, 8, 2, DataKind::Bgr555);
    ComPtr<IDataBuffer> held(surface.Get());
    // The baseline counts the references of both surface and held, so later checks can be relative
    // to it.
    const std::uint32_t refs = ReferencesOf(held.Get());

    EXPECT_EQ(ApplyStage(held, MakeStage(ScriptedStage::Answer::Fail).Get(), nullptr),
              result::Fail);
    EXPECT_EQ(held.Get(), surface.Get()) << "a failing stage keeps the held object";

    // The stage added a reference to the object already held. ApplyStage has to drop it again, or
    // the count would grow with each stage that works in place.
    EXPECT_EQ(ApplyStage(held, MakeStage(ScriptedStage::Answer::ReturnInput).Get(), nullptr),
              result::Ok);
    EXPECT_EQ(held.Get(), surface.Get());
    EXPECT_EQ(ReferencesOf(held.Get()), refs) << "no second reference kept";

    EXPECT_EQ(ApplyStage(held, MakeStage(ScriptedStage::Answer::OkWithFalse).Get(), nullptr),
              result::False);
    EXPECT_EQ(held.Get(), surface.Get()) << "S_FALSE is not S_OK";

    EXPECT_EQ(ApplyStage(held, MakeStage(ScriptedStage::Answer::NewSurface).Get(), nullptr),
              result::Ok);
    EXPECT_NE(held.Get(), surface.Get());
    EXPECT_EQ(ReferencesOf(held.Get()), 1u) << "the new object is held once";
    EXPECT_EQ(ReferencesOf(surface.Get()), refs - 1) << "the old object was released";
}

TEST(PrepareStageOutput, ChoosesTheOutputByTheRequestFlags) {
    auto input = NewSurface(16, 8, 2, DataKind::Bgr555);
    DataDesc source, output;

    IDataBuffer* out = nullptr;
    // The last two arguments scale the source size: 16 * 2 = 32 wide and 8 * 3 = 24 high.
    ASSERT_EQ(PrepareStageOutput(&out, input.Get(), nullptr, source, output, 2, 3), result::Ok);
    EXPECT_NE(out, input.Get()) << "no request: a new surface";
    EXPECT_EQ(output.width, 32);
    EXPECT_EQ(output.height, 24);
    EXPECT_EQ(output.kind, DataKind::Bgr555) << "of the source's kind";
    out->Release();

    out = nullptr;
    // The request describes a 5 x 5 Rgb565 picture, unlike the input, to show that in-place work
    // returns the input regardless.
    StageRequest in_place{request_flags::MayWorkInPlace, {DataKind::Rgb565, nullptr, 5, 5, 0, 2}};
    ASSERT_EQ(PrepareStageOutput(&out, input.Get(), &in_place, source, output), result::Ok);
    EXPECT_EQ(out, input.Get()) << "flag 1: the input itself";
    // This drops the reference handed out with the input; the test's own pointer still holds the
    // surface.
    out->Release();

    out = nullptr;
    StageRequest both{request_flags::MayWorkInPlace | request_flags::NewObject,
                      {DataKind::Xrgb8888, nullptr, 5, 6, 0, 4}};
    ASSERT_EQ(PrepareStageOutput(&out, input.Get(), &both, source, output), result::Ok);
    EXPECT_NE(out, input.Get()) << "flag 4 wins over flag 1";
    EXPECT_EQ(output.kind, DataKind::Xrgb8888);
    EXPECT_EQ(output.width, 5);
    EXPECT_EQ(output.height, 6);
    EXPECT_EQ(output.bytes_per_pixel, 4);
    out->Release();

    auto placed = NewSurface(3, 3, 4, DataKind::Xrgb8888);
    out = placed.Get();
    // The output slot needs a reference of its own, which the Release at the end gives back,
    // leaving placed with the one it owns.
    out->AddRef();
    StageRequest caller{request_flags::CallerOutput, {DataKind::Xrgb8888, nullptr, 9, 9, 0, 4}};
    ASSERT_EQ(PrepareStageOutput(&out, input.Get(), &caller, source, output), result::Ok);
    EXPECT_EQ(out, placed.Get()) << "neither flag: the caller's object";
    // The size comes from the caller's object, 3 wide, and not from the 9 x 9 in the request.
    EXPECT_EQ(output.width, 3);
    out->Release();
}

} // namespace
} // namespace vorlan::output
