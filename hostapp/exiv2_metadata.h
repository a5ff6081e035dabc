#pragma once
// Picture metadata through Exiv2: the one place that knows Exiv2's API.

#include <filesystem>

// Replaces the EXIF, XMP and IPTC data, the comment and (except in a PNG) the ICC profile of
// the picture at to with those of the picture at from, as far as to's file type holds them.
// A file type Exiv2 does not know gets nothing. Throws Nw::Exception when Exiv2 fails.
void copyMetadata(const std::filesystem::path& from, const std::filesystem::path& to);
