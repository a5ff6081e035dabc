// The plug-in's batch render over a scene held in memory, and raw result files.

#include "bench/quality/keyers.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "plugin/velkey_plugin.h"

namespace quality {

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

// The plug-in over one picture held in memory.
class ScenePlugin : public Plugin {
  public:
    // Holds only a reference, so the buffer must outlive the plug-in; in keyWithPlugin the picture
    // is a local declared before the plug-in, which keeps that order.
    explicit ScenePlugin(const ImageBuffer& picture) : picture_(picture) {}
    VRect pictureBounds() override { return picture_.bounds(); }
    // Scales the whole held picture by s into a rectangle of the picture's size times s,
    // truncated; a 480 x 360 picture at s = 0.5 fills {0, 0, 240, 180}. It always reports success.
    bool fillImage(ImageBuffer& destination, float s) override {
        const VRect& b = picture_.bounds();
        Nw::Host::scaleImage(destination, picture_,
                             {0, 0, int(float(b.width()) * s), int(float(b.height()) * s)}, s);
        return true;
    }

  private:
    const ImageBuffer& picture_;
};

// Builds the plug-in's input at the scene's depth: 16-bit copies each pixel as it is, alpha
// included. 8-bit keeps the high byte of each channel (0xABCD becomes 0xAB) and sets alpha to 255.
ImageBuffer toBuffer(const Scene& scene) {
    ImageBuffer b;
    b.allocate({0, 0, scene.width, scene.height}, scene.bits, 4, true);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            const pixeli& p = scene.picture[std::size_t(y) * scene.width + x];
            if (scene.bits == 16) {
                *b.pixel<pixeli>(x, y) = p;
            } else {
                auto* o = b.pixel<std::uint8_t>(x, y);
                o[0] = std::uint8_t(p.r >> 8), o[1] = std::uint8_t(p.g >> 8);
                o[2] = std::uint8_t(p.b >> 8), o[3] = 255;
            }
        }
    return b;
}

} // namespace

// The call order matters: declareParameters fills the defaults before the settings adjust them.
// The batch and render are then begun, and the state that beginRender returns is handed to
// prepareRender before any tile renders.
Keyed keyWithPlugin(const Scene& scene, const Settings& settings) {
    const ImageBuffer picture = toBuffer(scene);
    ScenePlugin plugin(picture);
    auto set = plugin.newParameters();
    plugin.declareParameters(*set);
    if (settings) settings(*set);
    plugin.setInteractive(false);
    plugin.setTransparentExport(true);
    plugin.beginBatch();
    const auto prepared = plugin.beginRender(*set, picture.bounds());
    plugin.prepareRender(*set, picture.bounds(), prepared);
    ImageBuffer output;
    output.allocate(picture.bounds(), scene.bits, 4, true);
    std::int32_t tw = 0, th = 0;
    plugin.tileSize(picture.bounds(), tw, th);
    // Tiles step by the plug-in's tile size and are not clipped here, so the last tile in a row or
    // column may reach past the picture; a 480-wide picture with 1024-wide tiles asks for {0, y,
    // 1024, y + th}.
    for (std::int32_t y = 0; y < scene.height; y += th)
        for (std::int32_t x = 0; x < scene.width; x += tw)
            plugin.render(*set, picture, output, {x, y, x + tw, y + th}, {});

    Keyed k;
    const std::size_t n = std::size_t(scene.width) * scene.height;
    k.colour.resize(n), k.alpha.resize(n);
    // Output channels are brought to 0..1 by the depth's maximum; an 8-bit 128 becomes 0.502, a
    // 16-bit 32768 about 0.5.
    const float top = scene.bits == 8 ? 255.0f : 65535.0f;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            const std::size_t i = std::size_t(y) * scene.width + x;
            float c[4];
            for (int ch = 0; ch < 4; ++ch)
                c[ch] = scene.bits == 8 ? output.pixel<std::uint8_t>(x, y)[ch] / top
                                        : output.pixel<std::uint16_t>(x, y)[ch] / top;
            k.colour[i] = {c[0], c[1], c[2]};
            k.alpha[i] = c[3];
        }
    return k;
}

// Each pixel takes 8 bytes, every channel low byte first (0x1234 is written 0x34, 0x12), always
// from the 16-bit picture whatever the scene's depth. Rows are buffered and written one by one,
// and the loop stops at the first failed write.
bool writeRaw(const Scene& scene, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> row(std::size_t(scene.width) * 8);
    for (int y = 0; y < scene.height && out; ++y) {
        for (int x = 0; x < scene.width; ++x) {
            const pixeli& p = scene.picture[std::size_t(y) * scene.width + x];
            const std::uint16_t v[4] = {p.r, p.g, p.b, p.a};
            for (int ch = 0; ch < 4; ++ch) {
                row[std::size_t(x) * 8 + ch * 2] = static_cast<unsigned char>(v[ch] & 0xFF);
                row[std::size_t(x) * 8 + ch * 2 + 1] = static_cast<unsigned char>(v[ch] >> 8);
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    return bool(out);
}

// Reads exactly width x height x 8 bytes; a missing file or a short read throws before any pixel
// is decoded.
Keyed readRaw(const Scene& scene, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::size_t n = std::size_t(scene.width) * scene.height;
    std::vector<unsigned char> bytes(n * 8);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw std::runtime_error(path + ": missing or shorter than " + std::to_string(scene.width) +
                                 " x " + std::to_string(scene.height) + " RGBA 16-bit pixels");
    Keyed k;
    k.colour.resize(n), k.alpha.resize(n);
    auto value = [&](std::size_t i, int ch) {
        // Rebuilds each little-endian 16-bit value; << binds tighter than |, so 0x34, 0x12 gives
        // 0x1234 = 4660, about 0.0711 after the division.
        return float(bytes[i * 8 + ch * 2] | bytes[i * 8 + ch * 2 + 1] << 8) / 65535.0f;
    };
    for (std::size_t i = 0; i < n; ++i) {
        k.colour[i] = {value(i, 0), value(i, 1), value(i, 2)};
        k.alpha[i] = value(i, 3);
    }
    return k;
}

} // namespace quality
