/*
 * Writes a PNG without compressing it, so fixtures need no image library and can carry 16-bit
 * samples. write puts a filter byte of 0 before each row and builds the IHDR data. It wraps the
 * rows in zlib stored blocks followed by an Adler-32 trailer. Each chunk is written with its
 * length and a CRC-32 over its type and data. The caller supplies samples already packed for the
 * bit depth and colour type.
 */
#pragma once
// A minimal PNG writer (stored deflate blocks) so test fixtures need no image library and can
// hold 16-bit samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace support {

// samples: rows of interleaved channels, big-endian for 16 bits.
class PngWriter {
  public:
    static void write(const std::filesystem::path& file, int width, int height, int bitDepth,
                      int colourType, const std::vector<uint8_t>& samples) {
        // Every row is assumed to be the same length, so height must be at least 1 and
        // samples.size() a multiple of it.
        const std::size_t rowBytes = samples.size() / height;
        std::vector<uint8_t> raw;
        for (int y = 0; y < height; ++y) {
            raw.push_back(0); // filter: none
            raw.insert(raw.end(), samples.begin() + y * rowBytes,
                       samples.begin() + (y + 1) * rowBytes);
        }
        std::vector<uint8_t> header;
        put32(header, width);
        put32(header, height);
        // After bit depth and colour type come compression 0, filter 0 and interlace 0, the only
        // values used here.
        header.insert(header.end(), {uint8_t(bitDepth), uint8_t(colourType), 0, 0, 0});

        std::ofstream out(file, std::ios::binary);
        // The fixed eight-byte PNG signature that readers check before any chunk.
        const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        out.write(reinterpret_cast<const char*>(signature), sizeof signature);
        chunk(out, "IHDR", header);
        chunk(out, "IDAT", zlibStored(raw));
        chunk(out, "IEND", {});
    }

  private:
    // PNG stores multi-byte integers big-endian.
    static void put32(std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
    }
    // A bitwise reflected CRC-32; 0u - (crc & 1u) is all ones when the low bit is set, so the
    // polynomial is XORed only then.
    static uint32_t crc32(const std::vector<uint8_t>& bytes) {
        uint32_t crc = 0xffffffffu;
        for (uint8_t b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    static std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
        // This zlib header selects deflate with a 32K window; 0x7801 = 30721 = 31 x 991, which
        // passes the multiple-of-31 header check.
        std::vector<uint8_t> z = {0x78, 0x01};
        std::size_t pos = 0;
        do {
            // A stored block holds at most 65535 bytes, so 70000 raw bytes become blocks of 65535
            // and 4465; do-while still writes one final empty block when raw is empty.
            const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
            const bool last = pos + n == raw.size();
            z.insert(z.end(),
                     {uint8_t(last), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
            z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
            pos += n;
        } while (pos < raw.size());
        // Adler-32 of the uncompressed bytes, modulo 65521, appended big-endian as zlib expects.
        uint32_t a = 1, b = 0;
        for (uint8_t byte : raw) {
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        put32(z, (b << 16) | a);
        return z;
    }
    static void chunk(std::ofstream& out, const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> bytes;
        put32(bytes, static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        // The CRC covers the type and data but not the four length bytes, hence the offset of 4.
        const uint32_t crc = crc32(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
        put32(bytes, crc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

} // namespace support
