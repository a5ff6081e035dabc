#pragma once
// `velkey edit`: the editing window on picture files; OK writes the results as `velkey key`
// does, Cancel leaves everything as it was.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <vector>

struct EditOptions {
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> outDir;
};

// Exit codes of `velkey edit`.
enum EditExit : int {
    kEditWritten = 0,
    kEditNotWritten = 1,  // Cancel, or a picture was not written
    kEditUsage = 2,       // bad options or no display; nothing was done
    kEditCancelled = 130, // Ctrl-C or another cancelling signal; nothing was written
};

// Adds the `edit` subcommand with its options and help to app.
CLI::App& addEditCommand(CLI::App& app, EditOptions& options);
// Runs the session in the window; the written files go to standard output, messages that
// come after the window closed to standard error.
int runEditCommand(const EditOptions& options);
