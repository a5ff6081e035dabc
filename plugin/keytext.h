#pragma once
// Key text: a key record's persistent fields as a version 6 layer of the key file format,
// written to and read from a string. It differs from the key file in three ways: the header
// names version 6 (no shape sections, no "ENDLAYER" line), lines 5 and 6 carry the record's two
// names as whole lines, and the reader never fails. Numbers are written and read in the C
// locale's notation ("%f": six decimals) whatever the process locale.

#include <string>
#include <string_view>

#include "engine/types.h"

// The record's text: 92 lines, each ending with a line feed. A name is written up to its
// first line feed, NUL or 255th character, whichever comes first.
std::string writeKeyText(const fixcoef& key);

// Reads a text into the record in place and never fails; fields the text does not carry keep
// their values. Lines are taken at most 255 characters at a time, the line feed not counted
// (the rest of a longer line is the next line, so a 255-character name still fits); after the
// end of the text every line is empty. A first line beginning with "# 5" or "# 6" selects the
// versioned layer (model radii only with "# 6"), anything else the headerless integer form.
// In the versioned layer, float lines read into one carried triple that starts at zeros:
// reading a line stops at its first number that fails, the rest of the triple keeping the line
// before's values, and the fields are then assigned from the whole triple. Integer and
// model-radius lines set only the fields they parse. A name takes its whole line.
// A number that is not finite or exceeds 5e33 in magnitude fails, so every field stays finite.
void readKeyText(std::string_view text, fixcoef& key);
