#pragma once
// Projective transform kernels: they place the foreground, the backdrop and picture files into
// the output through a 3 x 3 matrix (source coordinates to output coordinates).
//
// A point (x, y) maps to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w), w = m6 x + m7 y + m8,
// computed in double and rounded to float. The identity matrix takes the source's pixels as
// they are, without resampling.
// Otherwise the source's bounds are mapped to a quadrilateral in the output, scan-converted
// row by row (rows from ceil(top Y) to the bottom Y, columns from ceil(left X) to right X - 1),
// and each covered pixel samples the source bilinearly at linearly interpolated source
// coordinates (exact for affine matrices). The bilinear cell is clamped to the source, its
// fraction to [0, 1] (between the last pixel and the edge the edge pixel is taken); a pixel
// whose source point lies outside the source's bounds is left unchanged, as is every pixel
// outside the quadrilateral: the caller fills the output first. Integer samples are truncated.
//
// A corner that does not map to a finite point (w = 0), or a quadrilateral without height,
// draws nothing.

#include "framework/host/image_buffer.h"
#include "framework/host/rect.h"
#include "framework/system/progress.h"

#include <array>
#include <cstddef>

struct TransformRecord {
    Nw::Host::ProxyProgress* progress = nullptr; // progress and cancellation; null: neither
    Nw::Host::ImageBuffer* output = nullptr;
    Nw::Host::VRect rect; // the part of the output to fill; clipped to the output's bounds
    const Nw::Host::ImageBuffer* source = nullptr;
    std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; // row-major
    bool reportProgress = false;                             // progress() or checkInterrupt()
    bool straightAlpha = false; // pictureJob: the picture's colour is not premultiplied
};

// Replaces output pixels with source samples. Output 8-bit, 16-bit or float with 3 or 4
// channels; the source has the same depth and at least as many channels (R, G, B are taken
// from a 4-channel source into a 3-channel output).
void transformJob(const TransformRecord& record, std::size_t index, std::size_t count,
                  std::size_t token);

// Composites an 8-bit RGBA picture over the output (any depth, 3 or 4 channels), with a the
// sample's alpha and M the output's maximum (255 or 65535), in integers:
//   premultiplied colour  min(M, (out (255 - a) + c M) / 255)
//   straight colour       (out (255 - a) + c a M / 255) / 255
//   alpha                 (out (255 - a) + a M) / 255
// and in float c / 255 + out (1 - a / 255), (c / 255)(a / 255) + out (1 - a / 255) and
// a / 255 + out (1 - a / 255).
void pictureJob(const TransformRecord& record, std::size_t index, std::size_t count,
                std::size_t token);
