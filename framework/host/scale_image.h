#pragma once
// Resampling an image buffer by a factor.

#include "framework/host/image_buffer.h"
#include "framework/system/thread.h"

namespace Nw::Host {

// Allocates destination for region (in scaled coordinates) with the source's depth, channels
// and alpha flag and zeroes it; its valid area becomes the source's valid area times factor
// (truncated, kept inside region) and its scale the source's scale times factor. Those pixels
// are drawn from the source's valid area: reduction averages the covered source area
// (box filter with fractional coverage), enlargement and factor 1 interpolate bilinearly
// between pixel centres with the edges clamped, so factor 1 copies exactly. Channels are
// filtered independently (alpha, where present, taken as premultiplied).
//
// With a runner, bands of rows are made side by side on its slices; every row is made alike
// either way.
//
// Throws Nw::Exception for a factor that is not finite and positive or an invalid region.
// A source without pixels leaves the destination zeroed.
void scaleImage(ImageBuffer& destination, const ImageBuffer& source, const VRect& region,
                double factor, System::Thread* runner = nullptr);

} // namespace Nw::Host
