#pragma once
// Netpbm PAM (P7) images for golden-image tests: RGB or RGB_ALPHA, 8 bits (MAXVAL 255) or
// 16 bits (MAXVAL 65535, samples big-endian), lossless.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

struct PamImage {
    int width = 0;
    int height = 0;
    int channels = 3;                   // 3 RGB, 4 RGB_ALPHA
    int maxval = 65535;                 // 255 or 65535
    std::vector<std::uint16_t> samples; // rows top to bottom, channels interleaved

    std::uint16_t& at(int x, int y, int c) {
        return samples[(std::size_t(y) * width + x) * channels + c];
    }
    std::uint16_t at(int x, int y, int c) const {
        return samples[(std::size_t(y) * width + x) * channels + c];
    }
};

// Neither side may exceed this; the whole image at most kPamMaxSamples samples.
inline constexpr int kPamMaxSide = 16384;
inline constexpr std::size_t kPamMaxSamples = std::size_t(1) << 26;

// Reads a PAM file: header lines (comments allowed) up to ENDHDR, then exactly the samples.
// Throws std::runtime_error naming the file and the fault for a header that is malformed or
// has an unsupported depth, maxval or tuple type, for sizes above the limits, and for data that
// is truncated or followed by more bytes.
PamImage readPam(const std::filesystem::path& file);

// Writes image as a PAM file; throws std::runtime_error when the file cannot be written or the
// image is not a supported, consistent one.
void writePam(const std::filesystem::path& file, const PamImage& image);
