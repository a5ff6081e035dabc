#pragma once
// The pictures a `velkey key` run works on and where each result goes: the files named, the
// pictures in the folders named (with recursion the whole tree, its results mirroring the tree
// under the output folder), and the lines of a list file or of standard input.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

struct InputPicture {
    std::filesystem::path file;
    std::optional<std::filesystem::path> outDir; // empty: beside the file, or the run's --out
};

struct InputSources {
    std::vector<std::filesystem::path> args;       // files and folders, in order
    std::optional<std::filesystem::path> listFile; // one path a line; "-" standard input
    std::optional<std::filesystem::path> outDir;   // --out
    bool recursive = false;
};

// Collects the pictures, args first, then the list's lines (empty lines skipped). In a folder,
// files whose type is not a picture (isPicture) are reported through note and skipped, as are
// hidden files; its pictures come in name order. Files named as velkey's own results are
// skipped with a note wherever they come from. Throws Nw::Exception naming a list file or a
// folder that cannot be read.
std::vector<InputPicture>
collectInputs(const InputSources& sources,
              const std::function<bool(const std::filesystem::path&)>& isPicture,
              const std::function<void(std::string_view)>& note);
