/*
 * Wraps another ImageFiles. When reading a copy fails, the error is rethrown under the original's
 * name, and every occurrence of the copy's path in the detail is changed too; writes and alpha
 * checks pass straight through.
 */
#include "hostapp/original_names.h"

Nw::Host::ImageFileInfo OriginalNames::info(const std::filesystem::path& path) {
    try {
        return files_.info(path);
    } catch (const Nw::Exception& e) {
        rethrow(path, e);
    }
}

Nw::Host::ImageBuffer OriginalNames::read(const std::filesystem::path& path) {
    try {
        return files_.read(path);
    } catch (const Nw::Exception& e) {
        rethrow(path, e);
    }
}

void OriginalNames::rethrow(const std::filesystem::path& path, const Nw::Exception& e) const {
    const std::optional<std::filesystem::path> original = originalOf_(path);
    const std::string copy = path.string();
    const std::string prefix = copy + ": ";
    // Only a "<copy>: detail" message about a path that has an original is rewritten; any other
    // error goes on unchanged.
    if (!original || !e.message.starts_with(prefix)) throw e;
    // The decoder's own words may name the file again.
    std::string detail = e.message.substr(prefix.size());
    // The search resumes past the inserted name, so an original whose name contains the copy's is
    // not replaced again.
    for (std::size_t at = detail.find(copy); at != std::string::npos;
         at = detail.find(copy, at + original->string().size()))
        detail.replace(at, copy.size(), original->string());
    throw Nw::Exception(original->string(), detail);
}
