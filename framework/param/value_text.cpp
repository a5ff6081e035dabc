// Checked reading of parameter values from text.

#include "framework/param/value_text.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "framework/param/preset.h"
#include "framework/system/exceptions.h"

namespace Nw::Host::Param {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

// Strips kSpace from both ends; a text of white space only gives an empty view, so the end search
// below never returns npos.
std::string_view trim(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
}

// Created once and kept for the program's life, so strtod_l reads a '.' decimal point whatever the
// global locale says.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (!c) throw std::bad_alloc();
    return c;
}

// The numbers of text, separated by white space or commas; nothing when any is not a finite
// number.
std::optional<std::vector<double>> numbers(std::string_view text) {
    std::vector<double> out;
    std::string s(text);
    // Commas become spaces, so "0.5,0.25, 1" reads as 0.5, 0.25 and 1; an empty text gives an
    // empty list rather than nothing.
    std::replace(s.begin(), s.end(), ',', ' ');
    const char* p = s.c_str();
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0') return out;
        char* end = nullptr;
        const double v = strtod_l(p, &end, cLocale());
        // Each number must end at the end or at a space or tab: "1x" fails on the x, and "inf",
        // "nan" or an overflowing 1e999 fail the finite check.
        if (end == p || !std::isfinite(v) || (*end != '\0' && *end != ' ' && *end != '\t'))
            return std::nullopt;
        out.push_back(v);
        p = end;
    }
}

// The text in double quotes, for messages.
std::string inQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out.append(text);
    out += '"';
    return out;
}

// Fixed six decimals with trailing zeros cut: 0.5 gives "0.500000" then "0.5", 3 gives "3." then
// "3", and 0.0000001 gives "0".
std::string shown(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

[[noreturn]] void refuse(const Param& p, const std::string& why) {
    throw Nw::Exception(p.name, why);
}

double oneNumber(const Param& p, std::string_view text, const char* kind) {
    const std::optional<std::vector<double>> v = numbers(text);
    // An empty text (no numbers) and "1 2" (two numbers) are refused alike.
    if (!v || v->size() != 1) refuse(p, inQuotes(text) + " is not " + kind);
    return v->front();
}

void checkRange(const Param& p, double v) {
    const double lo = p.minValue.real(), hi = p.maxValue.real();
    if (v < lo || v > hi)
        refuse(p, shown(v) + " is outside its range " + shown(lo) + " to " + shown(hi));
}

std::int32_t integer(const Param& p, std::string_view text) {
    const double v = oneNumber(p, text, "a whole number");
    // Parsed as a double, so "1e3" is accepted as 1000, while "2.5" and "3000000000" are refused.
    if (v != std::trunc(v) || v < INT32_MIN || v > INT32_MAX)
        refuse(p, inQuotes(text) + " is not a whole number");
    return std::int32_t(v);
}

std::int32_t choice(const Param& p, std::string_view text) {
    // Labels are matched first and exactly, so a label that looks like a number wins over the
    // index with the same digits.
    for (std::size_t i = 0; i < p.itemNames.size(); ++i)
        if (p.itemNames[i] == text) return std::int32_t(i);
    // Only text made of signs and digits is tried as an index, range-checked like an Int; with
    // items "Low" and "High", "x" is refused as not one of "Low", "High" (or 0 to 1).
    if (!text.empty() && text.find_first_not_of("+-0123456789") == std::string_view::npos) {
        const std::int32_t v = integer(p, text);
        checkRange(p, v);
        return v;
    }
    std::string items;
    for (const std::string& name : p.itemNames)
        items.append(items.empty() ? "" : ", ").append(inQuotes(name));
    refuse(p, inQuotes(text) + " is not one of " + items + " (or 0 to " +
                  std::to_string(p.itemNames.empty() ? 0 : p.itemNames.size() - 1) + ")");
}

std::string quotedText(const Param& p, std::string_view v) {
    if (v.empty() || v.front() != '"') refuse(p, "a text must be written in double quotes");
    std::string text;
    for (std::size_t i = 1; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') {
            // Only white space may follow the closing quote.
            if (!trim(v.substr(i + 1)).empty()) refuse(p, "text after the closing quote");
            return text;
        }
        if (c == '\\') {
            // A backslash as the last character ends the loop and leads to the no-closing-quote
            // refusal; "\n" becomes a line feed, and any other escaped character stands for
            // itself.
            if (++i == v.size()) break;
            c = v[i] == 'n' ? '\n' : v[i];
        }
        text += c;
    }
    refuse(p, "the text has no closing quote");
}

} // namespace

// The raw text is trimmed once for every type; each case returns a Value or throws through refuse,
// which never returns, so no case falls into the next.
Param::Value parseValueText(const Param& p, std::string_view raw, bool bareText) {
    const std::string_view text = trim(raw);
    switch (p.type) {
    case Param::Type_Int: {
        const std::int32_t v = integer(p, text);
        checkRange(p, v);
        return Param::Value::ofInt(v);
    }
    case Param::Type_Index:
        return Param::Value::ofInt(integer(p, text));
    case Param::Type_Choice:
        return Param::Value::ofInt(choice(p, text));
    case Param::Type_Float: {
        const double v = oneNumber(p, text, "a number");
        checkRange(p, v);
        return Param::Value::ofFloat(v);
    }
    case Param::Type_Bool:
        if (text == "true") return Param::Value::ofBool(true);
        if (text == "false") return Param::Value::ofBool(false);
        refuse(p, inQuotes(text) + " is neither true nor false");
    case Param::Type_Text:
    case Param::Type_String:
        // With bareText, a text not beginning with a double quote is taken as it is after
        // trimming; one that does begin with a quote is still read as a quoted text.
        if (bareText && (text.empty() || text.front() != '"'))
            return Param::Value::ofText(std::string(text));
        return Param::Value::ofText(quotedText(p, text));
    case Param::Type_Color: {
        const std::optional<std::vector<double>> v = numbers(text);
        if (!v || v->size() != 3) refuse(p, inQuotes(text) + " is not three numbers");
        // Each component must lie in 0 to 1 inclusive; a Point has no range check.
        for (const double c : *v)
            if (c < 0 || c > 1) refuse(p, shown(c) + " is outside 0 to 1");
        return Param::Value::ofColor({(*v)[0], (*v)[1], (*v)[2]});
    }
    case Param::Type_Point: {
        const std::optional<std::vector<double>> v = numbers(text);
        if (!v || v->size() != 2) refuse(p, inQuotes(text) + " is not two numbers");
        return Param::Value::ofPoint({(*v)[0], (*v)[1]});
    }
    default:
        refuse(p, "cannot be set");
    }
}

// Reads lines as readPreset does, with the same line bound and end-trimmed names, but refuses what
// readPreset would skip: an over-long line, a line without a colon, an unknown name or a value
// parseValueText rejects.
void checkPresetFile(const Parameters& set, const std::filesystem::path& path) {
    const std::string file = path.string();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw Nw::SysException(file, EISDIR);
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != 0) throw Nw::SysException(file);
        throw Nw::Exception(file, "cannot be opened");
    }
    constexpr std::size_t kLineMax = kPresetKeyMax + 1 + kPresetValueMax;
    std::streambuf* const buf = in.rdbuf();
    std::string line;
    for (std::size_t number = 1;; ++number) {
        // One line, at most kLineMax characters of it kept.
        line.clear();
        bool longer = false;
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        // Characters past kLineMax are consumed but dropped, which keeps memory bounded, and they
        // mark the line as too long.
        for (; c != std::char_traits<char>::eof() && c != '\n'; c = buf->sbumpc()) {
            if (line.size() < kLineMax)
                line += char(c);
            else
                longer = true;
        }
        const std::string where = file + ", line " + std::to_string(number);
        // The two header lines are read but not checked, even when empty; later lines of white
        // space only are skipped.
        if (number <= 2) continue; // "Plugin Name: ...", "Version Number: ..."
        if (trim(line).empty()) continue;
        if (longer) throw Nw::Exception(where, "the line is too long");
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) throw Nw::Exception(where, "not a \"name: value\" line");
        std::string_view name = std::string_view(line).substr(0, colon);
        // A name of white space only gives npos, and npos + 1 wraps to 0, leaving an empty name.
        name = name.substr(0, name.find_last_not_of(kSpace) + 1); // as the reader: end trimmed
        const Param* found = nullptr;
        for (Index i = 0; i < set.size() && !found; ++i)
            if (set.param(i).name == name) found = &set.param(i);
        if (!found) throw Nw::Exception(where, inQuotes(name) + " is not a parameter");
        try {
            // The parsed value is discarded because only the check matters; bareText stays false,
            // so texts must be quoted the way presets write them.
            parseValueText(*found, std::string_view(line).substr(colon + 1));
        } catch (const Nw::Exception& e) {
            throw Nw::Exception(where, e.message);
        }
    }
    if (in.bad()) throw Nw::SysException(file, EIO);
}

} // namespace Nw::Host::Param
