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

struct EdgeColourImage {
    const float* picture; // R, G, B per pixel, 0..1
    const float* alpha;   // 0..1 per pixel
    int width, height;
};

// F for every pixel into foreground (R, G, B per pixel, 0..1). Levels of 128 x 128 pixels and
// more are solved only within 3 pixels of a mixed pixel; elsewhere F is the coarser levels'
// smooth estimate, so only mixed pixels and their neighbours get their own.
void estimateForeground(const EdgeColourImage& image, float* foreground);

// --- The render stage --------------------------------------------------------------------------

#include "framework/host/image_buffer.h"
#include "framework/system/thread.h"
#include "plugin/bridge/wrapper.h"

// Gives the mixed pixels of a keyed work buffer (working RGBA, straight colour and matte, 16-bit
// or float in 0..1) the subject colour estimated from the picture keyed (any 3- or 4-channel
// buffer covering the work's bounds), then lets the key remove the backing's spill from it as
// it does for opaque pixels. An estimate the key finds to be backing keeps the keyed colour,
// and where the matte is flat the keyed colour keeps a share. The work is cut into bands of
// 128 rows, each estimated with a margin of 16 pixels around its mixed pixels, on the runner's
// slices; the result does not depend on their number. The keys of state must be prepared
// (vekcoef_begin).
void estimateEdgeColours(Nw::Host::System::Thread& runner, const VelkeyWrapper& state,
                         const Nw::Host::ImageBuffer& picture, Nw::Host::ImageBuffer& work);
