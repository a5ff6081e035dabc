#pragma once
// Picture metadata through Exiv2: the one place that knows Exiv2's API.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Whether the ICC profile goes along: a colour profile does not describe a grey picture.
enum class Profile { Copy, Leave };

// Replaces the EXIF, XMP and IPTC data, the comment and (except in a PNG, and when asked) the
// ICC profile of picture, a whole picture file held in memory, with those of the picture at
// from, as far as picture's file type holds them, so that the file is written only once. A
// file type Exiv2 does not know gets nothing. What cannot be carried over is left out: when
// from's metadata cannot be read, picture gets none of it; when writing them all fails, each
// block is tried on its own. Returns one line per block left out, saying why.
//
// The thumbnail in from's EXIF data shows the old picture: it is replaced by the JPEG that
// thumbnail makes (asked for only then), or left out when that is empty.
std::vector<std::string>
copyMetadata(const std::filesystem::path& from, std::vector<unsigned char>& picture,
             Profile profile = Profile::Copy,
             const std::function<std::vector<unsigned char>()>& thumbnail = {});
