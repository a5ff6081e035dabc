// Arbitrary bytes as a picture list text ("Backdrop files", "Overlay files"). Splitting must
// never fault, keep every path within the text's length, and be exact: the paths written back
// quoted (a backslash before each quote and backslash) split into the same paths again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/pictures/picture_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = splitPictureList(text);
    std::size_t total = 0;
    for (const std::string& path : paths)
        total += path.size();
    if (total > size || paths.size() > size) __builtin_trap();

    std::string written;
    for (const std::string& path : paths) {
        written += '"';
        for (const char c : path) {
            if (c == '"' || c == '\\') written += '\\';
            written += c;
        }
        written += "\" ";
    }
    if (splitPictureList(written) != paths) __builtin_trap();
    return 0;
}
