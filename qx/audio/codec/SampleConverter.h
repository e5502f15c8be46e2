#pragma once
// Stateless per-sample converters between the sample formats, one instance
// per (source, target) pair, picked by getSampleConverter.
#include "qx/audio/codec/Decoder.h"

namespace qx::audio::codec {

class SampleConverter {
public:
    virtual ~SampleConverter() = default;
    // target[targetIndex] = source[sourceIndex], each array typed by its format.
    virtual void convert(const void* source, void* target, s32 sourceIndex, s32 targetIndex) const = 0;
    // targets[channel][targetIndex] = sources[channel][sourceIndex].
    virtual void convertPerChannel(const void* const* sources, void* const* targets, s32 channel,
                                   s32 sourceIndex, s32 targetIndex) const {
        convert(sources[channel], targets[channel], sourceIndex, targetIndex);
    }
};

#define QX_SAMPLE_CONVERTER(Name)                                                          \
    class SampleConverter##Name : public SampleConverter {                                 \
    public:                                                                                \
        void convert(const void* source, void* target, s32 sourceIndex,                    \
                     s32 targetIndex) const override;                                      \
    };
QX_SAMPLE_CONVERTER(U8toU8)
QX_SAMPLE_CONVERTER(U8toS8)
QX_SAMPLE_CONVERTER(U8toS16)
QX_SAMPLE_CONVERTER(U8toFloat)
QX_SAMPLE_CONVERTER(S8toU8)
QX_SAMPLE_CONVERTER(S8toS8)
QX_SAMPLE_CONVERTER(S8toS16)
QX_SAMPLE_CONVERTER(S8toFloat)
QX_SAMPLE_CONVERTER(S16toU8)
QX_SAMPLE_CONVERTER(S16toS8)
QX_SAMPLE_CONVERTER(S16toS16)
QX_SAMPLE_CONVERTER(S16toFloat)
QX_SAMPLE_CONVERTER(FloattoU8)
QX_SAMPLE_CONVERTER(FloattoS8)
QX_SAMPLE_CONVERTER(FloattoS16)
QX_SAMPLE_CONVERTER(FloattoFloat)
#undef QX_SAMPLE_CONVERTER

// Never null; codes outside 0..3 give the U8toU8 instance.
const SampleConverter* getSampleConverter(s32 sourceFormat, s32 targetFormat);

} // namespace qx::audio::codec
