/*
 * Turns a point or a box of a picture into bridge samples. Each pixel is read as a 16-bit colour
 * whatever the picture's depth. A point is handed over as a single pick that closes the stroke; a
 * box is gathered row by row into one block for the bridge's tool.
 */
#include "plugin/object/picture_strokes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <strings.h>
#include <vector>

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// 8-bit values times 257 span 0..65535 exactly (255 * 257 = 65535); any depth other than 8 or 16
// is read as float.
std::uint16_t channel16(const ImageBuffer& picture, std::int32_t x, std::int32_t y, int c) {
    switch (picture.bitsPerChannel()) {
    case 8:
        return std::uint16_t(picture.pixel<std::uint8_t>(x, y)[c] * 257);
    case 16:
        return picture.pixel<std::uint16_t>(x, y)[c];
    default: {
        const float v = picture.pixel<float>(x, y)[c];
        return std::uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f); // NaN clamps to 0
    }
    }
}

// A picture without a fourth channel gives alpha 65535, fully opaque.
pixeli colourAt(const ImageBuffer& picture, std::int32_t x, std::int32_t y) {
    return {channel16(picture, x, y, 0), channel16(picture, x, y, 1), channel16(picture, x, y, 2),
            picture.channels() == 4 ? channel16(picture, x, y, 3) : std::uint16_t(65535)};
}

} // namespace

std::optional<int> sampleToolMode(std::string_view label) {
    // The editing window's sampling tools, in its palette's order, and their tool modes.
    static constexpr std::array<std::pair<std::string_view, int>, 9> kTools{{
        {"select", VelkeyWrapper::kSelectBackground},
        {"cleanBG", VelkeyWrapper::kCleanBackground},
        {"cleanFG", VelkeyWrapper::kCleanForeground},
        {"spillMinus", VelkeyWrapper::kSpillMinus},
        {"spillSponge", VelkeyWrapper::kSpillSponge},
        {"restoreDetail", VelkeyWrapper::kRestoreDetail},
        {"makeTrans", VelkeyWrapper::kMakeTransparent},
        {"matteSponge", VelkeyWrapper::kMatteSponge},
        {"fineTune", VelkeyWrapper::kFineTuneColor},
    }};
    // The lengths are compared first, so the case-insensitive compare over name.size() covers the
    // whole label; an unknown label gives no mode.
    for (const auto& [name, mode] : kTools)
        if (name.size() == label.size() && strncasecmp(name.data(), label.data(), name.size()) == 0)
            return mode;
    return std::nullopt;
}

bool applyPictureStroke(CVelkeyBridge& state, const ImageBuffer& picture,
                        const PictureStroke& stroke) {
    const VRect& p = picture.bounds();
    state.toolMode = stroke.toolMode;
    // A stroke with no width or no height counts as the point (x, y), and is dropped when that
    // point lies outside the picture.
    if (stroke.width <= 0 || stroke.height <= 0) {
        if (stroke.x < p.left || stroke.x >= p.right || stroke.y < p.top || stroke.y >= p.bottom)
            return false;
        state.addSample(VelkeyWrapper::kStrokeStart, colourAt(picture, stroke.x, stroke.y));
        state.addSample(VelkeyWrapper::kStrokeEnd);
        return true;
    }
    // Right and bottom are summed in 64 bits so x + width cannot overflow, then capped: x =
    // 2147483000 with width 1000 gives right INT32_MAX before the box is cut to the picture.
    const std::int64_t right = std::int64_t(stroke.x) + stroke.width;
    const std::int64_t bottom = std::int64_t(stroke.y) + stroke.height;
    const VRect box =
        VRect{stroke.x, stroke.y, std::int32_t(std::min<std::int64_t>(right, INT32_MAX)),
              std::int32_t(std::min<std::int64_t>(bottom, INT32_MAX))}
            .intersect(p);
    if (box.isEmpty()) return false;
    std::vector<pixeli> block;
    // The block is filled row-major, matching the width and height passed with it.
    block.reserve(std::size_t(box.width()) * std::size_t(box.height()));
    for (std::int32_t y = box.top; y < box.bottom; ++y)
        for (std::int32_t x = box.left; x < box.right; ++x)
            block.push_back(colourAt(picture, x, y));
    // Earlier samples are cleared before a block is applied; the point path adds its pick without
    // clearing.
    state.clearSamples();
    state.applyToolToBlock(block.data(), int(box.width()), int(box.height()));
    state.addSample(VelkeyWrapper::kStrokeEnd);
    return true;
}
