#pragma once
// Automatic colour detection: finds the backing colour, further background colours and
// representative foreground colours of an image from a quantised YUV colour histogram that is
// clustered and ranked.
//
// Pixel labels (one int per pixel): 1 dark (Y <= 6), 2 bright (Y >= 249), 3 and up grey levels
// in order of first appearance, 259 and up colour buckets in order of first appearance; merging
// clusters relabels the merged pixels. Label 0 marks no pixel: an output that found no colour
// carries it, with colour (0, 0, 0) and count 0.
//
// Scratch memory comes from gVekCB; a buffer that cannot be had throws std::bad_alloc.

#include <cstdint>

#include "engine/types.h"

// One histogram cluster.
struct ColorNode {
    uint8_t y, u, v;
    int32_t count;     // pixels; -1 marks a node merged away
    int32_t distSum;   // sum of merge distances
    uint32_t label;    // label of the pixels it stands for
    int32_t score;     // foreground ranking score, smaller is better
    int32_t chromatic; // 1 colour bucket, 0 grey, dark or bright entry
};

struct YUVVal {
    uint8_t y, u, v;
};

// A found colour: mean of the pixels carrying `label`, and their number.
struct RGBVal {
    uint8_t r, g, b;
    int32_t count;
    int32_t label;
};

// Finds bgCount background colours (the backing first) and fgCount foreground colours of a
// width x height image and writes them as (R, G, B, alpha 0). A 16-bit image (any R, G or B
// above 255; alpha is not looked at) is analysed on its high bytes and its results shifted left
// by 8. Returns 0, or -1 when both counts are <= 0, the size is not positive or above 2^31 - 1
// pixels, the image is null or an output for a positive count is null. A negative count is
// taken as 0.
int vek_analyze(const pixeli* image, int width, int height, int bgCount, int fgCount, pixeli* bgOut,
                pixeli* fgOut);

// vek_analyze that also requires bgCount > 0 and a non-null guide; the guide is only checked.
int vek_analyze_guide(const pixeli* image, const pixeli* guide, int width, int height, int bgCount,
                      int fgCount, pixeli* bgOut, pixeli* fgOut);

// The detection on packed B, G, R bytes. labels receives one label per pixel (width x height
// ints); view, when given, receives the input colour where a pixel belongs to the first
// background colour and white elsewhere. backing, when given, fixes the backing colour; without
// it, a request for the backing alone (bgCount 1, fgCount 0) returns the histogram colour of the
// backing cluster and leaves labels unmerged and view untouched. mergeDistance bounds the
// background clustering (L1 over Y, U, V), yLevels (1..7; 8 is taken as 7, others as 1) keeps
// 2^yLevels of the 256 Y levels in the colour buckets, fgMergeDistance bounds the foreground
// clustering. Negative counts are taken as 0. Returns 1, or -1 when the size is not positive or
// above 2^31 - 1 pixels, bgr or labels is null, or an output for a positive count is null.
int MakeDetection(const uint8_t* bgr, int width, int height, uint8_t* view, int* labels,
                  const RGBVal* backing, RGBVal* bgOut, RGBVal* fgOut, int bgCount, int fgCount,
                  int mergeDistance, int yLevels, int fgMergeDistance);

// BT.601 in 16.16 fixed point: converts byteCount / 3 packed B, G, R pixels into planes.
void RGB2YUV444(const uint8_t* bgr, uint8_t* y, uint8_t* u, uint8_t* v, int byteCount);

// The backing cluster of `count` nodes sorted by count, largest first: the largest chromatic
// cluster, or the largest of all when none is chromatic. A zero node for no nodes.
ColorNode FoundBkColor(const ColorNode* nodes, int count, int mergeDistance, int yTolerance);

// Whether a chromatic node is a shade of the backing colour: close in chroma, or sharing its
// dominant channel. The int argument is not used.
bool CheckColorIsEqual(const ColorNode& node, const YUVVal& backingYuv, const RGBVal& backingRgb,
                       int);
