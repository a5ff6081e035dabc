#pragma once
// Copying pixels between image buffers of different depths.

#include "framework/host/image_buffer.h"

namespace Nw::Host {

// Copies the area common to both buffers' bounds, channel by channel (both have the same
// channel count), converting 8-bit, 16-bit and float samples: 8 to 16 bits times 257, down to
// 8 bits rounded, float (0..1, clamped) rounded. Equal depths copy exactly. Throws
// Nw::Exception when the channel counts differ.
void convertDepth(const ImageBuffer& from, ImageBuffer& to);

} // namespace Nw::Host
