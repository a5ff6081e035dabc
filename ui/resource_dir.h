#pragma once
// Where the program's resources (icons) are: the folder VELKEY_RESOURCES names when set, else
// the first "resources" folder holding icons/ beside the executable or up to three folders
// above it (an installed program keeps it beside the binary; the build tree at its top).

#include <filesystem>

// An empty path when no such folder exists.
std::filesystem::path resourceDir();
