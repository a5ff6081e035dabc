#pragma once
// What the program's commands share: one "velkey: " line per message on standard error, an
// error that escapes a command reported instead of ending the program, and the pictures their
// arguments name.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostapp/input_files.h"

// Writes "velkey: line" to standard error.
void say(const std::string& line);

// Runs command and returns its exit code; an error it throws is said and gives failure.
int runReportingErrors(const std::function<int()>& command, int failure);

// The pictures of a command's arguments: the files and, in step, the folder of each result.
struct CommandPictures {
    std::vector<std::filesystem::path> files;
    std::vector<std::optional<std::filesystem::path>> outFolders;
};

// Collects the pictures of sources, saying each note. Says why and gives nothing when a source
// cannot be read or there is no picture ("no pictures to <verb>").
std::optional<CommandPictures> collectPictures(const InputSources& sources, std::string_view verb);
