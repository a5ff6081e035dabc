/*
 * Moves a GEGL buffer to and from uncompressed RGB or RGBA TIFF files stored in strips, 64 rows at
 * a time. Pixels are copied in the buffer's own babl format, so samples keep their bit depth.
 * tiffBits maps a format's component type to a TIFF sample size. The writer tags floats as IEEE
 * and a fourth channel as unassociated alpha. The reader accepts only that shape of file and
 * checks it against the target buffer before copying. Every error throws runtime_error starting
 * with the file name.
 */
#include "layer_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Also the strip height written, so each band fills whole strips except possibly the last.
constexpr int kBandRows = 64; // rows moved between the buffer and the file at a time

// Lets every return and every throw from fail close the file.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

[[noreturn]] void fail(const std::string& file, const std::string& why) {
    throw std::runtime_error(file + ": " + why);
}

TiffFile open(const std::string& file, const char* mode) {
    // The handler is global, so it stays off for all later TIFF calls in the process.
    TIFFSetWarningHandler(nullptr); // tags of other writers are no concern here
    TiffFile tiff(TIFFOpen(file.c_str(), mode));
    if (!tiff)
        fail(file, std::string("cannot be opened for ") + (*mode == 'r' ? "reading" : "writing"));
    return tiff;
}

} // namespace

int tiffBits(const Babl* format) {
    // Only the first component's type is checked; u16 gives 16, and anything else gives 0.
    const Babl* type = babl_format_get_type(format, 0);
    if (type == babl_type("u8")) return 8;
    if (type == babl_type("u16")) return 16;
    if (type == babl_type("float")) return 32;
    return 0;
}

void writeLayerTiff(GeglBuffer* buffer, const Babl* format, const std::string& file) {
    const GeglRectangle* extent = gegl_buffer_get_extent(buffer);
    const int channels = babl_format_get_n_components(format);
    const int bits = tiffBits(format);
    const int pixelBytes = babl_format_get_bytes_per_pixel(format);
    // Computed in size_t so a wide layer cannot overflow int.
    const std::size_t rowBytes = std::size_t(extent->width) * std::size_t(pixelBytes);
    TiffFile tiff = open(file, "w");
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(extent->width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(extent->height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(kBandRows));
    if (channels == 4) {
        const std::uint16_t straight = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &straight);
    }
    std::vector<unsigned char> band(rowBytes * kBandRows);
    // The last band is shorter. A height of 150 is moved as rows 0-63, 64-127 and 128-149 (22
    // rows).
    for (int y = 0; y < extent->height; y += kBandRows) {
        const int rows = std::min(kBandRows, extent->height - y);
        const GeglRectangle rect{extent->x, extent->y + y, extent->width, rows};
        // The row stride equals rowBytes, so the band is packed, one scanline after another.
        gegl_buffer_get(buffer, &rect, 1.0, format, band.data(), int(rowBytes), GEGL_ABYSS_NONE);
        for (int r = 0; r < rows; ++r)
            if (TIFFWriteScanline(t, band.data() + std::size_t(r) * rowBytes, std::uint32_t(y + r),
                                  0) < 0)
                fail(file, "cannot be written");
    }
    // The flush reports a write error here. Closing is left to the deleter.
    if (!TIFFFlush(t)) fail(file, "cannot be written");
}

TiffShape readTiffShape(const std::string& file) {
    TiffFile tiff = open(file, "r");
    TIFF* t = tiff.get();
    std::uint32_t width = 0, height = 0;
    // SAMPLEFORMAT_UINT is the fallback when the tag is absent.
    std::uint16_t channels = 0, bits = 0, sampleFormat = SAMPLEFORMAT_UINT, planar = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    // Accepts exactly the shapes writeLayerTiff produces: contiguous rows, 3 or 4 channels,
    // unsigned 8 or 16-bit or IEEE 32-bit samples.
    const bool known = (channels == 3 || channels == 4) && planar == PLANARCONFIG_CONTIG &&
                       !TIFFIsTiled(t) &&
                       ((bits == 32 && sampleFormat == SAMPLEFORMAT_IEEEFP) ||
                        ((bits == 8 || bits == 16) && sampleFormat == SAMPLEFORMAT_UINT));
    if (!known) fail(file, "is not an RGB or RGBA picture of 8 or 16-bit or float samples in rows");
    return {int(width), int(height), channels, bits};
}

void readLayerTiff(const std::string& file, GeglBuffer* buffer, const Babl* format) {
    const TiffShape shape = readTiffShape(file);
    const GeglRectangle* extent = gegl_buffer_get_extent(buffer);
    // The size, channel count and bit depth must all match the target buffer, or nothing is
    // copied.
    if (shape.width != extent->width || shape.height != extent->height ||
        shape.channels != babl_format_get_n_components(format) || shape.bits != tiffBits(format))
        fail(file, "does not match the layer it should go into");
    const std::size_t rowBytes =
        std::size_t(shape.width) * std::size_t(babl_format_get_bytes_per_pixel(format));
    // The file is opened a second time, because readTiffShape closed its own handle.
    TiffFile tiff = open(file, "r");
    // Compares whole scanline bytes with the buffer's row. RGBA u16 at width 100 needs 800 bytes
    // on both sides.
    if (std::uint64_t(TIFFScanlineSize64(tiff.get())) != rowBytes)
        fail(file, "does not match the layer it should go into");
    std::vector<unsigned char> band(rowBytes * kBandRows);
    for (int y = 0; y < shape.height; y += kBandRows) {
        const int rows = std::min(kBandRows, shape.height - y);
        for (int r = 0; r < rows; ++r)
            if (TIFFReadScanline(tiff.get(), band.data() + std::size_t(r) * rowBytes,
                                 std::uint32_t(y + r), 0) < 0)
                fail(file, "cannot be read");
        const GeglRectangle rect{extent->x, extent->y + y, shape.width, rows};
        // Writes each band at full resolution into the rows read, from the buffer's extent origin.
        gegl_buffer_set(buffer, &rect, 0, format, band.data(), int(rowBytes));
    }
}
