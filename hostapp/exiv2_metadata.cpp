#include "hostapp/exiv2_metadata.h"

#include "framework/system/exceptions.h"

#include <exiv2/exiv2.hpp>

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

} // namespace

void copyMetadata(const std::filesystem::path& from, const std::filesystem::path& to) {
    initialiseExiv2();
    try {
        const int type = Exiv2::ImageFactory::getType(to.string());
        if (type == Exiv2::ImageType::none) return;
        auto source = Exiv2::ImageFactory::open(from.string());
        source->readMetadata();
        auto target = Exiv2::ImageFactory::open(to.string());
        target->readMetadata();
        if (writes(type, Exiv2::mdExif)) target->setExifData(source->exifData());
        if (writes(type, Exiv2::mdXmp)) target->setXmpData(source->xmpData());
        if (writes(type, Exiv2::mdIptc)) target->setIptcData(source->iptcData());
        if (writes(type, Exiv2::mdComment)) target->setComment(source->comment());
        // Exiv2 writes a PNG's iCCP chunk with an empty name, which libpng rejects; the pixel
        // writer has embedded the profile there already.
        if (type != Exiv2::ImageType::png && writes(type, Exiv2::mdIccProfile) &&
            source->iccProfileDefined())
            target->setIccProfile(*source->iccProfile());
        target->writeMetadata();
    } catch (const Exiv2::AnyError& e) {
        throw Nw::Exception(from.string(), std::string("cannot copy the metadata: ") + e.what());
    }
}
