#pragma once
// Conversion, fill, copy, grey and "over" jobs between the host's formats and the working
// formats (16-bit RGBA or float RGBA). Each works pixel by pixel on its slice's rows of the
// rectangle, clipped to the output's bounds and to the source's; none reports progress.
// 8-bit values widen by x 257 and narrow to their high byte.

#include "framework/host/image_buffer.h"
#include "framework/host/rect.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct ConvertRecord {
    Nw::Host::ImageBuffer* output = nullptr;
    Nw::Host::VRect rect;                          // the part of the output to fill
    const Nw::Host::ImageBuffer* source = nullptr; // unused by fillJob
    std::array<std::uint16_t, 4> colour{};         // fillJob: R, G, B, A in 16 bits
};

// Any 3- or 4-channel source into a 16-bit RGBA output: 16-bit copied, 8-bit x 257, float
// clamped to [0, 1] then int(v x 65535) (NaN gives 0); or any such source into a float RGBA
// output: float copied, 8-bit / 255, 16-bit / 65535. A missing alpha becomes opaque.
void toWorkingJob(const ConvertRecord& record, std::size_t index, std::size_t count,
                  std::size_t token);

// The 16-bit colour into any output: / 65535 (float), as is (16-bit), high byte (8-bit).
void fillJob(const ConvertRecord& record, std::size_t index, std::size_t count, std::size_t token);

// A working buffer into any output: float from float RGBA; 16-bit and 8-bit (high byte) from
// 16-bit RGBA. A 3-channel output takes R, G, B.
void copyJob(const ConvertRecord& record, std::size_t index, std::size_t count, std::size_t token);

// The working buffer's alpha (the matte) as grey: R = G = B = alpha (8-bit: its high byte),
// alpha opaque.
void greyJob(const ConvertRecord& record, std::size_t index, std::size_t count, std::size_t token);

// A straight-colour working buffer (colour s, alpha a) over the output (colour c, alpha o):
//   float   c' = c (1 - a) + s a,  o' = o (1 - a) + a  (from float RGBA)
//   16-bit  c' = s a / 65535 + c (65535 - a) / 65535,  o' = (o (65535 - a) + a 65535) / 65535
//   8-bit   c' = (c (65535 - a) + (a s >> 8)) / 65535,  o' = (o (65535 - a) + a 255) / 65535
// (16-bit and 8-bit from 16-bit RGBA, integer divisions truncating).
void overJob(const ConvertRecord& record, std::size_t index, std::size_t count, std::size_t token);
