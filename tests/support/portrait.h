#pragma once
// A generated green- or blue-screen portrait with its known matte, for the tests of the
// automatic mask and of the plug-in object.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/types.h"

inline constexpr pixeli kGreenScreen{9000, 42000, 12000, 65535};
inline constexpr pixeli kBlueScreen{6000, 14000, 46000, 65535};
inline constexpr pixeli kSkin{52000, 38000, 30000, 65535};
inline constexpr pixeli kHair{12000, 9000, 7000, 65535};

struct Portrait {
    int width, height;
    std::vector<pixeli> pixels; // row-major, alpha 65535
    std::vector<float> alpha;   // the subject's coverage 0..1
};

// Distance outside (positive) or inside (negative) an ellipse, roughly in pixels.
inline float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// A 300 x 200 portrait: head with hair on top, neck, and shoulders in cloth down to the bottom
// edge, over a screen that brightens to the right and darkens downwards, with noise of +-600
// per channel. Edges ramp over 3 pixels. The same arguments give the same picture.
inline Portrait portrait(pixeli screen, pixeli cloth) {
    Portrait p{300, 200, {}, {}};
    uint32_t seed = 7;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(int((seed >> 8) % 1201u) - 600);
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float head = ellipseDistance(fx, fy, 150, 80, 34, 44);
            const float hair = ellipseDistance(fx, fy, 150, 66, 38, 34);
            const float neck = std::max(std::fabs(fx - 150) - 14, std::fabs(fy - 130) - 14);
            const float body = std::max(std::fabs(fx - 150) - 50 - (fy - 140) * 1.2f, 140 - fy);
            const float sd = std::min({head, hair, neck, body});
            const float a = std::clamp(0.5f - sd / 3.0f, 0.0f, 1.0f);
            const pixeli subject = sd == body ? cloth : sd == hair && fy < 72 ? kHair : kSkin;
            const float light = 0.85f + 0.25f * fx / p.width - 0.1f * fy / p.height;
            auto mix = [&](float s, float b) {
                return uint16_t(std::clamp(a * s + (1 - a) * b * light + noise(), 0.0f, 65535.0f));
            };
            p.pixels.push_back({mix(subject.r, screen.r), mix(subject.g, screen.g),
                                mix(subject.b, screen.b), 65535});
            p.alpha.push_back(a);
        }
    return p;
}
