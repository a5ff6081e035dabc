#pragma once
// The effect over the generated portrait as an 8-bit picture, for the tests of the window
// layers: what the host would read from a file, at any scale.

#include <cstdint>

#include "framework/host/host.h"
#include "plugin/velkey_plugin.h"
#include "support/portrait.h"

namespace support {

class PortraitPlugin : public VelkeyPlugin<Nw::Host::Aperture::Host> {
  public:
    PortraitPlugin() {
        const Portrait p = portrait(kGreenScreen, kSkin);
        picture.allocate({0, 0, p.width, p.height}, 8, 4, true);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const pixeli& s = p.pixels[std::size_t(y) * p.width + x];
                auto* d = picture.pixel<std::uint8_t>(x, y);
                d[0] = std::uint8_t(s.r >> 8), d[1] = std::uint8_t(s.g >> 8);
                d[2] = std::uint8_t(s.b >> 8), d[3] = 255;
            }
        setInteractive(true);
    }
    Nw::Host::VRect pictureBounds() override { return picture.bounds(); }
    bool fillImage(Nw::Host::ImageBuffer& destination, float scale) override {
        const Nw::Host::VRect& b = picture.bounds();
        Nw::Host::scaleImage(
            destination, picture,
            {0, 0, std::int32_t(b.width() * scale), std::int32_t(b.height() * scale)}, scale);
        return true;
    }

    Nw::Host::ImageBuffer picture;
};

} // namespace support
