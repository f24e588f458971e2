// Weaves one field of an interlaced picture with the field before it into a full frame.
#pragma once

#include "output/image_surface.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

class InterlaceStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(InterlaceStage** out);

    // The stage output rule at twice the height. Field 0 puts the source on the even rows and
    // the previous field on the odd ones; any other field the other way round. The source is
    // kept as the previous field for the next call. E_INVALIDARG for an output of another
    // pixel size.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // The console gives the field as bit 7: only 0 and not 0 matter.
    void SetField(std::uint8_t field) { m_field = field; }

    HResult FinalConstruct() { return ImageSurface::Create(m_previous.Put()); }

private:
    InterlaceStage() = default;
    ~InterlaceStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    platform::ComPtr<ImageSurface> m_previous;
    std::uint8_t m_field = 0;
};

} // namespace vorlan::output
