// Keying throughput on a 24-megapixel green-screen picture: the 16-bit and float drivers at one
// and two threads, against a two-thread copy of the same buffer as the memory floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/greenscreen.h"
#include "engine/velkey.h"

namespace {

// Where the key's surfaces sit, as shares of the way from the backing to the nearest subject
// colour, and how far the inner surface reaches past the backing's own spread.
constexpr float kMidShare = 0.70f;
constexpr float kOutShare = 0.85f;
constexpr float kInnerMargin = 1.3f;
constexpr float kInnerPad = 64.0f;

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A key as a user would pull it, from the picture's statistics. Along each axis u: the inner
// radius holds every backing sample (the support of their spread), and the middle and outer
// radii stop at shares of the nearest subject half-space {x : (x - k).w < |w|^2}, w being a
// subject colour minus the backing, so each surface stays convex and short of the subject.
fixcoef make_key(const GreenScreen& g) {
    fixcoef key{};
    initialize_data(&key);
    std::copy(g.backing.begin(), g.backing.end(), key.backing);
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        const float* u = vek_axis[a];
        float spread = 0.0f;
        for (const pixeli& p : g.backing_samples) {
            const float v[3] = {p.r - key.backing[0], p.g - key.backing[1], p.b - key.backing[2]};
            spread = std::max(spread, dot(v, u));
        }
        float reach = 65535.0f;
        for (const auto& c : g.subject_colours) {
            const float w[3] = {c[0] - key.backing[0], c[1] - key.backing[1],
                                c[2] - key.backing[2]};
            const float along = dot(w, u);
            if (along > 0.0f) reach = std::min(reach, dot(w, w) / along);
        }
        key.rad_in[a] = spread * kInnerMargin + kInnerPad;
        key.rad_mid[a] = std::max(key.rad_in[a], reach * kMidShare);
        key.rad_out[a] = std::max(key.rad_mid[a], reach * kOutShare);
    }
    key.flags = VEK_KEY_ONLY | VEK_FLOAT_PATH;
    vekcoef_begin(&key);
    return key;
}

struct Scene {
    GreenScreen picture;
    std::vector<pixelf> picture_f; // the same picture as floats, white level 65535
    fixcoef key;
};

Scene make_scene() {
    gen_axtable();
    Scene s;
    s.picture = make_greenscreen();
    s.picture_f.reserve(s.picture.pixels.size());
    for (const pixeli& p : s.picture.pixels)
        s.picture_f.push_back({float(p.r), float(p.g), float(p.b), float(p.a)});
    s.key = make_key(s.picture);
    return s;
}

// Built on first use, outside every timed loop.
Scene& scene() {
    static Scene s = make_scene();
    return s;
}

void set_rate(benchmark::State& state, size_t pixels) {
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_doVekProc(benchmark::State& state) {
    Scene& s = scene();
    setVelkeyRenderThreads(int(state.range(0)));
    fixcoef key = s.key;
    const auto& in = s.picture.pixels;
    std::vector<pixeli> out(in.size());
    for (auto _ : state) {
        if (doVekProc(in.data(), out.data(), nullptr, nullptr, s.picture.width, s.picture.height,
                      &key, nullptr) != 1)
            state.SkipWithError("doVekProc failed");
        benchmark::ClobberMemory();
    }
    set_rate(state, in.size());
}

void BM_doVekProc_Float(benchmark::State& state) {
    Scene& s = scene();
    setVelkeyRenderThreads(int(state.range(0)));
    fixcoef key = s.key;
    auto& in = s.picture_f;
    std::vector<pixelf> out(in.size());
    for (auto _ : state) {
        if (doVekProc_Float(in.data(), out.data(), nullptr, nullptr, s.picture.width,
                            s.picture.height, 65535.0f, &key, nullptr) != 1)
            state.SkipWithError("doVekProc_Float failed");
        benchmark::ClobberMemory();
    }
    set_rate(state, in.size());
}

// The least any keying pass must pay: read the picture once and write as much, on two threads.
void BM_MemoryFloor(benchmark::State& state) {
    const auto& in = scene().picture.pixels;
    std::vector<pixeli> out(in.size());
    const size_t half = in.size() / 2;
    auto copy = [&](size_t from, size_t to) {
        std::memcpy(out.data() + from, in.data() + from, (to - from) * sizeof(pixeli));
    };
    for (auto _ : state) {
        std::thread first(copy, size_t(0), half), second(copy, half, in.size());
        first.join();
        second.join();
        benchmark::ClobberMemory();
    }
    set_rate(state, in.size());
}

// Share of the picture's pixels in each zone of the key, from one 16-bit run: transparent
// (alpha 0), partial (the alpha ramp), opaque (alpha full), and between the surfaces (partial,
// or opaque with its colour moved onto the outer surface).
void BM_KeyZones(benchmark::State& state) {
    Scene& s = scene();
    setVelkeyRenderThreads(2);
    fixcoef key = s.key;
    const auto& in = s.picture.pixels;
    std::vector<pixeli> out(in.size());
    for (auto _ : state)
        doVekProc(in.data(), out.data(), nullptr, nullptr, s.picture.width, s.picture.height, &key,
                  nullptr);
    size_t transparent = 0, partial = 0, opaque = 0, moved = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const pixeli& o = out[i];
        if (o.a == 0)
            ++transparent;
        else if (o.a < 65535)
            ++partial;
        else
            ++opaque, moved += o.r != in[i].r || o.g != in[i].g || o.b != in[i].b;
    }
    const double pct = 100.0 / double(in.size());
    state.counters["transparent_%"] = double(transparent) * pct;
    state.counters["partial_%"] = double(partial) * pct;
    state.counters["opaque_%"] = double(opaque) * pct;
    state.counters["between_%"] = double(partial + moved) * pct;
}

BENCHMARK(BM_KeyZones)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_doVekProc)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->MinTime(0.5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_doVekProc_Float)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->MinTime(0.5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFloor)->MinTime(0.5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
