#include "bench/greenscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr uint64_t kSeed = 0x5eed0f9ee45c7eedULL;

// Colours as fractions of full scale.
constexpr std::array<float, 3> kBacking{0.16f, 0.62f, 0.24f};
constexpr std::array<float, 3> kSkin{0.78f, 0.55f, 0.44f};
constexpr std::array<float, 3> kShirt{0.22f, 0.28f, 0.42f};
constexpr std::array<float, 3> kScarf{0.62f, 0.12f, 0.14f};
constexpr std::array<float, 3> kHair{0.20f, 0.13f, 0.09f};
constexpr std::array<float, 3> kCup{0.86f, 0.86f, 0.82f};

constexpr float kNoise = 450.0f;  // sensor noise amplitude per channel, 16-bit units
constexpr float kFeather = 60.0f; // soft edge width at 6000 x 4000, pixels
constexpr float kHairFeather = 240.0f;
constexpr float kSpill = 0.40f;       // backing light mixed into the subject at its edge
constexpr float kSpillWidth = 180.0f; // pixels over which the spill fades into the subject

// An ellipse of the subject, laid out on the 6000 x 4000 frame.
struct Part {
    float cx, cy, rx, ry, angle;
    std::array<float, 3> colour;
    float feather;
    bool wispy; // the soft edge breaks into strands
};

// Drawn back to front.
constexpr Part kParts[] = {
    {3000, 3550, 1300, 1100, 0.0f, kShirt, kFeather, false},
    {1800, 3000, 260, 900, 0.35f, kSkin, kFeather, false},
    {4200, 3000, 260, 900, -0.35f, kSkin, kFeather, false},
    {1150, 3350, 200, 260, 0.0f, kCup, kFeather, false},
    {3000, 2250, 220, 320, 0.0f, kSkin, kFeather, false},
    {3000, 2480, 560, 190, 0.0f, kScarf, kFeather, false},
    {3000, 1650, 520, 680, 0.0f, kSkin, kFeather, false},
    {3000, 1250, 640, 470, 0.0f, kHair, kHairFeather, true},
};
constexpr int kNumParts = int(std::size(kParts));

// splitmix64: a counter-based generator, so every pixel's noise is fixed by its index.
uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Three triangular noise values in -1..1 from one 60-bit draw.
std::array<float, 3> noise3(uint64_t index) {
    const uint64_t h = mix(kSeed ^ index);
    std::array<float, 3> n{};
    for (int c = 0; c < 3; ++c) {
        const uint64_t u = h >> (20 * c);
        n[c] = float((u & 1023) + ((u >> 10) & 1023)) / 1023.0f - 1.0f;
    }
    return n;
}

float smoothstep01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A part placed on the actual frame: position, radii and feather scaled.
struct Placed {
    float cx, cy, rx, ry, cs, sn, feather;
    int y0, y1;
    const Part* part;
};

Placed place(const Part& p, float sx, float sy, float s) {
    Placed q{};
    q.cx = p.cx * sx, q.cy = p.cy * sy, q.rx = p.rx * s, q.ry = p.ry * s;
    q.cs = std::cos(p.angle), q.sn = std::sin(p.angle);
    q.feather = p.feather * s;
    const float reach = std::max(q.rx, q.ry) + q.feather;
    q.y0 = int(std::floor(q.cy - reach)), q.y1 = int(std::ceil(q.cy + reach));
    q.part = &p;
    return q;
}

// Distance from (x, y) to the ellipse's edge along the ray from its centre; negative outside.
float inside_distance(const Placed& q, float x, float y) {
    const float dx = x - q.cx, dy = y - q.cy;
    const float u = dx * q.cs + dy * q.sn, v = dy * q.cs - dx * q.sn;
    const float rho = std::sqrt(u * u + v * v);
    const float d = std::sqrt((u / q.rx) * (u / q.rx) + (v / q.ry) * (v / q.ry));
    return d > 0.0f ? rho * (1.0f / d - 1.0f) : std::min(q.rx, q.ry);
}

// Unevenly lit backing: a vignette and a gentle left-to-right gradient.
float backing_light(float fx, float fy) {
    const float r2 = 0.5f * ((2 * fx - 1) * (2 * fx - 1) + (2 * fy - 1) * (2 * fy - 1));
    return 1.03f - 0.20f * r2 + 0.05f * (fx - 0.5f) - 0.03f * (fy - 0.5f);
}

// Low-frequency shading of cloth and skin.
float texture(float x, float y, float s) {
    return 0.94f + 0.06f * std::sin((0.012f * x + 0.5f * std::sin(0.009f * y / s)) / s);
}

// Hair strands: 0..1 across a strand, slowly waving down the picture.
float strands(float x, float y, float s) {
    return 0.5f + 0.5f * std::sin((0.21f * x + 6.0f * std::sin(0.004f * y / s)) / s);
}

uint16_t to16(float v) {
    return uint16_t(std::clamp(v + 0.5f, 0.0f, 65535.0f));
}

// The subject placed on a frame of a given size.
struct Layout {
    explicit Layout(int width, int height)
        : w(width), h(height), s(std::min(width / 6000.0f, height / 4000.0f)) {
        for (int i = 0; i < kNumParts; ++i)
            parts[i] = place(kParts[i], width / 6000.0f, height / 4000.0f, s);
    }
    int w, h;
    float s; // scale of lengths against the 6000 x 4000 frame
    Placed parts[kNumParts];
};

// Colour of pixel (x, y) before sensor noise; *pure tells whether no part of the subject reaches
// it.
std::array<float, 3> shade(const Layout& l, int x, int y, bool* pure) {
    const float light = backing_light((x + 0.5f) / l.w, (y + 0.5f) / l.h);
    std::array<float, 3> k;
    for (int ch = 0; ch < 3; ++ch)
        k[ch] = kBacking[ch] * 65535 * light;

    // Coverage of every part, and how deep the pixel lies inside the whole subject.
    float cov[kNumParts];
    float depth = -std::numeric_limits<float>::infinity();
    *pure = true;
    for (int i = 0; i < kNumParts; ++i) {
        const Placed& q = l.parts[i];
        cov[i] = 0.0f;
        if (y < q.y0 || y > q.y1) continue;
        const float in = inside_distance(q, float(x), float(y));
        depth = std::max(depth, in);
        const float t = std::min(0.5f + in / q.feather, 1.0f);
        if (t <= 0.0f) continue;
        cov[i] = smoothstep01(t);
        if (q.part->wispy) cov[i] *= strands(x, y, l.s) * (1 - t * t) + t * t;
        *pure = *pure && cov[i] == 0.0f;
    }
    if (*pure) return k;

    // Back to front; backing light bleeds onto the subject near its silhouette.
    const float spill = kSpill * std::exp(-std::max(depth, 0.0f) / (kSpillWidth * l.s));
    const float fold = texture(x, y, l.s);
    std::array<float, 3> c = k;
    for (int i = 0; i < kNumParts; ++i) {
        if (cov[i] == 0.0f) continue;
        for (int ch = 0; ch < 3; ++ch) {
            float subject = l.parts[i].part->colour[ch] * 65535 * fold;
            subject += (k[ch] - subject) * spill;
            c[ch] += (subject - c[ch]) * cov[i];
        }
    }
    return c;
}

} // namespace

GreenScreen make_greenscreen(int width, int height) {
    constexpr int kSampleStep = 16; // grid of the backing samples
    GreenScreen g;
    g.width = width, g.height = height;
    g.pixels.resize(size_t(width) * height);
    for (const Part& p : kParts) {
        const auto& c = p.colour;
        g.subject_colours.push_back({c[0] * 65535, c[1] * 65535, c[2] * 65535});
    }
    const Layout layout(width, height);
    double sum[3] = {0, 0, 0};
    size_t pure_count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool pure;
            const auto c = shade(layout, x, y, &pure);
            const size_t index = size_t(y) * width + x;
            const auto n = noise3(index);
            pixeli& p = g.pixels[index];
            p = {to16(c[0] + kNoise * n[0]), to16(c[1] + kNoise * n[1]), to16(c[2] + kNoise * n[2]),
                 65535};
            if (!pure) continue;
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, ++pure_count;
            if (x % kSampleStep == 0 && y % kSampleStep == 0) g.backing_samples.push_back(p);
        }
    }
    for (int ch = 0; ch < 3; ++ch)
        g.backing[ch] = float(sum[ch] / double(std::max<size_t>(pure_count, 1)));
    return g;
}
