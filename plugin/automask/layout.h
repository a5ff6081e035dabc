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
    int strongest;    // the backing's strongest channel (0 R, 1 G, 2 B)
    int32_t excess;   // how far it stands above the other two
};

// The share of the backing's excess a colour shows: about 1 - alpha for a grey or white
// subject over the backing (glass, veils), 0 or less for most subject colours.
float screenShare(const pixeli& c, const FrameBacking& backing);

// Finds the backing on a ring along the frame; false when no pixel there is coloured enough to
// be a backing (a grey or black frame).
bool frameBacking(const pixeli* image, int width, int height, FrameBacking* out);

// Distance between two chromaticities (the largest channel difference).
float chromaDistance(const Chroma& a, const Chroma& b);

enum LayoutClass : uint8_t {
    kUnsure = 0,
    kSureBacking = 1,
    kSureSubject = 2,
    kTranslucent = 3, // see-through, with an alpha the layout expects
};

// Sorts each pixel into sure backing, sure subject, translucent or unsure. Pixels at least
// radius from every backing-like pixel and not a blend of the backing with a neighbour are
// subject when they show less than half the backing's excess, translucent (alpha 1 - their
// share of it) when they show up to 90 % of it. Blends of the backing with sure subject near
// them (soft edges, strands, blur) are translucent with alpha their share of that subject.
// Sure backing keeps margin from everything outside the backing region. alpha receives the
// expected alpha of translucent pixels (16 bits); other entries are left alone.
void classifyLayout(const pixeli* image, int width, int height, const FrameBacking& backing,
                    int radius, int margin, uint8_t* classes, uint16_t* alpha);

} // namespace automask_impl
