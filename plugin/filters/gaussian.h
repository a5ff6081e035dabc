#pragma once
// Gaussian blur by Deriche's fourth-order recursive approximation: per line a causal and an
// anti-causal recursion, summed and normalised so that the kernel sums to 1.
//
// The destination is filled where it overlaps the source, from the source widened by
// ceil(3.5 sigma) pixels each way (clipped to the source). Each recursion starts from the steady
// state of a constant signal: the Gaussian-weighted mean of the ceil(3.5 sigma) samples nearest
// to its end of the line. Rows are filtered into a scratch image, then columns into the
// destination; a direction with fewer than 2 taps is skipped, and with both skipped the source
// is copied. Values are computed in double and stored rounded to nearest and clamped to the
// channel range (float unclamped). Source and destination may share their pixels (the same
// memory for the same coordinates, e.g. one image).
//
// Rows (then columns) are split over the runner's slices (count 0: one per processor). Every
// line whose row (column) number is a multiple of 32 reports progress or checks for
// cancellation. Lines are filtered several at a time, side by side; a line whose samples are all
// equal is copied when sigma is small enough for the filter to give it back exactly. The
// variants using SSE2 (processor feature bit 0x40) or AVX2 (kGaussianAvx2Feature, when the
// processor has it) give results identical to the scalar one.

#include <cstdint>

#include "framework/system/progress.h"
#include "framework/system/thread.h"
#include "plugin/filters/image.h"

// The AVX2 bit of the processor feature mask.
inline constexpr uint32_t kGaussianAvx2Feature = 0x200000;

struct GaussianBlurOptions {
    uint32_t features = 0; // the processor feature mask; chooses the vector variant
    Nw::Host::ProxyProgress* progress = nullptr; // none: no progress and no cancellation
    bool reportProgress = false;                 // progress() rather than checkInterrupt()
};

// Standard deviations in pixels; values below 0.001 count as 0.001. Images have 3 or 4
// channels, the same count on both sides. Throws Nw::Exception (context "gaussianBlur") for a
// sigma that is not a finite number, a channel count mismatch or an image that cannot address
// its bounds; Nw::Interrupted on cancellation; std::bad_alloc. Nothing happens when the
// destination does not overlap the source.
void gaussianBlur(Nw::Host::System::Thread& runner, FilterImage<const uint16_t> src,
                  FilterImage<uint16_t> dst, double sigmaX, double sigmaY,
                  const GaussianBlurOptions& options = {});
void gaussianBlur(Nw::Host::System::Thread& runner, FilterImage<const uint8_t> src,
                  FilterImage<uint8_t> dst, double sigmaX, double sigmaY,
                  const GaussianBlurOptions& options = {});
void gaussianBlur(Nw::Host::System::Thread& runner, FilterImage<const float> src,
                  FilterImage<float> dst, double sigmaX, double sigmaY,
                  const GaussianBlurOptions& options = {});
