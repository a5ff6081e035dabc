#pragma once
// `velkey layer`: one picture in, one picture out, for a photo editor that hands a layer over
// in a file and takes the result back (the GIMP plug-in). Keys without a window as
// `velkey key --preset` does, or in the editing window; writes nothing but OUT, and OUT only
// when the picture was keyed.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>

struct LayerOptions {
    std::filesystem::path in;
    std::filesystem::path out;
    std::optional<std::filesystem::path> preset;    // parameters to start from
    std::optional<std::filesystem::path> paramsOut; // where to save the parameters keyed with
    bool interactive = false;  // the editing window; OK writes OUT, Cancel writes nothing
    bool transparent = false;  // the subject with its matte as straight alpha
    bool newLayer = false;     // where the layer choices start
    bool layerChoices = false; // the window asks for the result and a new layer; OK reports them
    bool noDefaults = false;   // start from the parameter defaults, not the user defaults
    bool quiet = false;        // no progress
};

// Exit codes of `velkey layer`.
enum LayerExit : int {
    kLayerWritten = 0,
    kLayerFailed = 1,      // OUT was not written
    kLayerUsage = 2,       // bad options or, with --interactive, no display; nothing was done
    kLayerCancelled = 130, // Cancel in the window, or a signal; nothing was written
};

// Adds the `layer` subcommand with its options and help to app.
CLI::App& addLayerCommand(CLI::App& app, LayerOptions& options);
// Runs it; messages go to standard error.
int runLayerCommand(const LayerOptions& options);
