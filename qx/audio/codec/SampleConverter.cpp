/*
 * Implements each of the sixteen converters as one read from the source array and one write to the
 * target array, each array typed by its format. A static table holds one shared instance per pair,
 * and getSampleConverter indexes it directly by the two format codes. Unsigned 8-bit samples are
 * recentred around 128, and widening to 16 bits scales by 256. Float input is clamped to -1..1
 * before any integer conversion.
 */
#include "qx/audio/codec/SampleConverter.h"

namespace qx::audio::codec {

namespace {

template <typename T>
T in(const void* p, s32 i) {
    return static_cast<const T*>(p)[i];
}

// Out-of-range floats would make the integer conversion undefined.
f32 clampedFloat(const void* p, s32 i) {
    const f32 v = static_cast<const f32*>(p)[i];
    // NaN fails v == v and becomes 0.
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : (v == v ? v : 0.0f));
}

template <typename T>
void out(void* p, s32 i, T v) {
    static_cast<T*>(p)[i] = v;
}

const SampleConverterU8toU8 kU8toU8;
const SampleConverterU8toS8 kU8toS8;
const SampleConverterU8toS16 kU8toS16;
const SampleConverterU8toFloat kU8toFloat;
const SampleConverterS8toU8 kS8toU8;
const SampleConverterS8toS8 kS8toS8;
const SampleConverterS8toS16 kS8toS16;
const SampleConverterS8toFloat kS8toFloat;
const SampleConverterS16toU8 kS16toU8;
const SampleConverterS16toS8 kS16toS8;
const SampleConverterS16toS16 kS16toS16;
const SampleConverterS16toFloat kS16toFloat;
const SampleConverterFloattoU8 kFloattoU8;
const SampleConverterFloattoS8 kFloattoS8;
const SampleConverterFloattoS16 kFloattoS16;
const SampleConverterFloattoFloat kFloattoFloat;

// Rows by source, columns by target: S8, U8, S16, float.
const SampleConverter* const kTable[4][4] = {
    {&kS8toS8, &kS8toU8, &kS8toS16, &kS8toFloat},
    {&kU8toS8, &kU8toU8, &kU8toS16, &kU8toFloat},
    {&kS16toS8, &kS16toU8, &kS16toS16, &kS16toFloat},
    {&kFloattoS8, &kFloattoU8, &kFloattoS16, &kFloattoFloat},
};

} // namespace

const SampleConverter* getSampleConverter(s32 sourceFormat, s32 targetFormat) {
    if (sourceFormat < 0 || sourceFormat > 3 || targetFormat < 0 || targetFormat > 3) return &kU8toU8;
    return kTable[sourceFormat][targetFormat];
}

void SampleConverterU8toU8::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<u8>(t, ti, in<u8>(s, si));
}
void SampleConverterU8toS8::convert(const void* s, void* t, s32 si, s32 ti) const {
    // The subtraction wraps through u8, so 200 gives 72 and 0 gives -128.
    out<s8>(t, ti, static_cast<s8>(static_cast<u8>(in<u8>(s, si) - 128)));
}
void SampleConverterU8toS16::convert(const void* s, void* t, s32 si, s32 ti) const {
    // 0 gives -32768, 128 gives 0 and 255 gives 32512.
    out<s16>(t, ti, static_cast<s16>((in<u8>(s, si) - 128) * 256));
}
void SampleConverterU8toFloat::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<f32>(t, ti, (in<u8>(s, si) - 128) / 128.0f);
}
void SampleConverterS8toU8::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<u8>(t, ti, static_cast<u8>(in<s8>(s, si) + 128));
}
void SampleConverterS8toS8::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<s8>(t, ti, in<s8>(s, si));
}
void SampleConverterS8toS16::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<s16>(t, ti, static_cast<s16>(in<s8>(s, si) * 256));
}
void SampleConverterS8toFloat::convert(const void* s, void* t, s32 si, s32 ti) const {
    // Multiplies by 1/128, so -128 gives exactly -1.0 and 127 gives about 0.992.
    out<f32>(t, ti, in<s8>(s, si) * 0.0078125f);
}
void SampleConverterS16toU8::convert(const void* s, void* t, s32 si, s32 ti) const {
    // Division truncates toward zero: -32768 gives 0, both -1 and 255 give 128, and 32767 gives
    // 255.
    out<u8>(t, ti, static_cast<u8>(in<s16>(s, si) / 256 + 128));
}
void SampleConverterS16toS8::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<s8>(t, ti, static_cast<s8>(in<s16>(s, si) / 256));
}
void SampleConverterS16toS16::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<s16>(t, ti, in<s16>(s, si));
}
void SampleConverterS16toFloat::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<f32>(t, ti, in<s16>(s, si) / 32767.0f);
}
void SampleConverterFloattoU8::convert(const void* s, void* t, s32 si, s32 ti) const {
    // -1.0 gives 0, 0.0 gives 127 (127.5 truncated) and 1.0 gives 255.
    out<u8>(t, ti, static_cast<u8>(static_cast<s32>((clampedFloat(s, si) + 1.0f) * 127.5f)));
}
void SampleConverterFloattoS8::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<s8>(t, ti, static_cast<s8>(static_cast<s32>(clampedFloat(s, si) * 127.0f)));
}
void SampleConverterFloattoS16::convert(const void* s, void* t, s32 si, s32 ti) const {
    // Scaling is symmetric: 1.0 gives 32767 and -1.0 gives -32767, never -32768.
    out<s16>(t, ti, static_cast<s16>(static_cast<s32>(clampedFloat(s, si) * 32767.0f)));
}
void SampleConverterFloattoFloat::convert(const void* s, void* t, s32 si, s32 ti) const {
    out<f32>(t, ti, in<f32>(s, si));
}

} // namespace qx::audio::codec
