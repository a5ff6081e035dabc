#pragma once
// Light wrap: light from the background spills over the edges of the keyed foreground.
//
// 1. Wrap source over the background picture's bounds (the work region when the background is
//    a colour), zero outside the work region: colour = background x (1 - matte), alpha =
//    1 - matte, with the matte taken from the work buffer's alpha.
// 2. Gaussian blur of the wrap source (same sigma both ways), over the work region.
// 3. Per pixel of the work buffer: the blurred colour c is un-premultiplied when its alpha wa is
//    positive and at least each colour channel; the amount is k = matte x wa x brightness / 100
//    with the matte taken as 1 minus the unblurred wrap alpha; then the blend mode of
//    plugin/pictures/lightwrap_blend.h.
//
// Three pipelines: float (float work buffer, float wrap), 16-bit (16-bit work buffer and wrap;
// k = int((65535 - unblurred alpha) x wa x B / 65535)) and 8-bit (16-bit work buffer, 8-bit wrap
// source and blur; c is un-premultiplied with 255 / wa and widened x 257, k = int((255 -
// unblurred alpha) x wa x B x 257 / 255), then the 16-bit blend). In the 8-bit wrap source the
// colour is background x (65535 - matte) / 65535 and the alpha (65535 - matte) / 257, truncated.

#include <array>
#include <cstdint>

#include "framework/system/thread.h"
#include "plugin/filters/gaussian.h"
#include "plugin/filters/image.h"
#include "plugin/pictures/lightwrap_blend.h"

template <class T> struct LightWrapBackground {
    FilterImage<const T> picture; // used when it has data: 3 or 4 channels, read as R, G, B
    std::array<T, 3> colour{};    // otherwise a uniform colour ("BG color"; zeros for none)
};

struct LightWrapSettings {
    int blendMode = 0;        // a LightWrapMode value; any other value leaves the work buffer
    double brightness = 0;    // percent, clamped to 0..100 (not a number: 0)
    double sigma = 0;         // pixels (radius x image scale); not above 0 or not finite: no wrap
    GaussianBlurOptions blur; // processor features and progress for the blur
    FilterRect output;        // the part of the work buffer the caller keeps; empty: all of it.
                              // Pixels outside it may be left as they were.
};

// The work buffer is RGBA with straight colour and the keyed matte as alpha, over the work
// region. Throws Nw::Exception (context "lightWrap") for a work buffer that is not four
// channels or cannot address its bounds, or a background picture of other than 3 or 4
// channels or that cannot address its bounds; Nw::Interrupted from the blur; std::bad_alloc.
void lightWrapFloat(Nw::Host::System::Thread& runner, FilterImage<float> work,
                    const LightWrapBackground<float>& background, const LightWrapSettings& s);
void lightWrap16(Nw::Host::System::Thread& runner, FilterImage<uint16_t> work,
                 const LightWrapBackground<uint16_t>& background, const LightWrapSettings& s);
// The 8-bit pipeline; a 16-bit background is reduced to its high bytes.
void lightWrap8(Nw::Host::System::Thread& runner, FilterImage<uint16_t> work,
                const LightWrapBackground<uint8_t>& background, const LightWrapSettings& s);
void lightWrap8(Nw::Host::System::Thread& runner, FilterImage<uint16_t> work,
                const LightWrapBackground<uint16_t>& background, const LightWrapSettings& s);
