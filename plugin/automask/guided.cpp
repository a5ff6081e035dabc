// The guided key: the engine's sampling tools applied as a careful user would, with samples
// chosen from the picture's layout, each refining stroke kept only when it helps.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "engine/velkey.h"
#include "plugin/automask.h"
#include "plugin/automask/layout.h"
#include "plugin/automask/regions.h"

using namespace automask_impl;

namespace {

constexpr std::size_t kStrokeSamples = 4096; // samples per tool application, spread evenly
constexpr int kRefineRounds = 4;
constexpr std::size_t kTranslucentStroke = 256; // samples per make-transparent or sponge stroke
constexpr int32_t kLeastTranslucent = 16384;    // expectations below 1/4 are too uncertain
constexpr int32_t kAlphaSlack = 6553;           // alpha off by more than 0.1 is wrong
constexpr double kSureWeight = 4;      // sure pixels count more than expected alphas when judging
constexpr std::size_t kProbes = 16384; // judged pixels per class
constexpr float kUneven = 0.72f; // 10th / 90th percentile of the backing's brightness below it

// At most kStrokeSamples colours of the listed pixels, evenly spread over the list.
std::vector<pixeli> spread(const pixeli* image, const std::vector<std::size_t>& pixels) {
    std::vector<pixeli> s;
    const std::size_t stride = std::max<std::size_t>(1, pixels.size() / kStrokeSamples);
    for (std::size_t k = 0; k < pixels.size(); k += stride)
        s.push_back(image[pixels[k]]);
    return s;
}

void cleanBackground(const std::vector<pixeli>& s, fixcoef* key) {
    if (s.empty()) return;
    jut_in(s.data(), int(s.size()), 1, key);
    remove_inconsistence(0, key);
}

void cleanForeground(const std::vector<pixeli>& s, fixcoef* key) {
    if (s.empty()) return;
    dnt_out(s.data(), int(s.size()), 1, key);
    remove_inconsistence(2, key);
}

// Translucent pixels and the alpha the layout expects of them (in 16 bits).
struct Translucent {
    std::vector<std::size_t> pixels;
    std::vector<int32_t> alpha;
};

// The pixels strokes are judged on: up to kProbes of each class, evenly spread, as one row of
// colours (sure backing, then sure subject, then translucent) keyed on their own.
struct Probes {
    std::vector<pixeli> colours;
    std::size_t subjectStart = 0, translucentStart = 0;
    std::vector<int32_t> alpha; // expected alpha of the translucent probes

    Probes(const pixeli* image, const std::vector<std::size_t>& backing,
           const std::vector<std::size_t>& subject, const Translucent& translucent) {
        const auto take = [&](const std::vector<std::size_t>& from, std::vector<int32_t>* want,
                              const std::vector<int32_t>* wanted) {
            const std::size_t stride = std::max<std::size_t>(1, from.size() / kProbes);
            for (std::size_t k = 0; k < from.size(); k += stride) {
                colours.push_back(image[from[k]]);
                if (want) want->push_back((*wanted)[k]);
            }
        };
        take(backing, nullptr, nullptr);
        subjectStart = colours.size();
        take(subject, nullptr, nullptr);
        translucentStart = colours.size();
        take(translucent.pixels, &alpha, &translucent.alpha);
    }

    // How far their matte is from the layout: mean alpha left on sure backing and mean
    // transparency on sure subject (weighted as sure), mean alpha error on translucent pixels.
    double judge(const pixeli* matte) const {
        double left = 0, holes = 0, off = 0;
        for (std::size_t i = 0; i < subjectStart; ++i)
            left += matte[i].a;
        for (std::size_t i = subjectStart; i < translucentStart; ++i)
            holes += 65535 - matte[i].a;
        for (std::size_t k = 0; k < alpha.size(); ++k)
            off += std::abs(matte[translucentStart + k].a - alpha[k]);
        const auto mean = [](double sum, std::size_t n) { return n ? sum / double(n) / 65535 : 0; };
        return kSureWeight *
                   (mean(left, subjectStart) + mean(holes, translucentStart - subjectStart)) +
               mean(off, alpha.size());
    }
};

// The subject colour behind a translucent pixel of the given alpha: the backing plus the
// pixel's offset from it, over alpha.
pixeli behind(const pixeli& c, const pixeli& backing, int32_t alpha) {
    const float k = 65535.0f / float(std::max(alpha, 1));
    auto channel = [&](uint16_t v, uint16_t b) {
        return uint16_t(std::clamp(float(b) + (float(v) - float(b)) * k, 0.0f, 65535.0f));
    };
    return {channel(c.r, backing.r), channel(c.g, backing.g), channel(c.b, backing.b), 65535};
}

// Whether the backing's brightness varies enough over the frame for adjust lighting.
bool unevenBacking(const pixeli* image, const std::vector<std::size_t>& backing) {
    if (backing.size() < 100) return false;
    std::vector<int> value;
    value.reserve(backing.size());
    for (std::size_t i : backing)
        value.push_back(image[i].r + image[i].g + image[i].b);
    const auto at = [&](std::size_t k) {
        std::nth_element(value.begin(), value.begin() + std::ptrdiff_t(k), value.end());
        return double(value[k]);
    };
    const double low = at(value.size() / 10), high = at(value.size() * 9 / 10);
    return high > 0 && low / high < kUneven;
}

} // namespace

bool guidedKey(const pixeli* image, int width, int height, pixeli* colour, fixcoef* key,
               bool* adjustLighting) {
    if (!image || !colour || !key || width < 16 || height < 16) return false;
    FrameBacking backing;
    if (!frameBacking(image, width, height, &backing)) return false;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);

    // 1. The layout: sure backing two pixels inside the backing region, sure subject a radius
    //    away from anything backing-like; the radius grows with the picture.
    const int radius = std::clamp(int(std::lround(std::min(width, height) * 0.012)), 3, 16);
    VekScratch<uint8_t> classes(pixels);
    VekScratch<uint16_t> expected(pixels);
    std::vector<std::size_t> sureBacking, sureSubject;
    Translucent translucent;
    const auto layout = [&](const pixeli* picture) {
        classifyLayout(picture, width, height, backing, radius, 2, classes.get(), expected.get());
        sureBacking.clear(), sureSubject.clear();
        translucent.pixels.clear(), translucent.alpha.clear();
        for (std::size_t i = 0; i < pixels; ++i) {
            if (classes[i] == kSureBacking) sureBacking.push_back(i);
            if (classes[i] == kSureSubject) sureSubject.push_back(i);
            if (classes[i] == kTranslucent) {
                translucent.pixels.push_back(i);
                translucent.alpha.push_back(expected[i]);
            }
        }
    };
    layout(image);
    if (sureBacking.empty()) return false;

    // 2. An uneven backing is keyed after adjust lighting, as the render will key it, and its
    //    layout taken again from the corrected picture.
    *adjustLighting = unevenBacking(image, sureBacking);
    const pixeli* keyed = image;
    VekScratch<pixeli> corrected;
    pixeli mean = backing.colour;
    key->backing[0] = mean.r, key->backing[1] = mean.g, key->backing[2] = mean.b;
    if (*adjustLighting) {
        corrected = VekScratch<pixeli>(pixels);
        if (generateAdjustLightingSimulatedFG(image, corrected.get(), width, height, key,
                                              nullptr) == 1) {
            keyed = corrected.get();
            layout(keyed);
            if (sureBacking.empty()) layout(image);
        } else {
            *adjustLighting = false;
        }
    }

    // 3. Select on the backing sampled over the whole frame, then clean background and clean
    //    foreground with the sure pixels.
    if (!*adjustLighting) {
        double sum[3] = {};
        for (std::size_t i : sureBacking)
            sum[0] += keyed[i].r, sum[1] += keyed[i].g, sum[2] += keyed[i].b;
        const double n = double(sureBacking.size());
        mean = {uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n), 65535};
    }
    if (isGrey(mean))
        velkey_select_bg(&mean, key);
    else
        velkey_select_bg_chromascreen(&mean, key);
    cleanBackground(spread(keyed, sureBacking), key);
    cleanForeground(spread(keyed, sureSubject), key);

    // 4. Strokes from the pixels the key still gets wrong, each kept only when the matte
    //    agrees better with the layout afterwards.
    const Probes probes(keyed, sureBacking, sureSubject, translucent);
    const int probeCount = int(probes.colours.size());
    std::vector<pixeli> matte(probes.colours.size()), trialMatte(matte.size());
    keyPicture(probes.colours.data(), matte.data(), probeCount, 1, key);
    double error = probes.judge(matte.data());
    // Strokes: clean background on sure backing left visible, clean foreground on sure subject
    // gone transparent, make transparent and matte sponge on translucent pixels too opaque or
    // too clear, sampled at the colour behind them so that they end at their alpha; these in
    // small strokes, since one wrong expectation can spoil a stroke.
    enum Tool { kBackingLeft, kSubjectHoles, kTooOpaque, kTooClear };
    struct Stroke {
        Tool tool;
        std::vector<pixeli> samples;
    };
    for (int round = 0; round < kRefineRounds && error > 0; ++round) {
        std::vector<Stroke> strokes;
        for (const Tool tool : {kBackingLeft, kSubjectHoles}) {
            std::vector<pixeli> wrong;
            const std::size_t first = tool == kBackingLeft ? 0 : probes.subjectStart;
            const std::size_t end =
                tool == kBackingLeft ? probes.subjectStart : probes.translucentStart;
            for (std::size_t i = first; i < end; ++i)
                if (tool == kBackingLeft ? matte[i].a > 0 : matte[i].a < 65535)
                    wrong.push_back(probes.colours[i]);
            const std::size_t stride = std::max<std::size_t>(1, wrong.size() / kStrokeSamples);
            std::vector<pixeli> samples;
            for (std::size_t k = 0; k < wrong.size(); k += stride)
                samples.push_back(wrong[k]);
            if (!samples.empty()) strokes.push_back({tool, std::move(samples)});
        }
        for (const Tool tool : {kTooOpaque, kTooClear}) {
            std::vector<pixeli> samples;
            for (std::size_t k = 0; k < probes.alpha.size(); ++k) {
                const std::size_t i = probes.translucentStart + k;
                const int32_t a = matte[i].a, want = probes.alpha[k];
                if (want < kLeastTranslucent ||
                    !(tool == kTooOpaque ? a > want + kAlphaSlack : a < want - kAlphaSlack))
                    continue;
                samples.push_back(behind(probes.colours[i], mean, want));
                if (samples.size() == kTranslucentStroke)
                    strokes.push_back({tool, std::move(samples)}), samples.clear();
            }
            if (!samples.empty()) strokes.push_back({tool, std::move(samples)});
        }
        bool kept = false;
        for (const Stroke& stroke : strokes) {
            fixcoef trial = *key;
            const int n = int(stroke.samples.size());
            switch (stroke.tool) {
            case kBackingLeft:
                cleanBackground(stroke.samples, &trial);
                break;
            case kSubjectHoles:
                cleanForeground(stroke.samples, &trial);
                break;
            case kTooOpaque:
                jut_mid(stroke.samples.data(), n, 1, &trial);
                remove_inconsistence(1, &trial);
                break;
            case kTooClear:
                dnt_mid(stroke.samples.data(), n, 1, &trial);
                remove_inconsistence(1, &trial);
                break;
            }
            keyPicture(probes.colours.data(), trialMatte.data(), probeCount, 1, &trial);
            const double e = probes.judge(trialMatte.data());
            if (e < error) {
                *key = trial;
                error = e;
                kept = true;
                std::swap(matte, trialMatte);
            }
        }
        if (!kept) break;
    }
    *colour = mean;
    return true;
}
