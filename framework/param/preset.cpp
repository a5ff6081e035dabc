// The preset text format: writing and bounded reading.

#include "framework/param/preset.h"

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <new>
#include <optional>
#include <sstream>
#include <system_error>

#include "framework/system/exceptions.h"

namespace Nw::Host::Param {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";
// How every preset begins.
constexpr std::string_view kPresetHeader = "Plugin Name: ";

// --- Writing --------------------------------------------------------------------------------

void appendReals(std::string& out, const double* v, int count) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    for (int k = 0; k < count; ++k)
        s << v[k] << ' ';
    out += s.str();
}

// A colour's components are written with the shortest text that reads back to the same double:
// the six digits of appendReals lose a 16-bit level of about half of all colours per save.
void appendExactReals(std::string& out, const double* v, int count) {
    char text[32];
    for (int k = 0; k < count; ++k) {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, v[k]);
        out.append(text, r.ptr);
        out += ' ';
    }
}

// Quotes a text; a line feed becomes "\n" so the value stays on its line.
std::string quote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<std::string> formatValue(const Param& p) {
    const Param::Value& v = p.value;
    std::string out;
    switch (p.type) {
    case Param::Type_Int:
    case Param::Type_Index:
    case Param::Type_Choice:
        return std::to_string(v.integer());
    case Param::Type_Float:
        appendReals(out, v.slots.data(), 1);
        out.pop_back(); // no trailing space
        return out;
    case Param::Type_Bool:
        return v.boolean() ? "true" : "false";
    case Param::Type_Text:
    case Param::Type_String:
        return quote(v.text);
    case Param::Type_Color:
        appendExactReals(out, v.slots.data(), 3);
        return out;
    case Param::Type_Point:
        appendReals(out, v.slots.data(), 2);
        return out;
    default:
        return std::nullopt;
    }
}

// --- Reading --------------------------------------------------------------------------------

// Reads one line without its line feed, keeping at most max characters and skipping the
// rest. False at the end of the input.
bool readLine(std::streambuf* in, std::string& line, std::size_t max) {
    using Traits = std::streambuf::traits_type;
    line.clear();
    if (!in) return false;
    Traits::int_type c = in->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) return false;
    while (!Traits::eq_int_type(c, Traits::eof()) && c != '\n') {
        if (line.size() < max) line += Traits::to_char_type(c);
        c = in->sbumpc();
    }
    return true;
}

std::string_view trimEnd(std::string_view s) {
    const std::size_t end = s.find_last_not_of(kSpace);
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view trim(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(kSpace);
    return begin == std::string_view::npos ? std::string_view() : trimEnd(s.substr(begin));
}

// Numbers read the same whatever locale the program runs in.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (!c) throw std::bad_alloc();
    return c;
}

// atoi without its undefined overflow: saturates at the 32-bit range.
std::int32_t parseInt(const char* s) {
    const long v = strtol_l(s, nullptr, 10, cLocale());
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return std::int32_t(v);
}

// Up to count numbers into slots, stopping at the first thing that is not a number.
void parseReals(const char* s, double* slots, int count) {
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        const double v = strtod_l(s, &end, cLocale());
        if (end == s) return;
        slots[k] = v;
        s = end;
    }
}

// The text between the opening quote and the next unescaped quote (or the end).
std::string parseText(std::string_view v) {
    std::string text;
    if (v.empty() || v[0] != '"') return text;
    for (std::size_t i = 1; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') break;
        if (c == '\\') {
            if (++i == v.size()) break;
            c = v[i] == 'n' ? '\n' : v[i];
        }
        text += c;
    }
    return text;
}

// value is NUL-terminated (the C parsers stop at its end).
void assign(Param& p, const std::string& value) {
    Param::Value& v = p.value;
    switch (p.type) {
    case Param::Type_Int:
    case Param::Type_Choice:
    case Param::Type_Index:
        v.slots[0] = parseInt(value.c_str());
        break;
    case Param::Type_Float:
        v.slots[0] = 0;
        parseReals(value.c_str(), v.slots.data(), 1);
        break;
    case Param::Type_Bool:
        v.slots[0] = value == "true" ? 1 : 0;
        break;
    case Param::Type_Text:
    case Param::Type_String:
        v.text = parseText(value);
        break;
    case Param::Type_Color:
        parseReals(value.c_str(), v.slots.data(), 3);
        break;
    case Param::Type_Point:
        parseReals(value.c_str(), v.slots.data(), 2);
        break;
    default:
        break;
    }
}

// errno after a failed call, never 0.
int lastError() {
    return errno != 0 ? errno : EIO;
}

// Renames temp to file: over it when replacing (a preset checked before), else only while the
// name is still free. 0, or the error number.
int moveIntoPlace(const std::string& temp, const std::string& file, bool replacing) {
    if (replacing) return std::rename(temp.c_str(), file.c_str()) == 0 ? 0 : lastError();
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    if (::link(temp.c_str(), file.c_str()) != 0) return lastError();
    ::unlink(temp.c_str());
    return 0;
}

} // namespace

std::string formatPreset(const Parameters& set, std::string_view pluginName,
                         std::string_view version) {
    std::string out;
    out.append(kPresetHeader).append(pluginName).append("\n");
    out.append("Version Number: ").append(version).append("\n");
    for (Index i = 0; i < set.size(); ++i) {
        const Param& p = set.param(i);
        if (p.has(Param::Flag_NotInPresets)) continue;
        const std::optional<std::string> value = formatValue(p);
        if (!value) continue;
        if (value->size() + 1 > kPresetValueMax) // with the space after the colon
            throw Nw::Exception("preset value \"" + p.name + "\"",
                                "longer than " + std::to_string(kPresetValueMax - 1) +
                                    " characters");
        out.append(p.name).append(": ").append(*value).append("\n");
    }
    return out;
}

void readPreset(Parameters& set, std::istream& in) {
    std::streambuf* const buf = in.rdbuf();
    std::string line;
    readLine(buf, line, 0); // "Plugin Name: ..."
    readLine(buf, line, 0); // "Version Number: ..."
    set.resetToDefaults();

    std::string value;
    while (readLine(buf, line, kPresetKeyMax + 1 + kPresetValueMax)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon > kPresetKeyMax) continue;
        const std::string_view key = trimEnd(std::string_view(line).substr(0, colon));
        value = trim(std::string_view(line).substr(colon + 1, kPresetValueMax));
        for (Index i = 0; i < set.size(); ++i) {
            Param& p = set.param(i);
            if (p.name == key) assign(p, value);
        }
    }
}

void Parameters::loadPreset(const std::filesystem::path& path) {
    const std::string file = path.string();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw Nw::SysException(file, EISDIR);
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != 0) throw Nw::SysException(file);
        throw Nw::Exception(file, "cannot be opened");
    }
    readPreset(*this, in);
}

void checkPresetTarget(const std::filesystem::path& path) {
    const std::string file = path.string();
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw Nw::SysException(file);
    }
    if (!S_ISREG(st.st_mode))
        throw Nw::Exception(file, "not a regular file; a preset is only saved to a new file or "
                                  "over a preset");
    // Non-blocking and bounded: only the first line matters.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) throw Nw::SysException(file);
    char head[kPresetHeader.size()];
    ssize_t got = 0;
    while (got < ssize_t(sizeof head)) {
        const ssize_t n = ::read(fd, head + got, sizeof head - std::size_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    if (std::string_view(head, std::size_t(got)) != kPresetHeader)
        throw Nw::Exception(file, "not a preset file; it is left as it is");
}

void Parameters::savePreset(const std::filesystem::path& path, std::string_view pluginName,
                            std::string_view version) const {
    const std::string text = formatPreset(*this, pluginName, version);
    const std::string file = path.string();
    checkPresetTarget(path);
    const bool replacing = ::access(file.c_str(), F_OK) == 0;
    // Written beside the target and renamed over it, so a failed write leaves the old file.
    const std::string temp = file + "." + std::to_string(::getpid()) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wbx");
    if (!f) throw Nw::SysException(file);
    errno = 0;
    int error = std::fwrite(text.data(), 1, text.size(), f) == text.size() ? 0 : lastError();
    if (std::fclose(f) != 0 && error == 0) error = lastError();
    if (error == 0) error = moveIntoPlace(temp, file, replacing);
    if (error != 0) {
        std::remove(temp.c_str());
        throw Nw::SysException(file, error);
    }
}

} // namespace Nw::Host::Param
