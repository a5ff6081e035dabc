#pragma once
// A deterministic green-screen photograph for the benchmarks: an unevenly lit green backing with
// mild noise, and a person-like subject of feathered ellipses (skin, cloth, wispy hair) with green
// spill near its edges, so that pixels fall inside, between and outside the key surfaces.

#include <array>
#include <vector>

#include "engine/types.h"

inline constexpr int kGreenScreenWidth = 6000; // 24 megapixels
inline constexpr int kGreenScreenHeight = 4000;

struct GreenScreen {
    int width = 0, height = 0;
    std::vector<pixeli> pixels;                        // row-major, alpha 65535
    std::array<float, 3> backing{};                    // mean of the pure backing pixels
    std::vector<pixeli> backing_samples;               // pure backing pixels on a sparse grid
    std::vector<std::array<float, 3>> subject_colours; // base colour of each part of the subject
};

// The same picture on every call for a given size (fixed-seed noise, no random device).
GreenScreen make_greenscreen(int width = kGreenScreenWidth, int height = kGreenScreenHeight);
