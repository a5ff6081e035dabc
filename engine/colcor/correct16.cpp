// 16-bit colour correction: the matrix in single precision, then one 65536-entry levels-and-gamma
// table per channel. Long runs are split over the engine's worker threads.

#include <cmath>
#include <cstdint>

#include "engine/colcor.h"
#include "engine/colcor/colcor_impl.h"
#include "engine/memory.h"
#include "engine/threads.h"

namespace {

using namespace vek_colcor;

constexpr int kLevels = 65536;
constexpr float kNorm16 = 1.5259022e-05f; // 65537/2^32
constexpr int kMinThreadedCount = 100;

struct Tables16 {
    float matrix[9];
    VekScratch<uint16_t> lut{3 * size_t(kLevels)}; // R, G, B tables one after the other
};

// Levels [low, high] of full scale, then gamma: h = i (hi - lo) / 65535 + lo normalised to
// 0..1 (saturating), raised to 1/gamma in double.
void build_levels(uint16_t* table, float low, float high, float gamma) {
    const int lo = clamp_trunc(low * 65535.0f, -kIntLimit, kIntLimit);
    const int hi = clamp_trunc(high * 65535.0f, -kIntLimit, kIntLimit);
    const float slope = float(hi - lo) / 65535.0f;
    const double exponent = 1.0 / double(gamma);
    for (int i = 0; i < kLevels; ++i) {
        const float h = float(i) * slope + float(lo);
        const float u = h >= 65535.0f ? 1.0f : h <= 0.0f ? 0.0f : h * kNorm16;
        table[i] = uint16_t(clamp_trunc(std::pow(double(u), exponent) * 65535.0, 0, 65535));
    }
}

void build_tables(Tables16& t, const float* p) {
    makehsvmatrix(t.matrix, p[kHue], p[kChromaGain], p[kLumaGain]);
    for (int c = 0; c < 3; ++c)
        build_levels(t.lut.get() + c * kLevels, p[kLow + c], p[kHigh + c], p[kGamma + c]);
}

// One output channel: the matrix row applied to the colour, clamped, then its table.
uint16_t channel(const Tables16& t, int c, float r, float g, float b) {
    const float* m = t.matrix + 3 * c;
    return t.lut[size_t(c) * kLevels + clamp_trunc(m[0] * r + m[1] * g + m[2] * b, 0, 65535)];
}

void correct_run(const Tables16& t, pixeli* dst, const pixeli* src, int count) {
    for (int i = 0; i < count; ++i) {
        const pixeli p = src[i];
        const float r = p.r, g = p.g, b = p.b;
        dst[i] = {channel(t, 0, r, g, b), channel(t, 1, r, g, b), channel(t, 2, r, g, b), p.a};
    }
}

class ccxloop16_VekThread : public VekThread {
  public:
    ccxloop16_VekThread(int i, int n, const Tables16* t, pixeli* dst, const pixeli* src, int total)
        : VekThread(i, n, total), t_(t), dst_(getRasterOffset(dst)), src_(getRasterOffset(src)) {}
    void execute() override { correct_run(*t_, dst_, src_, count); }

  private:
    const Tables16* t_;
    pixeli* dst_;
    const pixeli* src_;
};

void correct16(pixeli* dst, const pixeli* src, int count, const float* params) {
    Tables16 t;
    build_tables(t, params);
    const Tables16* shared = &t;
    if (render_threads > 1 && count >= kMinThreadedCount)
        vek_run_split<ccxloop16_VekThread>(render_threads, shared, dst, src, count);
    else
        correct_run(t, dst, src, count);
}

} // namespace

int fg_colcor(pixeli* dst, const pixeli* src, int count, const fixcoef* key) {
    return correct_entry(dst, src, count, key ? key->fg_ccparam : nullptr, correct16);
}

int bg_colcor(pixeli* dst, const pixeli* src, int count, const fixcoef* key) {
    return correct_entry(dst, src, count, key ? key->bg_ccparam : nullptr, correct16);
}
