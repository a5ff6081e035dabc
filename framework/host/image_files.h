#pragma once
// Reading and writing picture files with their type, depth and metadata.

#include "framework/host/image_buffer.h"

#include <filesystem>

namespace Nw::Host {

// What a picture file holds, known without decoding its pixels.
struct ImageFileInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerChannel = 8; // 8, 16 or 32 (float)
    bool hasAlpha = false;
};

class ImageFiles {
  public:
    virtual ~ImageFiles() = default;

    // The size, depth and alpha of the picture at path. Throws Nw::Exception naming the file
    // when it cannot be opened or is not a picture this reader knows.
    virtual ImageFileInfo info(const std::filesystem::path& path) = 0;

    // The whole picture at the file's depth (8, 16 or 32 = float in 0..1): four channels R, G,
    // B, A with straight alpha, opaque when the file has none; hasAlpha() tells whether it had.
    // Any other layout (grey, palette, more channels) is turned into RGB(A). Throws
    // Nw::Exception naming the file when it is missing, truncated or corrupt.
    virtual ImageBuffer read(const std::filesystem::path& path) = 0;

    // Whether a file of path's type can hold an alpha channel.
    virtual bool holdsAlpha(const std::filesystem::path& path) = 0;

    // Replaces the picture at path with image (8, 16 or 32 bits, 4 channels with straight alpha,
    // or 1 channel for a grey picture), keeping the file's type and its metadata (EXIF, XMP,
    // IPTC; the ICC profile for colour pictures). A colour file gets four channels when
    // image.hasAlpha(), else three, at the image's depth. The new file is
    // written beside the old one and renamed over it, so on any failure the previous file is
    // left as it was. Throws Nw::Exception whose detail says what failed.
    virtual void write(const std::filesystem::path& path, const ImageBuffer& image) = 0;
};

} // namespace Nw::Host
