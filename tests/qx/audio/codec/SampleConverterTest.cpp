/*
 * Checks that getSampleConverter picks a converter object for a pair of sample-format codes, and
 * what each converter makes of single samples. In the calls here, code 0 goes with s8, 1 with u8,
 * 2 with s16 and 3 with f32. Codes outside that set fall back to the (1,1) object.
 * convertPerChannel is checked last.
 */
#include "qx/audio/codec/SampleConverter.h"

#include <gtest/gtest.h>

using namespace qx::audio::codec;

namespace {

template <typename From, typename To>
To run(s32 from, s32 to, From value) {
    To out{};
    getSampleConverter(from, to)->convert(&value, &out, 0, 0);
    return out;
}

} // namespace

TEST(SampleConverter, TableOfPairsAndFallback) {
    EXPECT_NE(dynamic_cast<const SampleConverterU8toU8*>(getSampleConverter(1, 1)), nullptr);
    // Both an unknown code (7) and a negative one (-1) return the very same object as (1,1), not
    // merely an object of the same type.
    EXPECT_EQ(getSampleConverter(7, 2), getSampleConverter(1, 1));
    EXPECT_EQ(getSampleConverter(2, -1), getSampleConverter(1, 1));
    EXPECT_NE(dynamic_cast<const SampleConverterS8toS8*>(getSampleConverter(0, 0)), nullptr);
    EXPECT_NE(dynamic_cast<const SampleConverterS16toFloat*>(getSampleConverter(2, 3)), nullptr);
    EXPECT_NE(dynamic_cast<const SampleConverterFloattoU8*>(getSampleConverter(3, 1)), nullptr);
    EXPECT_NE(dynamic_cast<const SampleConverterU8toS8*>(getSampleConverter(1, 0)), nullptr);
}

TEST(SampleConverter, Conversions) {
    EXPECT_EQ((run<s8, s8>(0, 0, -5)), -5);
    // u8 to s16 recentres on 128 and scales by 256: 0 gives -128 × 256 = -32768, and 255 gives 127
    // × 256 = 32512, so full scale is never reached.
    EXPECT_EQ((run<u8, s16>(1, 2, 0)), -32768);
    EXPECT_EQ((run<u8, s16>(1, 2, 128)), 0);
    EXPECT_EQ((run<u8, s16>(1, 2, 255)), 32512);
    EXPECT_EQ((run<u8, s8>(1, 0, 0)), -128);
    EXPECT_FLOAT_EQ((run<u8, f32>(1, 3, 0)), -1.0f);
    // u8 to f32 divides the recentred value by 128: 127 / 128 = 0.9921875.
    EXPECT_FLOAT_EQ((run<u8, f32>(1, 3, 255)), 0.9921875f);
    EXPECT_FLOAT_EQ((run<s8, f32>(0, 3, -128)), -1.0f);
    EXPECT_EQ((run<s8, u8>(0, 1, -128)), 0);
    EXPECT_EQ((run<s8, s16>(0, 2, -1)), -256);
    EXPECT_EQ((run<s16, u8>(2, 1, -32768)), 0);
    EXPECT_EQ((run<s16, u8>(2, 1, 0)), 128);
    EXPECT_EQ((run<s16, u8>(2, 1, 32767)), 255);
    // s16 to s8 divides by 256 with truncation: -255 / 256 is about -0.996, which becomes 0, and
    // -256 gives exactly -1.
    EXPECT_EQ((run<s16, s8>(2, 0, -255)), 0); // truncation toward zero
    EXPECT_EQ((run<s16, s8>(2, 0, -256)), -1);
    EXPECT_FLOAT_EQ((run<s16, f32>(2, 3, 32767)), 1.0f);
    EXPECT_EQ((run<f32, u8>(3, 1, -1.0f)), 0);
    EXPECT_EQ((run<f32, u8>(3, 1, 1.0f)), 255);
    // f32 to integer scales symmetrically by the positive maximum, so -1.0 gives -32767, not
    // -32768. For s8, 0.5 × 127 = 63.5 truncates to 63.
    EXPECT_EQ((run<f32, s16>(3, 2, 1.0f)), 32767);
    EXPECT_EQ((run<f32, s16>(3, 2, -1.0f)), -32767);
    EXPECT_EQ((run<f32, s8>(3, 0, 0.5f)), 63);
    EXPECT_EQ((run<f32, s16>(3, 2, 4.0f)), 32767); // out of range is held at full scale

    // The per-channel slot indexes the channel's arrays.
    const s16 left[2] = {1, 2}, right[2] = {3, 256};
    const void* sources[2] = {left, right};
    s8 outLeft[2] = {}, outRight[2] = {};
    void* targets[2] = {outLeft, outRight};
    // The expected 1 can only come from right[1] = 256 (256 / 256). Left's values 1 and 2 both
    // truncate to 0, so outLeft[0] staying 0 shows the left arrays were not touched.
    getSampleConverter(2, 0)->convertPerChannel(sources, targets, 1, 1, 0);
    EXPECT_EQ(outRight[0], 1);
    EXPECT_EQ(outLeft[0], 0);
}
