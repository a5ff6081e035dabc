/*
 * Finds the resources folder by testing candidate folders for an icons/ subfolder, with filesystem
 * errors counted as absent: an environment override first, else the executable's path read through
 * /proc/self/exe.
 */
#include "ui/resource_dir.h"

#include <cstdlib>
#include <system_error>

namespace {

bool holdsIcons(const std::filesystem::path& dir) {
    std::error_code error;
    return std::filesystem::is_directory(dir / "icons", error);
}

} // namespace

std::filesystem::path resourceDir() {
    // A set, non-empty variable decides alone: without icons/ there the result is empty, with no
    // fallback to the executable.
    if (const char* named = std::getenv("VELKEY_RESOURCES"); named && *named)
        return holdsIcons(named) ? std::filesystem::path(named) : std::filesystem::path();
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : resourceDirOf(self);
}

std::filesystem::path resourceDirOf(const std::filesystem::path& program) {
    std::filesystem::path dir = program.parent_path();
    // VELKEY_INSTALLED_RESOURCES: the install rules' data folder, relative to their bin/ folder.
    const std::filesystem::path installed = (dir / VELKEY_INSTALLED_RESOURCES).lexically_normal();
    if (holdsIcons(installed)) return installed;
    // Tries dir and at most three parents, stopping early once dir is a root or empty.
    for (int up = 0; up <= 3 && dir.has_relative_path(); ++up, dir = dir.parent_path())
        if (holdsIcons(dir / "resources")) return dir / "resources";
    return {};
}
