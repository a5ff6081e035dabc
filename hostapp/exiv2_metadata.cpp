#include "hostapp/exiv2_metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>

namespace {

// The XMP toolkit needs one initialisation per process; warnings would go to stderr.
void initialiseExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

bool writes(int type, Exiv2::MetadataId id) {
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(type, id);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

// A TIFF's EXIF data holds its later pages (and their pixels) as further directories: only
// the first page is written.
void dropLaterPages(Exiv2::ExifData& exif) {
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool page = group == "Thumbnail" || group.starts_with("SubImage") ||
                          group.starts_with("SubThumb") ||
                          (group.size() > 5 && group.starts_with("Image") &&
                           std::isdigit(static_cast<unsigned char>(group[5])));
        it = page ? exif.erase(it) : std::next(it);
    }
}

// Replaces the thumbnail, when exif holds one, by the JPEG made by thumbnail, or drops it.
void renewThumbnail(Exiv2::ExifData& exif,
                    const std::function<std::vector<unsigned char>()>& thumbnail) {
    const bool held = std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& d) {
        return d.groupName() == "Thumbnail";
    });
    if (!held) return;
    Exiv2::ExifThumb thumb(exif);
    thumb.erase();
    const std::vector<unsigned char> jpeg = thumbnail ? thumbnail() : std::vector<unsigned char>();
    if (jpeg.empty()) return;
    constexpr std::uint16_t kInches = 2;
    thumb.setJpegThumbnail(jpeg.data(), long(jpeg.size()), Exiv2::URational(72, 1),
                           Exiv2::URational(72, 1), kInches);
}

} // namespace

std::vector<std::string>
copyMetadata(const std::filesystem::path& from, std::vector<unsigned char>& picture,
             Profile profile, const std::function<std::vector<unsigned char>()>& thumbnail) {
    initialiseExiv2();
    const int type = Exiv2::ImageFactory::getType(picture.data(), long(picture.size()));
    if (type == Exiv2::ImageType::none) return {};
    decltype(Exiv2::ImageFactory::open(std::string())) source;
    try {
        source = Exiv2::ImageFactory::open(from.string());
        source->readMetadata();
    } catch (const Exiv2::AnyError& e) {
        return {std::string("its metadata cannot be read (") + e.what() + "); written without it"};
    }

    // Each block as a setter on the target, for the blocks to's type holds.
    using Setter = std::function<void(Exiv2::Image&)>;
    std::vector<std::pair<const char*, Setter>> blocks;
    if (writes(type, Exiv2::mdExif)) {
        if (type == Exiv2::ImageType::tiff)
            dropLaterPages(source->exifData()); // the thumbnail too: a page of its own there
        else
            renewThumbnail(source->exifData(), thumbnail);
        // A TIFF's profile is a tag of its first directory.
        if (profile == Profile::Leave) {
            Exiv2::ExifData& exif = source->exifData();
            const auto icc = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
            if (icc != exif.end()) exif.erase(icc);
        }
        blocks.emplace_back("EXIF", [&](Exiv2::Image& t) { t.setExifData(source->exifData()); });
    }
    if (writes(type, Exiv2::mdXmp))
        blocks.emplace_back("XMP", [&](Exiv2::Image& t) { t.setXmpData(source->xmpData()); });
    if (writes(type, Exiv2::mdIptc))
        blocks.emplace_back("IPTC", [&](Exiv2::Image& t) { t.setIptcData(source->iptcData()); });
    if (writes(type, Exiv2::mdComment))
        blocks.emplace_back("comment", [&](Exiv2::Image& t) { t.setComment(source->comment()); });
    // Exiv2 writes a PNG's iCCP chunk with an empty name, which libpng rejects; the pixel
    // writer has embedded the profile there already.
    if (profile == Profile::Copy && type != Exiv2::ImageType::png &&
        writes(type, Exiv2::mdIccProfile) && source->iccProfileDefined())
        blocks.emplace_back("ICC profile",
                            [&](Exiv2::Image& t) { t.setIccProfile(*source->iccProfile()); });

    // Exiv2 reads the picture in place and writes the new file into memory of its own, so a
    // block that fails leaves the picture as it was.
    const auto write = [&](const std::vector<const Setter*>& setters) {
        auto target = Exiv2::ImageFactory::open(picture.data(), long(picture.size()));
        target->readMetadata();
        for (const Setter* set : setters)
            (*set)(*target);
        target->writeMetadata();
        Exiv2::BasicIo& io = target->io();
        const Exiv2::byte* data = io.mmap();
        if (data != picture.data()) picture.assign(data, data + io.size());
    };
    std::vector<const Setter*> all;
    for (const auto& block : blocks)
        all.push_back(&block.second);
    try {
        write(all);
        return {};
    } catch (const Exiv2::AnyError&) {
    }
    std::vector<std::string> left;
    for (const auto& [name, set] : blocks) {
        try {
            write({&set});
        } catch (const Exiv2::AnyError& e) {
            left.push_back(std::string("its ") + name + " cannot be carried over (" + e.what() +
                           "); written without it");
        }
    }
    return left;
}
