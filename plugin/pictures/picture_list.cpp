#include "plugin/pictures/picture_list.h"

namespace {

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

} // namespace

std::vector<std::string> splitPictureList(std::string_view text) {
    std::vector<std::string> paths;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && isSpace(text[i]))
            ++i;
        if (i == n) break;

        char quote = 0;
        if (text[i] == '"' || text[i] == '\'') quote = text[i++];
        std::string path;
        for (; i < n; ++i) {
            char ch = text[i];
            if (quote ? ch == quote : isSpace(ch)) {
                if (quote) ++i;
                break;
            }
            if (ch == '\\' && i + 1 < n) ch = text[++i];
            path += ch;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}
