/*
 * Writes a transform as nine blank-prefixed entries in brackets, and reads it back on top of the
 * identity.
 */
#include "plugin/transform_text.h"

#include <charconv>
#include <iterator>

#include "plugin/text/text_impl.h"

std::string writeTransformText(const Transform& m) {
    std::string out = "[";
    for (double v : m) {
        char buf[32]; // "%.6g" of any double: at most 13 characters
        buf[0] = ' ';
        out.append(buf,
                   std::to_chars(buf + 1, std::end(buf), v, std::chars_format::general, 6).ptr);
    }
    out += " ]";
    return out;
}

Transform readTransformText(std::string_view text) {
    Transform m = kIdentityTransform;
    if (!text.starts_with('[')) return m;
    // Dropping the bracket leaves only numbers; the closing "]" fails a read and ends the loop.
    text_detail::TextNumbers numbers(text.substr(1));
    for (double& v : m)
        if (!numbers.read(v)) break;
    return m;
}
