#pragma once
// The small preview that cameras put in a picture's EXIF data, made anew from a keyed picture
// so that file browsers show the result, not the picture it came from.

#include "framework/host/image_buffer.h"

#include <vector>

// The longest side of a thumbnail, as cameras make them.
inline constexpr int kThumbnailSide = 160;

// image shrunk to fit kThumbnailSide (each thumbnail pixel the mean of the pixels it covers, a
// straight alpha laid over white) as a baseline JPEG file in memory; empty when it cannot be
// encoded. A picture no larger keeps its size.
std::vector<unsigned char> jpegThumbnail(const Nw::Host::ImageBuffer& image);
