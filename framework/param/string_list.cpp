/*
 * Turns a list of strings into one text and back: joinStringList quotes and escapes each string,
 * and splitStringList reverses it by scanning white space, quotes and backslashes. Joining an
 * empty list gives an empty text, which splits back to an empty list, while a list holding one
 * empty string gives "" and splits back to that empty string.
 */
#include "framework/param/string_list.h"

namespace Nw::Host::Param {
namespace {

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

} // namespace

std::string joinStringList(const std::vector<std::string>& strings) {
    std::string text;
    for (const std::string& s : strings) {
        if (!text.empty()) text += ' ';
        text += '"';
        for (char ch : s) {
            // For example a"b is written as "a\"b", and splitStringList reads that back as a"b.
            if (ch == '"' || ch == '\'' || ch == '\\') text += '\\';
            text += ch;
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> splitStringList(std::string_view text) {
    std::vector<std::string> strings;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && isSpace(text[i]))
            ++i;
        if (i == n) break;

        char quote = 0;
        if (text[i] == '"' || text[i] == '\'') quote = text[i++];
        std::string s;
        for (; i < n; ++i) {
            char ch = text[i];
            // A closing quote is consumed, while a separating space is left for the skip above, so
            // `"a"b` splits into a and b.
            if (quote ? ch == quote : isSpace(ch)) {
                if (quote) ++i;
                break;
            }
            if (ch == '\\' && i + 1 < n) ch = text[++i];
            s += ch;
        }
        strings.push_back(std::move(s));
    }
    return strings;
}

} // namespace Nw::Host::Param
