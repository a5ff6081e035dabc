#pragma once
// Preset files: plain text, each line ended by a line feed.
//
//   Plugin Name: <plug-in name>
//   Version Number: <version>
//   <name>: <value>          one line per parameter without Flag_NotInPresets, in table order
//
// Values by type: Int, Index and Choice the integer in decimal (a choice its item index);
// Float the number with six significant digits; Bool "true" or "false"; Text and String in
// double quotes with a backslash before each '"' and '\', and each line feed written as a
// backslash and 'n' so that a value never spans lines; Color and Point their numbers, each
// followed by one space. Other types have no line.
//
// Reading skips the two header lines unchecked, resets the set to its defaults, then takes
// every "key: value" line whose key (trailing white space removed) equals a parameter's name;
// the value loses its leading and trailing white space. Numbers are parsed like atoi/atof in
// the C locale (what does not parse is 0; integers saturate at 32 bits) and are not clamped;
// Bool is true exactly for "true"; a text is read up to its closing quote or the end of the
// line, a backslash making the next character literal ("\n" being a line feed), and a value
// without an opening quote gives the empty text; Color and Point take up to three and two
// numbers, stopping at the first thing that is not a number and leaving the later slots as
// they were. A line without a colon, or whose key is longer than kPresetKeyMax, is ignored;
// what follows the colon is cut at kPresetValueMax characters. The change hooks are not
// called per parameter: the caller refreshes.

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

#include "framework/param/parameters.h"

namespace Nw::Host::Param {

inline constexpr std::size_t kPresetKeyMax = 255;
inline constexpr std::size_t kPresetValueMax = std::size_t(1) << 20; // after the colon

// The file's text. Throws Nw::Exception naming the parameter whose value is too long to be
// read back.
std::string formatPreset(const Parameters& set, std::string_view pluginName,
                         std::string_view version);

// Refuses, with Nw::Exception naming the file, a preset path that holds anything but a preset:
// a preset is written only to a new name or over a regular file whose first line begins
// "Plugin Name:", never over another file, a link, a folder or a device.
void checkPresetTarget(const std::filesystem::path& path);

// Reads a preset from in into set, as described above; reads at most one line at a time.
void readPreset(Parameters& set, std::istream& in);

} // namespace Nw::Host::Param
