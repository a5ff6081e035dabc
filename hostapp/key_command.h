#pragma once
// `velkey key`: keys picture files without a window, as the editing window's OK does.

#include <CLI/CLI.hpp>

#include "hostapp/key_settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct KeyOptions {
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> outDir;
    std::optional<std::filesystem::path> preset;     // parameters to key with
    std::optional<std::filesystem::path> savePreset; // where to save the parameters used
    bool transparent = false;                        // write the subject with its matte as alpha
    bool matte = false;                              // write the matte alone, as a grey picture
    bool quiet = false;                              // no progress, no summary
    bool noDefaults = false; // start from the parameter defaults, not the user defaults
    bool remember = false;   // store the parameters used as the new user defaults
    KeySettings settings;    // parameters set on the command line
    bool recursive = false;  // folders' subfolders too
    std::optional<std::filesystem::path> filesFrom; // a list of files, "-" standard input
    std::optional<std::string> format;              // "png", "tiff" or "jpg": results' type
    double maxMegapixels = 200; // larger pictures are refused (a 150-megapixel camera and room)
};

// Exit codes of `velkey key`.
enum KeyExit : int {
    kKeyAllWritten = 0,
    kKeyFailed = 1,      // a picture was not written, or the run stopped on an error
    kKeyUsage = 2,       // bad options; nothing was written
    kKeyCancelled = 130, // Ctrl-C: this session's copies were removed
};

// Adds the `key` subcommand with its options and help to app.
CLI::App& addKeyCommand(CLI::App& app, KeyOptions& options);
// Runs the session; messages go to standard error, the written files to standard output.
int runKeyCommand(const KeyOptions& options);
