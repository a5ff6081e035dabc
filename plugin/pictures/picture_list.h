#pragma once
// Picture list text ("Backdrop files", "Overlay files"): paths as the parameter model's string
// lists hold them (framework/param/string_list.h): separated by white space, optionally in
// double or single quotes, a backslash making the next character literal.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> splitPictureList(std::string_view text);
