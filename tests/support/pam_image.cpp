/*
 * Reads and writes PAM images for tests. readPam checks the file size against the limits and loads
 * every byte. It then parses the header into a name-to-value map with readHeader, checks each
 * numeric field through field and parseCount, and unpacks 1-byte or big-endian 2-byte samples.
 * writePam checks the image, builds the same header form and writes each sample at the width its
 * maxval needs. Every fault goes through fail, so callers get one std::runtime_error type whose
 * text begins with the file name.
 */
#include "support/pam_image.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// The newline ending ENDHDR must lie within the first 4096 bytes; the same number also pads the
// file-size cap in readPam.
constexpr std::size_t kMaxHeaderBytes = 4096;

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
    throw std::runtime_error(file.string() + ": " + what);
}

// A decimal number of at most nine digits, nothing else.
bool parseCount(std::string_view s, long& value) {
    // At most nine digits keeps the value below 10^9, so the long cannot overflow; a sign, a space
    // or any other character makes the count invalid, so "WIDTH  5" (two spaces) yields " 5" and
    // is rejected.
    if (s.empty() || s.size() > 9) return false;
    value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

const char* tupleType(int channels) {
    // Any count other than 4 gives "RGB", so both callers check for 3 or 4 before calling it.
    return channels == 4 ? "RGB_ALPHA" : "RGB";
}

// The header's fields by name; pos ends just past the ENDHDR line.
std::map<std::string, std::string> readHeader(const std::filesystem::path& file,
                                              const std::string& bytes, std::size_t& pos) {
    // The magic must be exactly "P7" and a newline at offset 0; a CRLF line ending or a leading
    // space fails here.
    if (bytes.compare(0, 3, "P7\n") != 0) fail(file, "not a PAM file (no P7 line)");
    std::map<std::string, std::string> fields;
    pos = 3;
    while (true) {
        const std::size_t end = bytes.find('\n', pos);
        // No newline, or one past kMaxHeaderBytes, means the header never ended within bounds.
        if (end == std::string::npos || end >= kMaxHeaderBytes) fail(file, "header has no ENDHDR");
        const std::string_view line(bytes.data() + pos, end - pos);
        pos = end + 1;
        // Empty lines and lines starting with '#' are skipped, so comments may sit anywhere before
        // ENDHDR.
        if (line.empty() || line[0] == '#') continue;
        // The key is everything before the first space and the value everything after it, spaces
        // included.
        const std::size_t blank = line.find(' ');
        const std::string key(line.substr(0, blank));
        if (key == "ENDHDR") return fields;
        if (blank == std::string_view::npos) fail(file, "header line '" + key + "' has no value");
        // A repeated key is an error rather than letting the later value win.
        if (!fields.emplace(key, std::string(line.substr(blank + 1))).second)
            fail(file, "header repeats " + key);
    }
}

long field(const std::filesystem::path& file, const std::map<std::string, std::string>& fields,
           const std::string& key) {
    const auto it = fields.find(key);
    long value = 0;
    // A missing key and a value that parseCount rejects throw the same message.
    if (it == fields.end() || !parseCount(it->second, value)) fail(file, "bad or missing " + key);
    return value;
}

} // namespace

PamImage readPam(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) fail(file, "cannot be read: " + error.message());
    // The largest acceptable file is the header bound plus two bytes for each of the
    // kPamMaxSamples samples.
    if (size > kMaxHeaderBytes + 2 * kPamMaxSamples) fail(file, "file is too large");
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file, "cannot be opened");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A short read is caught by comparing against the size reported beforehand.
    if (bytes.size() != size) fail(file, "cannot be read");

    std::size_t pos = 0;
    const auto fields = readHeader(file, bytes, pos);
    const long width = field(file, fields, "WIDTH"), height = field(file, fields, "HEIGHT");
    const long depth = field(file, fields, "DEPTH"), maxval = field(file, fields, "MAXVAL");
    // The limit is checked as if there were four channels, so width times height may not exceed
    // 2^24 (for example 4096 x 4096) even for RGB.
    if (width < 1 || height < 1 || width > kPamMaxSide || height > kPamMaxSide ||
        std::size_t(width) * std::size_t(height) * 4 > kPamMaxSamples)
        fail(file,
             "size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range");
    if (depth != 3 && depth != 4) fail(file, "DEPTH must be 3 or 4");
    if (maxval != 255 && maxval != 65535) fail(file, "MAXVAL must be 255 or 65535");
    const auto type = fields.find("TUPLTYPE");
    if (type != fields.end() && type->second != tupleType(int(depth)))
        fail(file, "TUPLTYPE " + type->second + " does not match DEPTH");

    PamImage image{int(width), int(height), int(depth), int(maxval), {}};
    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(depth);
    const std::size_t bytesPerSample = maxval == 255 ? 1 : 2;
    // The data must fill the file exactly; the message says whether it is short or has trailing
    // bytes.
    if (bytes.size() - pos != count * bytesPerSample)
        fail(file, bytes.size() - pos < count * bytesPerSample
                       ? "data is truncated"
                       : "data is longer than the header says");
    image.samples.resize(count);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
    for (std::size_t i = 0; i < count; ++i) {
        image.samples[i] =
            bytesPerSample == 1 ? data[i] : std::uint16_t(data[2 * i] << 8 | data[2 * i + 1]);
    }
    return image;
}

void writePam(const std::filesystem::path& file, const PamImage& image) {
    // The sample count must equal width x height x channels, so at() on the image stays in range.
    if (image.width < 1 || image.height < 1 || image.width > kPamMaxSide ||
        image.height > kPamMaxSide || (image.channels != 3 && image.channels != 4) ||
        (image.maxval != 255 && image.maxval != 65535) ||
        image.samples.size() != std::size_t(image.width) * image.height * image.channels)
        fail(file, "not a writable RGB or RGB_ALPHA image");
    std::ostringstream header;
    header << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height << "\nDEPTH "
           << image.channels << "\nMAXVAL " << image.maxval << "\nTUPLTYPE "
           << tupleType(image.channels) << "\nENDHDR\n";
    std::string bytes = header.str();
    for (const std::uint16_t v : image.samples) {
        // A sample above maxval, for example 300 with maxval 255, throws before the file is
        // opened, so nothing is written.
        if (v > image.maxval) fail(file, "sample above MAXVAL");
        // For 16 bits the high byte goes first, matching how readPam reassembles samples.
        if (image.maxval == 65535) bytes += char(v >> 8);
        bytes += char(v & 0xff);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Both a failed write and a failed flush throw, so a partly written file is reported rather
    // than ignored.
    if (!out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush())
        fail(file, "cannot be written");
}
