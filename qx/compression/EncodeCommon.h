#pragma once
// Helpers shared by the encoders.
#include "qx/code/Types.h"

namespace qx::compression::detail {

// Writes a block header (extended from 0x1000000 bytes); answers its size.
u32 writeHeader(u8* out, u8 typeAndParameter, u32 size);
// Writes zero bytes from out[size] up to the next multiple of 4.
void padToFour(u8* out, u32 size);

} // namespace qx::compression::detail
