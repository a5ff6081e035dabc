#pragma once
// The fixture of the velkey key tests: the program run on copies of the sample photographs,
// with a configuration folder of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostapp/oiio_image_files.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// The pixel's R, G, B and alpha scaled to 0..255 whatever the depth.
struct Rgb {
    int r, g, b, a;
};
inline Rgb pixelAt(const fs::path& file, int x, int y) {
    OiioImageFiles files;
    const Nw::Host::ImageBuffer image = files.read(file);
    if (image.bitsPerChannel() == 8) {
        const std::uint8_t* p = image.pixel<std::uint8_t>(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    const std::uint16_t* p = image.pixel<std::uint16_t>(x, y);
    return {p[0] / 257, p[1] / 257, p[2] / 257, p[3] / 257};
}

// Whether the two pictures hold the same pixels.
inline bool samePixels(const fs::path& a, const fs::path& b) {
    OiioImageFiles files;
    const Nw::Host::ImageBuffer x = files.read(a), y = files.read(b);
    if (x.bounds() != y.bounds() || x.bitsPerChannel() != y.bitsPerChannel()) return false;
    for (std::int32_t row = 0; row < x.bounds().height(); ++row)
        if (std::memcmp(x.pixel<std::uint8_t>(0, row), y.pixel<std::uint8_t>(0, row),
                        std::size_t(x.bounds().width()) * 4 * (x.bitsPerChannel() / 8)) != 0)
            return false;
    return true;
}

class KeyCommand : public ::testing::Test {
  protected:
    // The command is headless: it must run without a display even when the test run has one.
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }
    void SetUp() override { fs::create_directories(dir_ / "in"); }

    // A copy of a sample photograph in the input folder.
    fs::path sample(const std::string& name) {
        const fs::path copy = dir_ / "in" / name;
        fs::copy_file(fs::path(VELKEY_SAMPLES_DIR) / name, copy);
        return copy;
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

    support::ProgramResult key(std::vector<std::string> args) {
        args.insert(args.begin(), "key");
        return support::runProgram(VELKEY_PROGRAM, args, environment());
    }
    std::map<std::string, std::string> environment() const {
        return {{"XDG_CONFIG_HOME", (dir_ / "config").string()}};
    }

    // A preset file of the given "name: value" lines under its two header lines.
    fs::path preset(const std::string& name, const std::vector<std::string>& lines) const {
        std::string text = "Plugin Name: Velkey Chromakey\nVersion Number: 5.1.4\n";
        for (const std::string& line : lines)
            text += line + "\n";
        support::writeFile(path(name), text);
        return path(name);
    }

    support::TempDir temp_;
    fs::path dir_ = temp_.path();
};
