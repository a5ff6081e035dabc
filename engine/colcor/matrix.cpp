// The correction matrix: luma gain and chroma gain-and-rotation, expressed in the (Y, R - Y,
// B - Y) basis and brought back to RGB.

#include <cmath>
#include <utility>

#include "engine/colcor.h"

namespace {

// Rows give Y, R - Y and B - Y of an RGB colour.
constexpr float kBasis[9] = {0.3f, 0.59f, 0.11f, 0.7f, -0.59f, -0.11f, -0.3f, -0.59f, 0.89f};

// out = a b for row-major 3x3 matrices.
void multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Gauss-Jordan elimination with partial pivoting on [m | I]; m must be regular.
void invert(const float* m, float* inv) {
    float a[3][6];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m[r * 3 + c], a[r][3 + c] = r == c ? 1.0f : 0.0f;
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        const float p = a[col][col];
        for (float& v : a[col])
            v /= p;
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const float f = a[r][col];
            for (int c = 0; c < 6; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inv[r * 3 + c] = a[r][3 + c];
}

} // namespace

void makehsvmatrix(float out[9], float angle, float chromaGain, float lumaGain) {
    if (!out) return;
    const float c = chromaGain * std::cos(angle), s = chromaGain * std::sin(angle);
    const float scale[9] = {lumaGain, 0, 0, 0, c, s, 0, -s, c};
    float inverse[9], scaled[9];
    invert(kBasis, inverse);
    multiply(scale, kBasis, scaled);
    multiply(inverse, scaled, out);
}
