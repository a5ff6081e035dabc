#pragma once
// A drawable's pixels to and from an uncompressed TIFF, in the drawable's own babl format (8 or
// 16-bit integer or 32-bit float samples, RGB or RGBA with straight alpha), so that the values
// make the round trip exactly. Errors are thrown as std::runtime_error naming the file.

#include <gegl.h>

#include <string>

// The sample type of a babl format the TIFF can carry: 8, 16 or 32 (float) bits; 0 for any
// other (half, 32-bit integer, double).
int tiffBits(const Babl* format);

// Writes the buffer's extent as file, row band by row band.
void writeLayerTiff(GeglBuffer* buffer, const Babl* format, const std::string& file);

// What a TIFF holds: its size, channels (3 or 4) and bits (8, 16, 32 float).
struct TiffShape {
    int width = 0, height = 0, channels = 0, bits = 0;
};
TiffShape readTiffShape(const std::string& file);

// Reads file into the buffer from its origin in format, whose channels and bits must be the
// file's.
void readLayerTiff(const std::string& file, GeglBuffer* buffer, const Babl* format);
