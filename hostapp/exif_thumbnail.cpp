/*
 * Makes a JPEG thumbnail in memory from an ImageBuffer. jpegThumbnail chooses the target size.
 * shrink box-averages the pixels of the buffer's channel type into 8-bit RGB, with alpha laid over
 * white. OpenImageIO then encodes them into a byte vector through an in-memory proxy, and
 * dropApplicationSegments strips the APPn segments after the start marker. Any encoder failure
 * yields an empty vector.
 */
#include "hostapp/exif_thumbnail.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// A channel's value in 0..1.
template <class T> double unit(T v) {
    // Float values are clamped, since they may lie outside 0..1. Integer types are divided by
    // their maximum, so a 16-bit 32768 gives about 0.5.
    if constexpr (std::is_same_v<T, float>)
        return std::clamp(double(v), 0.0, 1.0);
    else
        return double(v) / double(std::numeric_limits<T>::max());
}

// The box average of image into an 8-bit RGB picture of width x height.
template <class T>
std::vector<unsigned char> shrink(const ImageBuffer& image, int width, int height) {
    const VRect& b = image.bounds();
    const std::int64_t w = b.width(), h = b.height();
    const int channels = image.channels();
    // With fewer than three channels the picture is taken as grey, and channel 0 feeds R, G and B.
    // Alpha is taken to be the last channel.
    const bool colour = channels >= 3;
    const int alpha = image.hasAlpha() ? channels - 1 : -1;
    std::vector<unsigned char> out(std::size_t(width) * std::size_t(height) * 3);
    std::vector<double> sums(std::size_t(width) * 3);
    for (int ty = 0; ty < height; ++ty) {
        // Integer bounds split the h rows among the thumbnail rows without gap or overlap: with
        // h=5 and height=2, the rows are 0..1 and 2..4.
        const std::int64_t y0 = ty * h / height, y1 = (ty + 1) * h / height;
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::int64_t y = y0; y < y1; ++y)
            for (int tx = 0; tx < width; ++tx) {
                const std::int64_t x0 = tx * w / width, x1 = (tx + 1) * w / width;
                double* sum = &sums[std::size_t(tx) * 3];
                for (std::int64_t x = x0; x < x1; ++x) {
                    const T* p = image.pixel<T>(b.left + std::int32_t(x), b.top + std::int32_t(y));
                    const double a = alpha >= 0 ? unit(p[alpha]) : 1.0;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += unit(p[colour ? c : 0]) * a + (1.0 - a);
                }
            }
        for (int tx = 0; tx < width; ++tx) {
            // The bucket size is recomputed from the same bounds. It is never zero, because the
            // thumbnail is never larger than the picture on either side.
            const double count = double(y1 - y0) * double((tx + 1) * w / width - tx * w / width);
            for (int c = 0; c < 3; ++c) {
                const double mean = sums[std::size_t(tx) * 3 + c] / count;
                out[(std::size_t(ty) * width + tx) * 3 + c] =
                    static_cast<unsigned char>(mean * 255.0 + 0.5);
            }
        }
    }
    return out;
}

// Removes the application segments (JFIF, an empty EXIF block) that the writer puts after the
// start marker: a thumbnail holds no metadata of its own, as readers expect.
void dropApplicationSegments(std::vector<unsigned char>& jpeg) {
    constexpr std::size_t kStart = 2; // after the start-of-image marker FF D8
    std::size_t end = kStart;
    // An APPn marker (FF E0 to FF EF) is followed by a big-endian length that counts itself but
    // not the marker, hence 2 + length. FF E0 00 10 skips 18 bytes.
    while (end + 4 <= jpeg.size() && jpeg[end] == 0xFF && (jpeg[end + 1] & 0xF0) == 0xE0)
        end += 2 + (std::size_t(jpeg[end + 2]) << 8 | jpeg[end + 3]);
    if (end > jpeg.size()) return; // a segment longer than the file: left as it is
    jpeg.erase(jpeg.begin() + kStart, jpeg.begin() + std::ptrdiff_t(end));
}

} // namespace

std::vector<unsigned char> jpegThumbnail(const ImageBuffer& image) {
    const VRect& b = image.bounds();
    const std::int64_t w = b.width(), h = b.height();
    if (w <= 0 || h <= 0) return {};
    const std::int64_t longSide = std::max(w, h);
    // The picture is only ever shrunk. A 4000x3000 picture gets factor 0.04 and becomes 160x120; a
    // 100x50 one keeps its size.
    const double factor = longSide > kThumbnailSide ? double(kThumbnailSide) / double(longSide) : 1;
    // Each side is at least one pixel, so a 4000x10 strip becomes 160x1.
    const int width = std::max(1, int(double(w) * factor + 0.5));
    const int height = std::max(1, int(double(h) * factor + 0.5));
    std::vector<unsigned char> pixels;
    switch (image.bitsPerChannel()) {
    case 8:
        pixels = shrink<std::uint8_t>(image, width, height);
        break;
    case 16:
        pixels = shrink<std::uint16_t>(image, width, height);
        break;
    // Any depth other than 8 or 16 is read as float.
    default:
        pixels = shrink<float>(image, width, height);
    }

    std::vector<unsigned char> bytes;
    // The encoder writes into bytes through this proxy, which OpenImageIO receives as a pointer to
    // its address in the oiio:ioproxy attribute. The name given to open is then only a label.
    OIIO::Filesystem::IOVecOutput proxy(bytes);
    void* proxyAddress = &proxy;
    OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Compression", "jpeg:85");
    spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxyAddress);
    const auto out = OIIO::ImageOutput::create("jpeg"); // gone before the proxy
    if (!out || !out->open("thumbnail.jpg", spec) ||
        !out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) || !out->close())
        return {};
    dropApplicationSegments(bytes);
    return bytes;
}
