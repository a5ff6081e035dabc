/*
 * Makes a folder with a unique name under GLib's temporary directory when constructed and deletes
 * it, with its contents, when destroyed.
 */
#include "private_folder.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

PrivateFolder::PrivateFolder() {
    std::string pattern = std::string(g_get_tmp_dir()) + "/velkey-gimp-XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a private folder in " + std::string(g_get_tmp_dir()) +
                                 ": " + std::strerror(errno));
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws; a folder that cannot be removed is left
    // behind.
    std::filesystem::remove_all(path_, ignored);
}
