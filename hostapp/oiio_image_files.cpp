#include "hostapp/oiio_image_files.h"

#include "framework/system/exceptions.h"
#include "hostapp/exif_thumbnail.h"
#include "hostapp/exiv2_metadata.h"
#include "hostapp/new_file.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;
using Nw::Host::ImageBuffer;
using Nw::Host::ImageFileInfo;
using Nw::Host::VRect;
using OIIO::TypeDesc;

namespace {

[[noreturn]] void fail(const fs::path& path, std::string detail) {
    while (!detail.empty() && detail.back() == '\n')
        detail.pop_back();
    throw Nw::Exception(path.string(), detail.empty() ? "unknown error" : detail);
}

// what, then the system's text for errno.
[[noreturn]] void failSys(const fs::path& path, const std::string& what) {
    fail(path, what + ": " + std::generic_category().message(errno));
}

// ---- Reading ----

int bitsOf(TypeDesc type) {
    switch (type.basetype) {
    case TypeDesc::UINT8:
    case TypeDesc::INT8:
        return 8;
    case TypeDesc::UINT16:
    case TypeDesc::INT16:
        return 16;
    default:
        return 32;
    }
}

TypeDesc typeOf(int bits) {
    return bits == 8 ? TypeDesc::UINT8 : bits == 16 ? TypeDesc::UINT16 : TypeDesc::FLOAT;
}

std::unique_ptr<OIIO::ImageInput> openInput(const fs::path& path) {
    // Straight alpha stays as stored instead of being premultiplied by the reader.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path.string(), &config);
    if (!in) fail(path, OIIO::geterror());
    return in;
}

// ---- What a file may claim ----

// The fewest bytes a file of this format can hold w × h pixels in, at one bit per pixel and
// the best its codecs can do: deflate stops near 1032:1, a flat JPEG needs a fraction of a bit
// per 8 × 8 block even arithmetic-coded; other codecs (LZW, run lengths) are given 4096:1.
std::uint64_t fewestBytes(std::string_view format, std::uint64_t w, std::uint64_t h) {
    const std::uint64_t rowBytes = (w + 7) / 8;
    if (format == "jpeg") return w * h / 65536;
    if (format == "png") return h * (1 + rowBytes) / 1032;
    return h * rowBytes / 4096;
}

// Memory the machine can give without swapping, in bytes; 0 when unknown.
std::uint64_t availableMemory() {
    if (std::FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(f);
        if (found) return std::uint64_t(kb) * 1024;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

std::string gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

// Refuses, before anything is allocated for it, a size the file cannot hold, the limit does not
// allow or the memory cannot take (the picture read and the keyed result side by side).
void checkClaim(const fs::path& path, const OIIO::ImageInput& in, double maxMegapixels) {
    const OIIO::ImageSpec& spec = in.spec();
    const std::uint64_t w = std::uint64_t(spec.width), h = std::uint64_t(spec.height);
    const std::string size = std::to_string(w) + " × " + std::to_string(h) + " pixels";
    const double megapixels = double(w) * double(h) / 1e6;
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (!ec && bytes < fewestBytes(in.format_name(), w, h))
        fail(path, "claims " + size + ", more than a file of " + std::to_string(bytes) +
                       " bytes can hold: the file is damaged");
    if (megapixels > maxMegapixels) {
        char text[128];
        std::snprintf(text, sizeof text, "%.0f megapixels, more than the %g allowed", megapixels,
                      maxMegapixels);
        fail(path, "claims " + size + " (" + text + "; see --max-megapixels)");
    }
    const double needed = double(w) * double(h) * 4 * double(bitsOf(spec.format) / 8) * 2;
    if (const std::uint64_t available = availableMemory();
        available > 0 && needed > double(available))
        fail(path, "its " + size + " need " + gigabytes(needed) + " of memory, more than the " +
                       gigabytes(double(available)) + " available");
}

// Where a file's channels land in the RGBA buffer.
struct Layout {
    ImageFileInfo info;
    bool grey = false;     // one colour channel, copied to R, G and B
    int alphaChannel = -1; // the file's channel that becomes A
    bool premultiplied = false;
};

Layout layoutOf(const fs::path& path, const OIIO::ImageSpec& spec) {
    if (spec.deep || spec.depth != 1) fail(path, "deep and volume pictures are not supported");
    if (spec.width < 1 || spec.height < 1 || spec.nchannels < 1)
        fail(path, "the picture has no pixels");
    Layout l;
    l.grey = spec.nchannels < 3;
    const int a = spec.alpha_channel;
    if (l.grey ? a == 1 : a >= 3 && a < spec.nchannels) l.alphaChannel = a;
    // With the hint given at opening, readers mark the data they leave unassociated.
    l.premultiplied = l.alphaChannel >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha") == 0;
    l.info = {spec.width, spec.height, bitsOf(spec.format), l.alphaChannel >= 0};
    return l;
}

// Channels [first, end) of the file into consecutive channels of b from channel `to`.
void readChannels(OIIO::ImageInput& in, const fs::path& path, int first, int end, ImageBuffer& b,
                  int to) {
    auto* data = static_cast<std::byte*>(b.data()) + std::ptrdiff_t{to} * b.bytesPerChannel();
    // Decoders report damaged data as errors while still returning success.
    if (!in.read_image(0, 0, first, end, typeOf(b.bitsPerChannel()), data, b.pixelBytes(),
                       b.rowBytes()) ||
        in.has_error())
        fail(path, in.geterror());
}

template <class T>
constexpr T kOpaque = std::is_floating_point_v<T> ? T(1) : std::numeric_limits<T>::max();

template <class T, class F> void forEachPixel(ImageBuffer& b, F f) {
    const VRect& r = b.bounds();
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        T* p = b.pixel<T>(r.left, y);
        for (std::int32_t x = r.left; x < r.right; ++x, p += 4)
            f(p);
    }
}

template <class T> void unpremultiply(T* p) {
    const T a = p[3];
    if constexpr (std::is_floating_point_v<T>) {
        if (a > 0)
            for (int c = 0; c < 3; ++c)
                p[c] /= a;
    } else if (a != 0) {
        const std::uint32_t one = kOpaque<T>;
        for (int c = 0; c < 3; ++c)
            p[c] = T(std::min<std::uint32_t>(one, (p[c] * one + a / 2u) / a));
    }
}

// Grey and alpha read into R and G are spread to R, G, B and A; a missing alpha is opaque.
template <class T> void finishPixels(ImageBuffer& b, const Layout& l) {
    const bool alpha = l.alphaChannel >= 0;
    if (l.grey)
        forEachPixel<T>(b, [alpha](T* p) {
            p[3] = alpha ? p[1] : kOpaque<T>;
            p[1] = p[2] = p[0];
        });
    else if (!alpha)
        forEachPixel<T>(b, [](T* p) { p[3] = kOpaque<T>; });
    if (l.premultiplied) forEachPixel<T>(b, unpremultiply<T>);
}

void finishPixels(ImageBuffer& b, const Layout& l) {
    switch (b.bitsPerChannel()) {
    case 8:
        return finishPixels<std::uint8_t>(b, l);
    case 16:
        return finishPixels<std::uint16_t>(b, l);
    default:
        return finishPixels<float>(b, l);
    }
}

// ---- Writing ----

// Compressions any picture can be written with; JPEG is never chosen for another type.
bool isLossless(std::string_view compression) {
    return compression == "none" || compression == "lzw" || compression == "zip" ||
           compression == "packbits";
}

// The new file's layout, with what the pixel writer carries over from the file at path.
OIIO::ImageSpec outputSpec(const fs::path& path, const ImageBuffer& image,
                           std::string_view format) {
    const auto source = openInput(path);
    const OIIO::ImageSpec& from = source->spec();
    const bool grey = image.channels() == 1;
    const int channels = grey ? 1 : image.hasAlpha() ? 4 : 3;
    OIIO::ImageSpec spec(static_cast<int>(image.bounds().width()),
                         static_cast<int>(image.bounds().height()), channels,
                         typeOf(image.bitsPerChannel()));
    // The alpha is straight: marked so in a TIFF, and not divided out again by the PNG writer.
    if (image.hasAlpha()) spec.attribute("oiio:UnassociatedAlpha", 1);
    const std::string compression = from.get_string_attribute("compression");
    if (format == "jpeg")
        spec.attribute("Compression", "jpeg:95");
    else if (isLossless(compression))
        spec.attribute("Compression", compression);
    // Exiv2 cannot embed a PNG's profile (see copyMetadata); resolution and chroma
    // subsampling are no metadata to Exiv2. A colour profile does not describe a grey picture.
    for (const char* name : {"XResolution", "YResolution", "ResolutionUnit"})
        if (const OIIO::ParamValue* p = from.find_attribute(name))
            spec.attribute(name, p->type(), p->data());
    if (!grey)
        for (const char* name : {"ICCProfile", "jpeg:subsampling"})
            if (const OIIO::ParamValue* p = from.find_attribute(name))
                spec.attribute(name, p->type(), p->data());
    return spec;
}

// The writer's output: a picture file growing in memory, so that the metadata can be added
// before the file is written once. A write that finds no memory is remembered instead of
// thrown through the codec's C code.
class MemoryFile final : public OIIO::Filesystem::IOProxy {
  public:
    MemoryFile(std::vector<unsigned char>& bytes, std::size_t expected)
        : IOProxy("", Write), bytes_(bytes) {
        bytes_.reserve(expected);
    }
    const char* proxytype() const override { return "velkey-memory"; }
    std::size_t size() const override { return bytes_.size(); }
    std::size_t write(const void* buf, std::size_t size) override {
        const std::size_t done = pwrite(buf, size, m_pos);
        m_pos += std::int64_t(done);
        return done;
    }
    std::size_t pwrite(const void* buf, std::size_t size, std::int64_t offset) override {
        try {
            if (bytes_.size() < std::size_t(offset) + size)
                bytes_.resize(std::size_t(offset) + size);
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
            return 0;
        }
        std::memcpy(bytes_.data() + offset, buf, size);
        return size;
    }
    std::size_t read(void* buf, std::size_t size) override {
        const std::size_t done = pread(buf, size, m_pos);
        m_pos += std::int64_t(done);
        return done;
    }
    std::size_t pread(void* buf, std::size_t size, std::int64_t offset) override {
        if (offset < 0 || std::size_t(offset) >= bytes_.size()) return 0;
        const std::size_t done = std::min(size, bytes_.size() - std::size_t(offset));
        std::memcpy(buf, bytes_.data() + offset, done);
        return done;
    }
    bool outOfMemory() const { return outOfMemory_; }

  private:
    std::vector<unsigned char>& bytes_;
    bool outOfMemory_ = false;
};

// image's pixels as a whole file in format, as spec says, in memory; file names it.
std::vector<unsigned char> encodePixels(const fs::path& target, const fs::path& file,
                                        const std::string& format, OIIO::ImageSpec spec,
                                        const ImageBuffer& image) {
    std::vector<unsigned char> bytes;
    const std::size_t pixels = std::size_t(spec.width) * std::size_t(spec.height);
    MemoryFile proxy(bytes, pixels * spec.pixel_bytes() + 65536);
    void* proxyAddress = &proxy;
    spec.attribute("oiio:ioproxy", TypeDesc::PTR, &proxyAddress);
    const auto out = OIIO::ImageOutput::create(format); // gone before the proxy
    if (!out) fail(target, OIIO::geterror());
    // Judged by the results: the TIFF writer leaves a message about an Exif directory it did
    // not add even when the file is sound (Exiv2 writes that directory next).
    const bool written = out->open(file.string(), spec) &&
                         out->write_image(typeOf(image.bitsPerChannel()), image.data(),
                                          image.pixelBytes(), image.rowBytes()) &&
                         out->close();
    if (proxy.outOfMemory()) throw std::bad_alloc();
    if (!written) fail(target, "cannot write: " + out->geterror());
    return bytes;
}

// The writer for path's type: by its extension, else by what the file holds.
std::unique_ptr<OIIO::ImageOutput> outputFor(const fs::path& path) {
    if (auto out = OIIO::ImageOutput::create(path.string())) return out;
    (void)OIIO::geterror(); // an unusable extension: ask the content
    OIIO::ImageSpec config;
    auto in = OIIO::ImageInput::open(path.string(), &config);
    if (!in) fail(path, "not a picture file type that can be written: " + OIIO::geterror());
    auto out = OIIO::ImageOutput::create(in->format_name());
    if (!out) fail(path, OIIO::geterror());
    return out;
}

// The pictures (subimages) the file holds.
int pageCount(const fs::path& path) {
    const auto in = openInput(path);
    int pages = 1;
    while (pages < 1000 && in->seek_subimage(pages, 0))
        ++pages;
    (void)OIIO::geterror();
    return pages;
}

// Whether file opens as a picture of the given size.
bool opensAs(const fs::path& file, const OIIO::ImageSpec& spec) {
    auto in = OIIO::ImageInput::open(file.string());
    const bool same = in && in->spec().width == spec.width && in->spec().height == spec.height;
    (void)OIIO::geterror();
    return same;
}

} // namespace

ImageFileInfo OiioImageFiles::info(const fs::path& path) {
    const auto in = openInput(path);
    const Layout l = layoutOf(path, in->spec());
    checkClaim(path, *in, maxMegapixels_);
    return l.info;
}

ImageBuffer OiioImageFiles::read(const fs::path& path) {
    const auto in = openInput(path);
    const Layout l = layoutOf(path, in->spec());
    checkClaim(path, *in, maxMegapixels_);
    ImageBuffer b;
    try {
        b.allocate({0, 0, l.info.width, l.info.height}, l.info.bitsPerChannel, 4, l.info.hasAlpha);
    } catch (const std::bad_alloc&) {
        // Most likely a damaged header claiming a huge size: this file fails, not the run.
        throw Nw::Exception(path.string(), "the picture is too large for the memory");
    }
    const int a = l.alphaChannel;
    if (l.grey) {
        readChannels(*in, path, 0, a == 1 ? 2 : 1, b, 0);
    } else if (a == 3) {
        readChannels(*in, path, 0, 4, b, 0);
    } else {
        readChannels(*in, path, 0, 3, b, 0);
        if (a > 3) readChannels(*in, path, a, a + 1, b, 3);
    }
    finishPixels(b, l);
    return b;
}

bool OiioImageFiles::holdsAlpha(const fs::path& path) {
    try {
        return outputFor(path)->supports("alpha") != 0;
    } catch (const Nw::Exception&) {
        return false; // an unknown type holds nothing
    }
}

void OiioImageFiles::write(const fs::path& path, const ImageBuffer& image) {
    if (image.data() == nullptr || (image.channels() != 4 && image.channels() != 1))
        fail(path, "the picture to write is neither an RGBA nor a grey image");
    // Everything that can be refused is refused before a file is made.
    const auto writer = outputFor(path);
    if (!writer->supports("ioproxy"))
        fail(path, "the writer for this file type cannot report write errors");
    if (image.hasAlpha() && !writer->supports("alpha"))
        fail(path, "this file type cannot hold an alpha channel");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failSys(path, "cannot be read");
    const OIIO::ImageSpec spec = outputSpec(path, image, writer->format_name());

    const std::string format = writer->format_name();
    if (const int pages = pageCount(path); pages > 1 && warn_)
        warn_(path.string() + ": holds " + std::to_string(pages) +
              " pages; only the first is keyed and written");
    NewFile temp(path);
    // The pixels and the metadata are put together in memory and the file is written once.
    std::vector<unsigned char> bytes = encodePixels(path, temp.path(), format, spec, image);
    const std::vector<std::string> left =
        copyMetadata(path, bytes, image.channels() == 1 ? Profile::Leave : Profile::Copy,
                     [&image] { return jpegThumbnail(image); });
    for (const std::string& line : left)
        if (warn_) warn_(path.string() + ": " + line);
    temp.write(bytes);
    // A failure of Exiv2's own writing may have spoilt the file: the pixels alone, then.
    if (!left.empty() && !opensAs(temp.path(), spec)) {
        bytes.clear();
        temp.write(encodePixels(path, temp.path(), format, spec, image));
    }
    temp.replaceTarget(st.st_mode);
}

bool OiioImageFiles::isPictureName(const std::filesystem::path& path) {
    // "tiff:tif,tiff;jpeg:jpg,jpe,jpeg;..."
    static const std::vector<std::string> known = [] {
        std::vector<std::string> out;
        const std::string list = OIIO::get_string_attribute("extension_list");
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find(';', at);
            if (end == std::string::npos) end = list.size();
            std::string_view format(list.data() + at, end - at);
            if (const std::size_t colon = format.find(':'); colon != std::string_view::npos)
                format.remove_prefix(colon + 1);
            for (std::size_t e = 0; e <= format.size();) {
                std::size_t comma = format.find(',', e);
                if (comma == std::string_view::npos) comma = format.size();
                if (comma > e) out.emplace_back(format.substr(e, comma - e));
                e = comma + 1;
            }
            at = end + 1;
        }
        return out;
    }();
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return std::find(known.begin(), known.end(), ext) != known.end();
}
