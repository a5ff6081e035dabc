#pragma once
// The picture's layout for the guided key: where the backing surely is and where the subject
// surely is, found from the frame and from colours rather than from a key.
//
// The backing touches the frame and is smooth: its colour is the most common chromaticity on
// the frame, and its region grows from the frame over pixels of that chromaticity whose colour
// changes little from the neighbour that reached them. Sure backing is that region away from
// its border; sure subject is whatever lies at least a radius from every backing-like pixel.

#include <cstdint>

#include "engine/memory.h"
#include "engine/types.h"

namespace automask_impl {

// Chromaticity: each channel over the sum of the three.
struct Chroma {
    float r, g, b;
};
Chroma chroma(const pixeli& c);

struct FrameBacking {
    pixeli colour;    // median of the frame pixels of the backing's chromaticity
    Chroma chromatic; // their median chromaticity
    float tolerance;  // largest chromaticity distance still counted as backing
    int32_t step;     // largest channel change between neighbours inside the backing
};

// Finds the backing on a ring along the frame; false when no pixel there is coloured enough to
// be a backing (a grey or black frame).
bool frameBacking(const pixeli* image, int width, int height, FrameBacking* out);

// Distance between two chromaticities (the largest channel difference).
float chromaDistance(const Chroma& a, const Chroma& b);

enum LayoutClass : uint8_t { kUnsure = 0, kSureBacking = 1, kSureSubject = 2 };

// Sorts each pixel into sure backing, sure subject or unsure. radius: how far sure subject
// keeps from every backing-like pixel; margin: how far sure backing keeps from everything else.
void classifyLayout(const pixeli* image, int width, int height, const FrameBacking& backing,
                    int radius, int margin, uint8_t* classes);

} // namespace automask_impl
