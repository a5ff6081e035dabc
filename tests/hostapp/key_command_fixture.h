#pragma once
// The fixture of the velkey key tests: the program run on copies of the sample photographs,
// with a configuration folder of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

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
