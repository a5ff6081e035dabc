#include "plugin/pictures/loader.h"

#include "plugin/pictures/picture_list.h"
#include "plugin/pictures/premultiplied.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/string.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace {

// The toolkit's base library and image handlers, set up once per process with no display and
// no GUI application. A host that already runs the toolkit is used as it is.
class ToolkitSession {
  public:
    ToolkitSession() : owned_(wxTheApp == nullptr && wxInitialize()) { wxInitAllImageHandlers(); }
    ~ToolkitSession() {
        if (owned_) wxUninitialize();
    }
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;

  private:
    bool owned_;
};

void ensureToolkit() {
    static ToolkitSession session;
}

// List texts are UTF-8; bytes that are not are taken one character each so that every path
// still has a distinct wide form.
std::wstring widePath(const std::string& path) {
    wxString wide = wxString::FromUTF8(path.data(), path.size());
    if (wide.empty() && !path.empty()) wide = wxString(path.data(), wxConvISO8859_1, path.size());
    return wide.ToStdWstring();
}

// The file's bytes, read through the path's own bytes so that no file name conversion applies.
bool readFile(const std::string& path, std::vector<char>& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return false;
    std::ifstream in(path, std::ios::binary);
    bytes.resize(size);
    const auto count = static_cast<std::streamsize>(size);
    return in.read(bytes.data(), count) && in.gcount() == count;
}

// Decodes a file into 8-bit RGBA: colour from the picture, alpha from its alpha channel or 255
// without one. Empty when the file cannot be read or decoded.
Nw::Host::ImageBuffer decodePicture(const std::string& path) {
    Nw::Host::ImageBuffer rgba;
    try {
        std::vector<char> bytes;
        if (!readFile(path, bytes)) return rgba;

        ensureToolkit();
        wxLogNull quiet;
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk()) return rgba;

        const int width = image.GetWidth();
        const int height = image.GetHeight();
        rgba.allocate({0, 0, width, height}, 8, 4, true);
        const unsigned char* rgb = image.GetData();
        const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
        for (int y = 0; y < height; ++y) {
            uint8_t* p = rgba.pixel<uint8_t>(0, y);
            const std::ptrdiff_t row = std::ptrdiff_t{y} * width;
            for (std::ptrdiff_t x = 0; x < width; ++x, p += 4) {
                p[0] = rgb[3 * (row + x)];
                p[1] = rgb[3 * (row + x) + 1];
                p[2] = rgb[3 * (row + x) + 2];
                p[3] = alpha ? alpha[row + x] : 255;
            }
        }
    } catch (const std::bad_alloc&) {
        rgba.reset(); // a picture too large for memory counts as unreadable
    }
    return rgba;
}

bool premultipliedPicture(const Nw::Host::ImageBuffer& rgba) {
    if (rgba.bounds().isEmpty()) return false;
    const auto& b = rgba.bounds();
    return isPremultiplied({static_cast<const uint8_t*>(rgba.data()),
                            {b.left, b.top, b.right, b.bottom},
                            rgba.rowBytes(),
                            4});
}

} // namespace

void loadPictureList(std::vector<PictureEntry>& list, std::string_view text) {
    const std::vector<std::string> paths = splitPictureList(text);
    list.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        PictureEntry& entry = list[i];
        std::wstring path = widePath(paths[i]);
        if (entry.path == path) continue;
        entry.picture.reset();
        entry.path = std::move(path);
        entry.picture = decodePicture(paths[i]);
        entry.premultiplied = premultipliedPicture(entry.picture);
    }
}
