#pragma once
// A parameter's value read from the text of a preset line, checked: the text must parse in full
// and lie in the parameter's range. Used where a value comes from the user (the command line, a
// preset given to a batch run) and a mistake must be an error rather than a silent 0.
//
// Forms by type, as preset files write them: Int and Index a decimal integer; Float a decimal
// number; Bool "true" or "false"; Choice its item index or its item label; Text and String in
// double quotes with backslash escapes ("\n" a line feed), or, when bareText is set, the text as
// it is; Color three numbers 0..1 (r g b) separated by spaces or commas; Point two numbers.
// Ranges: Int, Float and Choice within the hard bounds (minValue..maxValue); Index unchecked.

#include <filesystem>
#include <string_view>

#include "framework/param/param.h"
#include "framework/param/parameters.h"

namespace Nw::Host::Param {

// Throws Nw::Exception ("<name>: <what is wrong>") when text is not a value of p.
Param::Value parseValueText(const Param& p, std::string_view text, bool bareText = false);

// Checks every "name: value" line of a preset file after its two header lines: the name must be
// a parameter of set and the value must parse as parseValueText reads it. Throws Nw::Exception
// "<file>, line <n>: <name>: <what is wrong>" at the first fault; the set is not changed.
void checkPresetFile(const Parameters& set, const std::filesystem::path& file);

} // namespace Nw::Host::Param
