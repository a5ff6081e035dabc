#pragma once
// Picture list text ("Backdrop files", "Overlay files"): paths separated by white space. A path
// may be enclosed in double or single quotes, which keep white space; the closing quote ends
// the path. A backslash makes the next character literal, inside quotes or not; a backslash at
// the very end of the text is kept as written. An unterminated quote runs to the end.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> splitPictureList(std::string_view text);
