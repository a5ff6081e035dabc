#pragma once
// The effect over the generated 24-megapixel green-screen picture, read as the editing window
// reads it (8 bits, scaled on request), for the window benchmarks.

#include <cstdint>

#include "bench/greenscreen.h"
#include "framework/host/host.h"
#include "plugin/velkey_plugin.h"

class BenchPlugin : public VelkeyPlugin<Nw::Host::Aperture::Host> {
  public:
    BenchPlugin() {
        const GreenScreen g = make_greenscreen();
        picture.allocate({0, 0, g.width, g.height}, 8, 4, true);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const pixeli& p = g.pixels[std::size_t(y) * g.width + x];
                auto* o = picture.pixel<std::uint8_t>(x, y);
                o[0] = std::uint8_t(p.r >> 8), o[1] = std::uint8_t(p.g >> 8);
                o[2] = std::uint8_t(p.b >> 8), o[3] = 255;
            }
        backing = g.backing;
        setInteractive(true);
    }
    Nw::Host::VRect pictureBounds() override { return picture.bounds(); }
    bool fillImage(Nw::Host::ImageBuffer& destination, float s) override {
        const Nw::Host::VRect& b = picture.bounds();
        Nw::Host::scaleImage(destination, picture,
                             {0, 0, std::int32_t(b.width() * s), std::int32_t(b.height() * s)}, s);
        return true;
    }

    Nw::Host::ImageBuffer picture;  // 8 bits, as the editing window reads it
    std::array<float, 3> backing{}; // the backing's mean colour, 16-bit values
};
