#pragma once
// Minimax filter: erosion (minimum) and dilation (maximum) of a 16-bit RGBA image over a
// W x H window, each channel on its own.
//
// The window of output position p covers p - s/2 through p + (s - s/2 - 1) for a window size s,
// so an odd window is centred and an even one reaches one pixel further towards lower
// coordinates. Only positions inside the source rectangle take part: near its edges the result
// is the minimum (maximum) of the part of the window inside it; nothing is padded.
//
// A horizontal pass over rows writes the scratch image, then a vertical pass over columns writes
// the destination, each run through the template library's thread runner. Source and
// destination may be the same image (in-place filtering).

#include <cstdint>

#include "framework/system/lirra_thread.h"
#include "plugin/filters/image.h"

struct MinimaxRequest {
    Lirra_Environ env;
    FilterImage<const uint16_t> src; // 4 channels
    FilterImage<uint16_t> dst;       // 4 channels; may be the source
    // 4 channels, distinct from source and destination; must cover the output columns over the
    // source rows that the vertical windows of the output rows reach.
    FilterImage<uint16_t> scratch;
    FilterRect out;       // the rectangle written, inside the source rectangle
    FilterRect srcRect;   // the pixels that take part
    int32_t w = 1, h = 1; // window size, at least 1
};

// Nothing happens for an empty output rectangle. Throws Nw::Exception (context "Lirra_Minimax")
// for a window below 1 x 1, an image that cannot address its bounds, an output rectangle outside
// the source rectangle or the destination, a source rectangle outside the source image, or a
// scratch image that is too small or shared; std::bad_alloc when scratch lists cannot be had.
// Nw::Interrupted from the runner passes through; either failure leaves the destination partly
// written.
void minimaxErode(const MinimaxRequest& r);
void minimaxDilate(const MinimaxRequest& r);
