#pragma once
// Edge colour: the subject's own colour in mixed pixels, estimated from the picture, the matte
// and the backing around them, instead of the colour of the key's outer surface.
//
//  plugin/edgecolour/multilevel.cpp  the multi-level foreground and background estimate
//                                    (Germer, Uelwer, Conrad and Harmeling, 2020)
//
// The keyed picture is one composite I = alpha F + (1 - alpha) B per pixel; the estimate finds
// F and B that explain I while changing smoothly wherever the matte does not change, solved
// coarse to fine on a pyramid, a few Gauss-Seidel sweeps per level.

#include <cstddef>
#include <cstdint>

#include <vector>

struct EdgeColourImage {
    const float* picture; // R, G, B per pixel, 0..1
    const float* alpha;   // 0..1 per pixel
    int width, height;
};

// The estimate with its working memory, which it keeps from one picture to the next so that
// the bands of a render reuse it.
class ForegroundEstimator {
  public:
    // Estimates F for every pixel. Levels of 128 x 128 pixels and more are solved only within
    // 3 pixels of a mixed pixel; elsewhere F is the coarser levels' smooth estimate, so only
    // mixed pixels and their neighbours get their own.
    void estimate(const EdgeColourImage& image);
    // F of pixel i of the last image estimated: R, G, B, 0..1.
    const float* foreground(std::size_t i) const { return &f_[i * 4]; }

  private:
    // Where the sweeps of a level go: per row, the runs of pixels they solve.
    struct Active {
        std::vector<std::size_t> rowStart; // runs of row y: [rowStart[y], rowStart[y + 1])
        std::vector<int> runs;             // begin, end pairs
    };
    void activateEveryPixel(int w, int h);
    void activateNearMixed(const float* alpha, int w, int h);

    // F and B of the level solved (four floats per pixel, the fourth unused), those resized
    // for the next level, and the picture and matte resized to it. Never shrunk, so that
    // the next image reuses them without clearing.
    std::vector<float> f_, b_, nextF_, nextB_, image_, alpha_;
    std::vector<std::uint8_t> marks_, near_;
    Active active_;
};

// --- The render stage --------------------------------------------------------------------------

#include "framework/host/image_buffer.h"
#include "framework/system/thread.h"
#include "plugin/bridge/wrapper.h"

// The stage's working memory, kept from one render to the next: per slice of the runner, the
// estimator and a band's picture and matte.
struct EdgeColourSlice {
    ForegroundEstimator estimator;
    std::vector<float> rgb, alpha;
};
using EdgeColourMemory = std::vector<EdgeColourSlice>;

// Gives the mixed pixels of a keyed work buffer (working RGBA, straight colour and matte, 16-bit
// or float in 0..1) the subject colour estimated from the picture keyed (any 3- or 4-channel
// buffer covering the work's bounds), then lets the key remove the backing's spill from it as
// it does for opaque pixels. An estimate the key finds to be backing keeps the keyed colour,
// and where the matte is flat the keyed colour keeps a share. The work is cut into bands of
// 128 rows, each estimated with a margin of 16 pixels around its mixed pixels, on the runner's
// slices; the result does not depend on their number. The keys of state must be prepared
// (vekcoef_begin).
void estimateEdgeColours(Nw::Host::System::Thread& runner, const VelkeyWrapper& state,
                         const Nw::Host::ImageBuffer& picture, Nw::Host::ImageBuffer& work,
                         EdgeColourMemory& memory);
