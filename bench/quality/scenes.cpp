// The benchmark's scenes: subjects, backings and the camera model that joins them.

#include "bench/quality/scenes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace quality {

namespace {

// All drawing coordinates are given in this base frame; makeScene multiplies the size by the
// scale, and Canvas scales the coordinates to match.
constexpr int kBaseWidth = 480, kBaseHeight = 360;

// How the backing is lit and how the camera sees it.
struct Lighting {
    // Applied as (1 + gradient * u) with u in -0.5..0.5, so 0.06 moves the light by 3% either way
    // of the centre.
    float gradientX = 0.06f, gradientY = 0.04f; // relative change across the frame
    float vignette = 0.05f;                     // relative darkening at the corners
    float blotches = 0.0f;                      // low-frequency unevenness
    float wrinkles = 0.0f;                      // sharp folds
    float shadow = 0.0f;                        // cast shadow depth
    float shadowDx = 30, shadowDy = 10;         // its offset (base pixels)
    float darkCorner = 0.0f;                    // extra fall-off towards the lower left
    float spill = 0.12f;                        // backing light on the subject at its outline
    float spillReach = 4.0f;                    // decay length of the spill (base pixels)
    float noise = 0.006f;                       // sensor noise, standard deviation
};

// Straight backing colours before lighting; a recipe's blue flag picks one of the two.
const Rgb kGreen{0.13f, 0.60f, 0.22f};
const Rgb kBlue{0.09f, 0.20f, 0.66f};

// The subject being drawn and the coordinates of the base size.
struct Canvas {
    // Base-to-canvas factor: with s = 2, c(240) is 480.
    float s;
    Layer layer;
    // Seeded from the scene's name; every uniform() drawn while drawing fixes what comes after it,
    // so adding or moving a draw changes each later strand or filament.
    Noise noise;
    float operator()(float v) const { return v * s; }
};

// Multiplies, then clamps each channel to 0..1: 0.6 x 1.8 = 1.08 becomes 1.
Rgb scaled(Rgb c, float k) {
    return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f),
            std::clamp(c.b * k, 0.0f, 1.0f)};
}

Paint solid(Rgb c) {
    return [c](float, float) { return c; };
}

// Cloth: the colour with a fine weave and slow shading.
Paint cloth(Rgb c, float s, std::uint64_t seed, float weave = 0.08f) {
    // Dividing by s keeps the weave's period fixed in base pixels at any scale. Slow noise with
    // 40-pixel cells adds about ±12%, so with weave 0.08, w = 1 and no slow shading the colour is
    // scaled by 1.08.
    const ValueNoise slow(seed, 40 * s);
    return [=](float x, float y) {
        const float w = std::sin(x / s * 2.1f) * std::sin(y / s * 1.7f);
        return scaled(c, 1.0f + weave * w + 0.12f * slow(x, y));
    };
}

// Skin with gentle shading.
Paint skin(float s) {
    // The fixed seed gives every skin region in a scene the same shading pattern.
    const ValueNoise slow(11, 30 * s);
    return [=](float x, float y) {
        return scaled({0.80f, 0.60f, 0.48f}, 1.0f + 0.06f * slow(x, y));
    };
}

// Head, neck and shoulders; cloth paints the shoulders.
void drawPortrait(Canvas& c, const Paint& shoulders, Rgb hair, bool hairCap = true) {
    const float s = c.s;
    // Each shape is drawn over the previous ones, so the order shoulders, neck, head, hair cap
    // sets what covers what: the head hides the top of the neck.
    drawShape(
        c.layer,
        [&](float x, float y) { return roundedBox(x, y, c(240), c(420), c(175), c(150), c(70)); },
        shoulders);
    drawShape(
        c.layer,
        [&](float x, float y) { return roundedBox(x, y, c(240), c(250), c(30), c(40), c(8)); },
        skin(s));
    drawShape(
        c.layer, [&](float x, float y) { return ellipse(x, y, c(240), c(160), c(58), c(76)); },
        skin(s));
    if (hairCap)
        drawShape(
            c.layer,
            [&](float x, float y) {
                // The max intersects the ellipse with the half-plane y <= 150 base pixels, leaving
                // only the top of the cap over the head.
                return std::max(ellipse(x, y, c(240), c(138), c(66), c(64)), y - c(150));
            },
            cloth(hair, s, 5, 0.15f));
}

// count strands growing out of the hair cap's outline, length and width drawn from the ranges.
void drawHair(Canvas& c, int count, Rgb colour, float minWidth, float maxWidth, float minLength,
              float maxLength) {
    for (int k = 0; k < count; ++k) {
        // Each strand takes five draws from the canvas noise, in the order angle, length, bend,
        // width and shade.
        const float t = 3.14159f * (0.05f + 0.9f * c.noise.uniform()); // along the upper arc
        // Roots lie on an ellipse of 64 x 62 around the cap's centre and point outward; t = pi/2
        // puts the root at (240, 76) heading straight up.
        float x = c(240) - std::cos(t) * c(64), y = c(138) - std::sin(t) * c(62);
        float dx = -std::cos(t), dy = -std::sin(t);
        const float length = c(minLength + (maxLength - minLength) * c.noise.uniform());
        // The bend is a per-step turn in -0.04..0.04 radians, up to about ±0.64 over 16 steps.
        const float bend = (c.noise.uniform() - 0.5f) * 0.08f;
        // The width is in canvas pixels and often below one; drawStrand keeps its area.
        const float width = (minWidth + (maxWidth - minWidth) * c.noise.uniform()) * c.s;
        std::vector<float> points{x, y};
        const int steps = 16;
        for (int i = 0; i < steps; ++i) {
            const float a = bend;
            const float ndx = dx * std::cos(a) - dy * std::sin(a);
            // The small downward push is renormalised next, so strands curve towards the floor
            // without changing speed.
            dy = dx * std::sin(a) + dy * std::cos(a) + 0.01f; // hair falls a little
            dx = ndx;
            const float n = std::hypot(dx, dy);
            dx /= n, dy /= n;
            // Each of the 16 steps advances length / 16, giving 17 points and a path about length
            // long.
            x += dx * length / steps, y += dy * length / steps;
            points.push_back(x), points.push_back(y);
        }
        // The shade varies the colour by 0.85..1.15, clamped by scaled.
        drawStrand(c.layer, points, width, scaled(colour, 0.85f + 0.3f * c.noise.uniform()), 0.95f);
    }
}

// Straight colour and alpha of the subject layer.
void truth(const Layer& subject, Scene& scene) {
    // Alpha is clamped to 0..1. Colour is unpremultiplied and capped at 1 (premultiplied 0.3 at
    // alpha 0.5 gives 0.6) and stays zero where alpha is 0.
    const std::size_t n = std::size_t(scene.width) * scene.height;
    scene.alpha.resize(n);
    scene.foreground.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &subject.px[i * 4];
        scene.alpha[i] = std::clamp(p[3], 0.0f, 1.0f);
        if (p[3] > 0)
            scene.foreground[i] = {std::min(p[0] / p[3], 1.0f), std::min(p[1] / p[3], 1.0f),
                                   std::min(p[2] / p[3], 1.0f)};
    }
}

// Chamfer distance (3-4) in pixels from the pixels that are less than half covered.
std::vector<float> insideDistance(const Scene& scene) {
    // Seeds 0 where alpha is under 0.5 and 1e9 elsewhere; a pixel three columns inside the outline
    // ends at 3. If no pixel is under half, every value stays near 1e9.
    const int w = scene.width, h = scene.height;
    std::vector<float> d(std::size_t(w) * h);
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = scene.alpha[i] < 0.5f ? 0.0f : 1e9f;
    // Lowers a pixel to a neighbour's distance plus the step cost; neighbours outside the frame
    // are skipped.
    auto relax = [&](int x, int y, int dx, int dy, float cost) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        float& here = d[std::size_t(y) * w + x];
        here = std::min(here, d[std::size_t(ny) * w + nx] + cost);
    };
    // The forward pass reads only neighbours already visited in raster order (left, up, up-left,
    // up-right); the backward pass mirrors it, and the two passes together carry distances in
    // every direction.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            relax(x, y, -1, 0, 1), relax(x, y, 0, -1, 1), relax(x, y, -1, -1, 1.4142f),
                relax(x, y, 1, -1, 1.4142f);
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
            relax(x, y, 1, 0, 1), relax(x, y, 0, 1, 1), relax(x, y, 1, 1, 1.4142f),
                relax(x, y, -1, 1, 1.4142f);
    return d;
}

// The camera: the lit backing behind the spilled subject, noise, quantisation.
void photograph(const Layer& subject, Rgb screen, const Lighting& light, float s, Scene& scene) {
    // The truth comes first because the distance field, the shadow and the compositing below all
    // read scene.alpha.
    truth(subject, scene);
    const int w = scene.width, h = scene.height;
    const std::vector<float> inside = insideDistance(scene);
    const ValueNoise blotch(101, 70 * s), fold(202, 25 * s);
    // Cast shadow: the subject's alpha, offset and softened by a box of about 12 pixels.
    Layer shade(w, h);
    if (light.shadow > 0) {
        // The shadow offset and the blur radius are scaled to canvas pixels; at s = 1 the box is 2
        // x 12 + 1 = 25 taps in each direction, with the frame's edges clamped.
        const int ox = int(light.shadowDx * s), oy = int(light.shadowDy * s), r = int(12 * s);
        std::vector<float> shifted(std::size_t(w) * h, 0.0f), row(std::size_t(w) * h, 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The shadow at (x, y) copies the alpha at (x - ox, y - oy), so it lands right of
                // and below the subject; sources outside the frame give 0.
                const int sx = x - ox, sy = y - oy;
                if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                    shifted[std::size_t(y) * w + x] = scene.alpha[std::size_t(sy) * w + sx];
            }
        for (int y = 0; y < h; ++y) // box blur: rows, then columns
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int t = -r; t <= r; ++t)
                    sum += shifted[std::size_t(y) * w + std::clamp(x + t, 0, w - 1)];
                row[std::size_t(y) * w + x] = sum / float(2 * r + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int t = -r; t <= r; ++t)
                    sum += row[std::size_t(std::clamp(y + t, 0, h - 1)) * w + x];
                // Only the alpha channel of shade is used; it stays 0 everywhere when shadow is
                // off, leaving the light unchanged at 655.
                shade.at(x, y)[3] = sum / float(2 * r + 1);
            }
    }
    // The grain is seeded by size alone and draws three Gaussians per pixel in raster order, so
    // scenes of one size share the same grain.
    Noise grain(0x5EED0000u + std::uint64_t(w) * 31 + std::uint64_t(h));
    double sum[3] = {};
    std::size_t pure = 0;
    const float levels = scene.bits == 8 ? 255.0f : 65535.0f;
    scene.picture.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            // Pixel centres are mapped to -0.5..0.5, so at the corners u² + v² = 0.5 and the
            // vignette factor is 1 - vignette; 0.35 leaves 65% of the light there.
            const float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h - 0.5f;
            float lit = (1 + light.gradientX * u) * (1 + light.gradientY * v) *
                        (1 - light.vignette * (u * u + v * v) * 2) *
                        (1 + light.blotches * blotch(float(x), float(y)));
            if (light.wrinkles > 0) {
                const float f = fold(float(x), float(y));
                // The crease factor is strongest where the fold noise crosses 0: at f = 0.1 it is
                // about e^-0.6 = 0.55 of full depth, and at f = 0.2 about 0.09, so thin dark lines
                // follow the zero contour.
                lit *= 1 - light.wrinkles * std::exp(-f * f * 60); // thin dark creases
            }
            if (light.darkCorner > 0) {
                // (v - u) * 1.2 is 0 on the diagonal and in the upper right and reaches 1 towards
                // the lower left, where darkCorner 0.75 leaves a quarter of the light.
                const float c = std::clamp((v - u) * 1.2f, 0.0f, 1.0f);
                lit *= 1 - light.darkCorner * c * c;
            }
            lit *= 1 - light.shadow * shade.at(x, y)[3];
            const Rgb back = scaled(screen, lit);
            const float a = scene.alpha[i];
            // Only pixels with alpha exactly 0 feed the backing mean, and before noise, so this is
            // the lit backing colour alone.
            if (a == 0) sum[0] += back.r, sum[1] += back.g, sum[2] += back.b, ++pure;
            const float* p = subject.at(x, y);
            // inside is 0 at and outside the outline, giving full spill there; 4 base pixels in,
            // 0.12 falls to 0.12 x e^-1, about 0.044.
            const float spill = light.spill * std::exp(-inside[i] / (light.spillReach * s));
            float out[3];
            const float backRgb[3] = {back.r, back.g, back.b};
            for (int k = 0; k < 3; ++k) {
                // Spilled backing light is added to the straight colour and capped before
                // compositing; the noise is added after, so it falls on subject and backing alike.
                const float f = a > 0 ? std::min(p[k] / a + spill * backRgb[k], 1.0f) : 0.0f;
                const float value = a * f + (1 - a) * backRgb[k] + light.noise * grain.gaussian();
                out[k] = std::clamp(value, 0.0f, 1.0f);
            }
            auto q = [&](float c) {
                // 8-bit scenes are rounded to 255 levels and expanded by 257, so 0.5 becomes 128,
                // stored as 32896 = 0x8080, and toBuffer's >> 8 gives back exactly 128.
                const auto level = std::uint16_t(std::lround(c * levels));
                return scene.bits == 8 ? std::uint16_t(level * 257) : level;
            };
            // The picture's alpha is always fully opaque.
            scene.picture[i] = {q(out[0]), q(out[1]), q(out[2]), 65535};
        }
    scene.backingMean = {float(sum[0] / pure), float(sum[1] / pure), float(sum[2] / pure)};
}

// kind groups the scenes in the report, blue picks the backing, bits sets the depth of the picture
// and the render, and draw paints the subject onto the canvas.
struct Recipe {
    const char* name;
    const char* kind;
    bool blue;
    int bits;
    Lighting light;
    std::function<void(Canvas&)> draw;
};

Lighting uneven() {
    Lighting l;
    l.gradientX = 0.45f, l.gradientY = 0.2f, l.vignette = 0.35f, l.shadow = 0.45f;
    return l;
}

Lighting creased() {
    Lighting l;
    l.wrinkles = 0.18f, l.blotches = 0.2f, l.shadow = 0.25f;
    return l;
}

Lighting underlit() {
    Lighting l;
    l.darkCorner = 0.75f, l.vignette = 0.3f;
    return l;
}

void glassAndVeil(Canvas& c) {
    // The veil at 0.45 opacity and the glass body at 0.22 give large areas of partial alpha with
    // backing showing through.
    drawPortrait(c, cloth({0.55f, 0.12f, 0.14f}, c.s, 3), {0.25f, 0.16f, 0.1f});
    // A veil over one shoulder: thin fabric with a weave that lets the backing through.
    const ValueNoise weave(77, 6 * c.s);
    for (float opacity : {0.45f}) {
        drawShape(
            c.layer, [&](float x, float y) { return ellipse(x, y, c(110), c(270), c(90), c(70)); },
            [&](float x, float y) {
                return scaled({0.95f, 0.93f, 0.9f}, 1 + 0.05f * weave(x, y));
            },
            opacity);
    }
    // A glass in front: a faint body and a brighter rim.
    auto body = [&](float x, float y) {
        return roundedBox(x, y, c(390), c(270), c(38), c(70), c(10));
    };
    drawShape(c.layer, body, solid({0.85f, 0.9f, 0.92f}), 0.22f);
    drawShape(
        c.layer, [&](float x, float y) { return std::fabs(body(x, y) + c(2)) - c(1.5f); },
        solid({0.95f, 0.97f, 0.98f}), 0.6f);
}

void bottleAndBox(Canvas& c) {
    drawShape(
        c.layer,
        [&](float x, float y) { return roundedBox(x, y, c(170), c(250), c(50), c(80), c(20)); },
        cloth({0.75f, 0.2f, 0.15f}, c.s, 9, 0.03f));
    drawShape(
        c.layer,
        [&](float x, float y) { return roundedBox(x, y, c(170), c(150), c(14), c(30), c(6)); },
        solid({0.2f, 0.2f, 0.22f}));
    drawShape(
        c.layer,
        [&](float x, float y) { return roundedBox(x, y, c(330), c(270), c(70), c(60), c(4)); },
        cloth({0.85f, 0.8f, 0.65f}, c.s, 10, 0.03f));
}

void motionProducts(Canvas& c) {
    // Separate layers let the blurs touch only their own object; the defocused box is laid down
    // first and the ball over it, so the ball is in front.
    Layer ball(c.layer.width, c.layer.height), box(c.layer.width, c.layer.height);
    drawShape(
        ball, [&](float x, float y) { return ellipse(x, y, c(150), c(180), c(55), c(55)); },
        solid({0.9f, 0.55f, 0.1f}));
    motionBlur(ball, int(c(18)));
    drawShape(
        box,
        [&](float x, float y) { return roundedBox(x, y, c(330), c(230), c(70), c(90), c(12)); },
        cloth({0.3f, 0.3f, 0.32f}, c.s, 12, 0.05f));
    defocus(box, c(3.0f));
    over(c.layer, box);
    over(c.layer, ball);
}

void mugAndDandelion(Canvas& c) {
    drawShape(
        c.layer,
        [&](float x, float y) { return roundedBox(x, y, c(160), c(260), c(55), c(60), c(10)); },
        cloth({0.92f, 0.92f, 0.9f}, c.s, 14, 0.02f));
    drawShape(
        c.layer, [&](float x, float y) { return ellipse(x, y, c(330), c(290), c(40), c(40)); },
        solid({0.8f, 0.1f, 0.12f}));
    // Dandelion: a stem and filaments radiating from a small head.
    drawStrand(c.layer, {c(360), c(330), c(365), c(230), c(370), c(140)}, c(2.5f),
               {0.35f, 0.45f, 0.2f});
    // Each filament takes three draws, in the order angle, radius and width; radii run 25..45 and
    // widths 0.2..0.6 base pixels, all from the head at (370, 130).
    for (int k = 0; k < 90; ++k) {
        const float t = 6.2832f * c.noise.uniform(), r = c(25 + 20 * c.noise.uniform());
        drawStrand(c.layer, {c(370), c(130), c(370) + std::cos(t) * r, c(130) + std::sin(t) * r},
                   c(0.2f + 0.4f * c.noise.uniform()), {0.95f, 0.95f, 0.92f}, 0.9f);
    }
}

// FNV-1a of the name: a seed that is the same everywhere.
std::uint64_t nameSeed(const std::string& name) {
    // The 64-bit FNV-1a offset basis and prime, so the seed depends only on the name's bytes.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : name)
        h = (h ^ ch) * 1099511628211ull;
    return h;
}

const std::vector<Recipe>& recipes() {
    // Built once on first use; the order here is the order of sceneNames and so of the report's
    // rows.
    static const std::vector<Recipe> list = {
        {"easy-green", "easy", false, 8, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.6f, 0.25f, 0.2f}, c.s, 1), {0.25f, 0.16f, 0.1f});
         }},
        {"easy-blue", "easy", true, 16, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.55f, 0.55f, 0.5f}, c.s, 2), {0.3f, 0.2f, 0.12f});
         }},
        {"huenear-green", "hue-near", false, 8, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.36f, 0.40f, 0.16f}, c.s, 3), {0.25f, 0.16f, 0.1f});
             drawShape(
                 c.layer,
                 [&](float x, float y) {
                     return roundedBox(x, y, c(240), c(285), c(75), c(16), c(12));
                 },
                 cloth({0.08f, 0.42f, 0.40f}, c.s, 4));
             for (int k = 0; k < 7; ++k) {
                 // Seven dots 40 base pixels apart from x = 120, alternating between rows 320 and
                 // 330.
                 const float fx = c(120 + 40 * k), fy = c(320 + 10 * (k % 2));
                 drawShape(
                     c.layer, [&](float x, float y) { return ellipse(x, y, fx, fy, c(11), c(11)); },
                     solid({0.92f, 0.85f, 0.12f}));
             }
         }},
        {"denim-blue", "hue-near", true, 16, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.18f, 0.26f, 0.42f}, c.s, 5, 0.15f), {0.25f, 0.16f, 0.1f});
         }},
        {"hair-green", "hair", false, 16, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.5f, 0.5f, 0.55f}, c.s, 6), {0.78f, 0.62f, 0.38f});
             drawHair(c, 260, {0.78f, 0.62f, 0.38f}, 0.15f, 1.2f, 15, 70);
         }},
        {"hair-blue", "hair", true, 8, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.6f, 0.3f, 0.2f}, c.s, 7), {0.22f, 0.15f, 0.1f});
             drawHair(c, 260, {0.22f, 0.15f, 0.1f}, 0.15f, 1.2f, 15, 70);
         }},
        {"uneven-green", "uneven", false, 16, uneven(),
         [](Canvas& c) {
             drawPortrait(c, cloth({0.6f, 0.5f, 0.4f}, c.s, 8), {0.3f, 0.2f, 0.12f});
             drawHair(c, 80, {0.3f, 0.2f, 0.12f}, 0.3f, 1.0f, 10, 40);
         }},
        {"uneven-blue", "uneven", true, 8, creased(), bottleAndBox},
        {"glass-green", "glass", false, 16, Lighting{}, glassAndVeil},
        {"motion-blue", "motion", true, 16, Lighting{}, motionProducts},
        {"product-green", "product", false, 8, Lighting{}, mugAndDandelion},
        {"denim-blonde-blue", "hue-near", true, 16, Lighting{},
         [](Canvas& c) {
             drawPortrait(c, cloth({0.18f, 0.26f, 0.42f}, c.s, 13, 0.15f), {0.85f, 0.72f, 0.45f});
             drawHair(c, 220, {0.85f, 0.72f, 0.45f}, 0.15f, 1.2f, 15, 70);
         }},
        {"underlit-green", "underlit", false, 16, underlit(),
         [](Canvas& c) {
             drawPortrait(c, cloth({0.15f, 0.15f, 0.17f}, c.s, 9), {0.05f, 0.045f, 0.04f});
             drawHair(c, 200, {0.05f, 0.045f, 0.04f}, 0.2f, 1.2f, 15, 60);
         }},
    };
    return list;
}

} // namespace

std::vector<std::string> sceneNames() {
    std::vector<std::string> names;
    for (const Recipe& r : recipes())
        names.emplace_back(r.name);
    return names;
}

// Each scene is rebuilt from its recipe alone: the canvas starts transparent and its noise is
// seeded from the name, so a scene comes out the same whatever was made before it.
Scene makeScene(const std::string& name, float scale) {
    for (const Recipe& r : recipes()) {
        if (name != r.name) continue;
        Scene scene;
        scene.name = r.name, scene.kind = r.kind, scene.blue = r.blue, scene.bits = r.bits;
        // Sizes are truncated: scale 1.5 gives 720 x 540.
        scene.width = int(kBaseWidth * scale), scene.height = int(kBaseHeight * scale);
        Canvas canvas{scale, Layer(scene.width, scene.height), Noise(nameSeed(name))};
        r.draw(canvas);
        photograph(canvas.layer, r.blue ? kBlue : kGreen, r.light, scale, scene);
        return scene;
    }
    // main reports this exception as an error with exit status 1.
    throw std::invalid_argument("no scene named " + name);
}

} // namespace quality
