/*
 * Blends one light-wrap colour into one pixel, in a float form and a 16-bit form that follow the
 * same steps. Add and Screen change colour and alpha directly and return at once. Soft Light,
 * Overlay, Multiply and Color first compute a result y per channel, then mix it into x by k and
 * leave alpha as it is. Color goes through HSL in double in both forms. A mode not listed leaves
 * the pixel unchanged.
 */
#include "plugin/pictures/lightwrap_blend.h"

#include <algorithm>
#include <cmath>

namespace {

// HSL hue and saturation of c with lightness l, converted back to RGB.
void colorBlend(const double* x, const double* c, double* y) {
    // The HSL lightness of x is the mean of its largest and smallest channel; only this part of x
    // is used.
    const double l = (std::max({x[0], x[1], x[2]}) + std::min({x[0], x[1], x[2]})) / 2;
    const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    // A grey c has no hue, so the result is grey at lightness l; returning here also avoids
    // dividing by d = 0 below.
    if (hi == lo) {
        y[0] = y[1] = y[2] = l;
        return;
    }
    const double d = hi - lo;
    // Saturation comes from c's own lightness (hi + lo) / 2. For c = (1, 0.5, 0): d = 1, the
    // lightness is 0.5 and not below 0.5, so s = 1 / (2 - 1) = 1.
    const double s = (hi + lo) / 2 < 0.5 ? d / (hi + lo) : d / (2 - hi - lo);
    double h;
    // Hue is counted in sixths; adding 6 in the red sector keeps it non-negative. For c = (1, 0.5,
    // 0): h = 0.5 / 1 = 0.5, then 0.5 / 6 = 1/12.
    if (hi == c[0])
        h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6 : 0);
    else if (hi == c[1])
        h = (c[2] - c[0]) / d + 2;
    else
        h = (c[0] - c[1]) / d + 4;
    h /= 6;

    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto channel = [p, q](double t) {
        // Wrapping t into [0, 1) lets h + 1/3 and h - 1/3 go past the ends of the hue circle.
        t -= std::floor(t);
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    y[0] = channel(h + 1.0 / 3);
    y[1] = channel(h);
    y[2] = channel(h - 1.0 / 3);
}

double softLight(double x, double c) {
    return c <= 0.5 ? 2 * x * c + x * x * (1 - 2 * c)
                    : 2 * x * (1 - c) + std::sqrt(std::max(x, 0.0)) * (2 * c - 1);
}

double overlay(double x, double c) {
    return x < 0.5 ? 2 * x * c : 1 - 2 * (1 - x) * (1 - c);
}

using U = int64_t; // integer products of 16-bit values

// 32767 is the integer c <= 1/2. x * x is divided by 65535 before the second product, which keeps
// the square on the 0..65535 scale. For x = 16384 the root is sqrt(0.25) * 65535 = 32767.5, cut
// down to 32767.
U softLight16(U x, U c) {
    if (c <= 32767) return 2 * x * c / 65535 + (x * x / 65535) * (65535 - 2 * c) / 65535;
    const U root = static_cast<U>(std::sqrt(static_cast<double>(x) / 65535) * 65535);
    return 2 * x * (65535 - c) / 65535 + root * (2 * c - 65535) / 65535;
}

U overlay16(U x, U c) {
    return x <= 32767 ? 2 * x * c / 65535 : 65535 - 2 * (65535 - x) * (65535 - c) / 65535;
}

// Add and Screen sums can pass 65535 (Add up to 131070), so every store goes through this clamp.
uint16_t to16(U v) {
    return static_cast<uint16_t>(std::clamp<U>(v, 0, 65535));
}

} // namespace

void blendLightWrap(LightWrapMode mode, float* x, const float* c, float k) {
    const double kd = k;
    double y[3];
    switch (mode) {
    case LightWrapMode::Add:
        for (int i = 0; i < 3; ++i)
            x[i] = static_cast<float>(std::min(1.0, x[i] + kd * c[i]));
        x[3] = static_cast<float>(std::min(1.0, x[3] + kd));
        return;
    case LightWrapMode::Screen:
        for (int i = 0; i < 3; ++i)
            x[i] = static_cast<float>(x[i] + kd * c[i] - kd * c[i] * x[i]);
        x[3] = static_cast<float>(x[3] + kd - x[3] * kd);
        return;
    case LightWrapMode::Color: {
        const double xd[3] = {x[0], x[1], x[2]}, cd[3] = {c[0], c[1], c[2]};
        colorBlend(xd, cd, y);
        break;
    }
    case LightWrapMode::SoftLight:
    case LightWrapMode::Overlay:
    case LightWrapMode::Multiply:
        for (int i = 0; i < 3; ++i)
            y[i] = mode == LightWrapMode::SoftLight ? softLight(x[i], c[i])
                   : mode == LightWrapMode::Overlay ? overlay(x[i], c[i])
                                                    : double{x[i]} * c[i];
        break;
    default:
        return;
    }
    // Only the three colour channels are mixed; alpha x[3] keeps its value.
    for (int i = 0; i < 3; ++i)
        x[i] = static_cast<float>(x[i] * (1 - kd) + y[i] * kd);
}

void blendLightWrap(LightWrapMode mode, uint16_t* x, const uint16_t* c, uint32_t k) {
    // A k above 65535 counts as full strength.
    const U kk = std::min<U>(k, 65535);
    U y[3];
    switch (mode) {
    case LightWrapMode::Add:
        for (int i = 0; i < 3; ++i)
            x[i] = to16(x[i] + kk * c[i] / 65535);
        x[3] = to16(x[3] + kk);
        return;
    case LightWrapMode::Screen:
        for (int i = 0; i < 3; ++i) {
            // kc is truncated before it is used in both terms. For x = 32768, c = 65535 and kk =
            // 32768: kc = 32768, and x' = 32768 + 32768 - 16384 = 49152.
            const U kc = kk * c[i] / 65535;
            x[i] = to16(x[i] + kc - kc * x[i] / 65535);
        }
        x[3] = to16(x[3] + kk - U{x[3]} * kk / 65535);
        return;
    case LightWrapMode::Color: {
        double xd[3], cd[3], yd[3];
        for (int i = 0; i < 3; ++i) {
            xd[i] = x[i] / 65535.0;
            cd[i] = c[i] / 65535.0;
        }
        colorBlend(xd, cd, yd);
        for (int i = 0; i < 3; ++i)
            y[i] = static_cast<U>(std::clamp(yd[i], 0.0, 1.0) * 65535 + 0.5);
        break;
    }
    case LightWrapMode::SoftLight:
    case LightWrapMode::Overlay:
    case LightWrapMode::Multiply:
        for (int i = 0; i < 3; ++i)
            y[i] = mode == LightWrapMode::SoftLight ? softLight16(x[i], c[i])
                   : mode == LightWrapMode::Overlay ? overlay16(x[i], c[i])
                                                    : U{x[i]} * c[i] / 65535;
        break;
    default:
        return;
    }
    // The division truncates. kk = 0 gives x * 65535 / 65535, which is x unchanged.
    for (int i = 0; i < 3; ++i)
        x[i] = to16((x[i] * (65535 - kk) + y[i] * kk) / 65535);
}
