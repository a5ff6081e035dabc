#pragma once
// Where the program's resources (icons) are: the folder VELKEY_RESOURCES names when set, else
// the one found from the executable. An installed program keeps them in ../share/velkey beside
// its bin/ folder; the build tree has a "resources" folder at its top, up to three folders above
// the programs and tests it builds.

#include <filesystem>

// An empty path when no such folder exists.
std::filesystem::path resourceDir();

// The resources folder of the program at the given path, installed or in the build tree: the
// first of those places that holds icons/; an empty path when none does.
std::filesystem::path resourceDirOf(const std::filesystem::path& program);
