// The stage that converts a picture from one pixel format into another. Every converter
// shares Process; each class supplies the pixel loop and says which pair of formats it does.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

namespace vorlan::output {

class PixelFormatConverter : public platform::ComObject<IStage> {
public:
    // Request required (E_INVALIDARG without). With flag 1 and an in-place converter the
    // input's pixels are converted where they lie and *out receives a FormatView of them with
    // the target kind; otherwise *out receives a new surface of the target kind.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // Converts output.height rows of output.width pixels; rows advance by each pitch.
    virtual void ConvertLines(const DataDesc& output, const DataDesc& source) = 0;
    // The registry picks the highest priority among the converters for a pair.
    virtual std::uint32_t Priority() const = 0;
    virtual bool CanConvert(DataKind target, DataKind source) const = 0;
    virtual bool CanConvertInPlace() const = 0;
    virtual std::int32_t TargetBytesPerPixel() const = 0;
    // A short name for logs and test reports.
    virtual const char* Name() const = 0;

protected:
    ~PixelFormatConverter() override = default;
};

} // namespace vorlan::output
