#pragma once
// Picture files read and written with OpenImageIO, their metadata carried over with Exiv2.
//
// Depths: 8-bit and narrower integer samples (palette included) read as 8 bits, 16-bit integer
// samples as 16 bits, anything else (half, float, 32-bit integers) as 32-bit float in 0..1.
// A file whose decoder reports any error, a warning about damaged data included, is refused.

#include "framework/host/image_files.h"

#include <functional>
#include <string_view>

class OiioImageFiles final : public Nw::Host::ImageFiles {
  public:
    // Pictures larger than this are refused before their pixels are read; so are those whose
    // claimed size their file cannot hold or the machine's memory cannot take.
    static constexpr double kDefaultMaxMegapixels = 200; // a 150-megapixel camera and room
    void setMaxMegapixels(double limit) { maxMegapixels_ = limit; }

    // Receives a line for each piece of metadata a written picture goes without.
    void setWarning(std::function<void(std::string_view)> warn) { warn_ = std::move(warn); }

    Nw::Host::ImageFileInfo info(const std::filesystem::path& path) override;
    Nw::Host::ImageBuffer read(const std::filesystem::path& path) override;
    // The type, here and for write, comes from path's extension, else from the file's content.
    bool holdsAlpha(const std::filesystem::path& path) override;
    // Whether path's extension is one of a picture type OpenImageIO reads (letter case
    // ignored); what a folder of a run is searched for.
    static bool isPictureName(const std::filesystem::path& path);
    // A grey image (one channel) is written as a grey picture without the colour profile. A
    // type whose writer cannot write through a stream checked for errors here (HEIF) is
    // refused. A TIFF keeps its lossless compression, a JPEG is written at quality 95; the ICC
    // profile and the resolution go through the pixel writer, the rest of the metadata through
    // Exiv2, whose failures only leave that metadata out (told to warn). The new file gets the
    // old one's permission bits.
    void write(const std::filesystem::path& path, const Nw::Host::ImageBuffer& image) override;

  private:
    std::function<void(std::string_view)> warn_;
    double maxMegapixels_ = kDefaultMaxMegapixels;
};
