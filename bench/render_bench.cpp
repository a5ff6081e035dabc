// Render throughput of the plug-in object on the generated green-screen picture: a batch render
// of 24 megapixels in 16 bits (automatic mask, soften matte 5, light wrap, over the colour), and
// a preview-sized 8-bit render of the same scene in the editing window, against the engine's bare
// doVekProc with the same key.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/greenscreen.h"
#include "engine/velkey.h"
#include "plugin/velkey_plugin.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

constexpr int kPreviewWidth = 1600, kPreviewHeight = 1067;

// The plug-in over one picture held in memory.
class BenchPlugin : public Plugin {
  public:
    explicit BenchPlugin(const ImageBuffer& picture) : picture_(picture) {}
    VRect pictureBounds() override { return picture_.bounds(); }
    bool fillImage(ImageBuffer& destination, float s) override {
        const VRect& b = picture_.bounds();
        Nw::Host::scaleImage(destination, picture_, {0, 0, int(b.width() * s), int(b.height() * s)},
                             s);
        return true;
    }

  private:
    const ImageBuffer& picture_;
};

ImageBuffer toBuffer(const GreenScreen& g, int bits) {
    ImageBuffer b;
    b.allocate({0, 0, g.width, g.height}, bits, 4, true);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const pixeli& p = g.pixels[std::size_t(y) * std::size_t(g.width) + std::size_t(x)];
            if (bits == 16)
                *b.pixel<pixeli>(x, y) = p;
            else {
                auto* o = b.pixel<std::uint8_t>(x, y);
                o[0] = std::uint8_t(p.r >> 8), o[1] = std::uint8_t(p.g >> 8);
                o[2] = std::uint8_t(p.b >> 8), o[3] = 255;
            }
        }
    return b;
}

struct Scene {
    GreenScreen full = make_greenscreen();
    ImageBuffer picture = toBuffer(full, 16);
    ImageBuffer preview = toBuffer(make_greenscreen(kPreviewWidth, kPreviewHeight), 8);
    BenchPlugin plugin{picture};
    std::unique_ptr<Nw::Host::Aperture::Parameters> set = plugin.newParameters();

    Scene() {
        plugin.declareParameters(*set);
        set->setBool(true, kParamSoftenEnable);
        set->setFloat(5, kParamSoftenMatte);
        set->setBool(true, kParamLightWrapEnable);
    }

    // beginRender and prepareRender for the whole picture, as the export does per version.
    void prepare() {
        const auto prepared = plugin.beginRender(*set, picture.bounds());
        plugin.prepareRender(*set, picture.bounds(), prepared);
    }
    // The export's tiles, each rendered from the whole input.
    void renderTiles(ImageBuffer& output) {
        std::int32_t tw = 0, th = 0;
        plugin.tileSize(picture.bounds(), tw, th);
        for (std::int32_t y = 0; y < full.height; y += th)
            for (std::int32_t x = 0; x < full.width; x += tw)
                plugin.render(*set, picture, output, {x, y, x + tw, y + th}, {});
    }
};

// Built on first use, outside every timed loop; the first batch leaves the automatic key.
Scene& scene() {
    static Scene* s = [] {
        auto* created = new Scene;
        created->plugin.setInteractive(false);
        created->plugin.beginBatch();
        created->prepare();
        return created;
    }();
    return *s;
}

void setRate(benchmark::State& state, double pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// A batch version from scratch: analysis image, automatic mask and the tiled render; the
// argument picks the classic mask (0) or the guided mask with the estimated edge colour (1).
void BM_BatchWithAutoMask(benchmark::State& state) {
    Scene& s = scene();
    s.plugin.setInteractive(false);
    s.set->setBool(true, kParamAutomaskEnable);
    s.set->setInt(int(state.range(0)), kParamAutomaskMethod);
    s.set->setInt(int(state.range(0)), kParamEdgeColour);
    state.SetLabel(state.range(0) ? "guided, estimated edge colour" : "classic");
    ImageBuffer output;
    output.allocate(s.picture.bounds(), 16, 4, true);
    for (auto _ : state) {
        s.plugin.beginBatch();
        s.prepare();
        s.renderTiles(output);
        benchmark::ClobberMemory();
    }
    s.set->setInt(0, kParamAutomaskMethod);
    s.set->setInt(0, kParamEdgeColour);
    setRate(state, double(s.full.width) * s.full.height);
}

// The tiled render once the key exists (the automatic mask switched off after building it).
void BM_BatchRender(benchmark::State& state) {
    Scene& s = scene();
    s.plugin.setInteractive(false);
    s.set->setBool(false, kParamAutomaskEnable);
    ImageBuffer output;
    output.allocate(s.picture.bounds(), 16, 4, true);
    s.prepare();
    for (auto _ : state) {
        s.renderTiles(output);
        benchmark::ClobberMemory();
    }
    setRate(state, double(s.full.width) * s.full.height);
}

// The engine alone with the same key on the same picture.
void BM_BareDoVekProc(benchmark::State& state) {
    Scene& s = scene();
    fixcoef key = s.plugin.bridge.keySet.mainKey;
    vekcoef_begin(&key);
    std::vector<pixeli> out(s.full.pixels.size());
    for (auto _ : state) {
        if (doVekProc(s.full.pixels.data(), out.data(), nullptr, nullptr, s.full.width,
                      s.full.height, &key, nullptr) != 1)
            state.SkipWithError("doVekProc failed");
        benchmark::ClobberMemory();
    }
    vekcoef_finish(&key);
    setRate(state, double(s.full.width) * s.full.height);
}

// The editing window's view of the whole picture at 1600 x 1067 in 8 bits, key existing.
void BM_Preview(benchmark::State& state) {
    Scene& s = scene();
    s.plugin.setInteractive(true);
    s.plugin.setScale(float(kPreviewWidth) / float(s.full.width));
    s.set->setBool(false, kParamAutomaskEnable);
    ImageBuffer output;
    output.allocate(s.preview.bounds(), 8, 4, true);
    for (auto _ : state) {
        const auto prepared = s.plugin.beginRender(*s.set, s.preview.bounds());
        s.plugin.prepareRender(*s.set, s.preview.bounds(), prepared);
        s.plugin.render(*s.set, s.preview, output, s.preview.bounds(), {});
        benchmark::ClobberMemory();
    }
    s.plugin.setScale(1.0f);
    s.plugin.setInteractive(false);
    setRate(state, double(kPreviewWidth) * kPreviewHeight);
}

BENCHMARK(BM_BareDoVekProc)->MinTime(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchRender)->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchWithAutoMask)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview)
    ->MinTime(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
