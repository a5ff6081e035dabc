#pragma once
// A list of strings kept in one text parameter, written as on a command line.
//
// Written: each string in double quotes, a backslash before each `"`, `'` and `\`, one space
// between strings. Read: white space separates strings; a string may be enclosed in double or
// single quotes, which keep white space, and the same quote ends it; a backslash makes the next
// character literal, inside quotes or not (a backslash at the very end is kept as written); an
// unterminated quote runs to the end. Reading what was written gives the same strings.

#include <string>
#include <string_view>
#include <vector>

namespace Nw::Host::Param {

std::string joinStringList(const std::vector<std::string>& strings);
std::vector<std::string> splitStringList(std::string_view text);

} // namespace Nw::Host::Param
