// Writes the benchmark picture as raw little-endian 16-bit RGBA (rgba64le) for other tools, and
// prints its size and mean backing colour (8-bit hex) on standard output.

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/greenscreen.h"

int main(int argc, char** argv) {
    // Anything but exactly one argument is a usage error with exit code 2; an explicit help
    // request prints to standard output and exits with 0.
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: write_greenscreen_raw OUT.raw\n"
                     "Writes the 24 MP benchmark picture as rgba64le; prints size=WxH "
                     "backing=RRGGBB.\n");
        return argc == 2 ? 0 : 2;
    }
    const GreenScreen g = make_greenscreen();
    std::vector<unsigned char> bytes;
    bytes.reserve(g.pixels.size() * 8);
    for (const pixeli& p : g.pixels)
        for (uint16_t v : {p.r, p.g, p.b, p.a})
            bytes.push_back(v & 0xff), bytes.push_back(v >> 8);

    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "write_greenscreen_raw: cannot open %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write so the file is closed; either failure exits with code
    // 1.
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "write_greenscreen_raw: cannot write %s\n", argv[1]);
        return 1;
    }
    // The backing is on the 16-bit scale; dividing by 257 and rounding maps 65535 to 255.
    auto hex = [](float v) { return unsigned(v / 257.0f + 0.5f); };
    std::printf("size=%dx%d backing=%02X%02X%02X\n", g.width, g.height, hex(g.backing[0]),
                hex(g.backing[1]), hex(g.backing[2]));
    return 0;
}
