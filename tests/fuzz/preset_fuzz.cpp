// Arbitrary bytes as a preset file, read into a table with one parameter of every type. The
// reader must never fault or throw, and what it reads must be stable: written out and read
// again, the set writes the same text.

#include <cstdint>
#include <sstream>
#include <string>

#include "framework/param/model.h"
#include "framework/system/exceptions.h"

namespace {

using namespace Nw::Host::Param;

Parameters makeSet() {
    Parameters set;
    set.add(Param::integer("int", 1, 5, 0, 10));
    set.add(Param::real("float", 2, 0.5, 0, 1));
    set.add(Param::boolean("bool", 3, true));
    set.add(Param("text", 4, "default text", 0));
    set.add(Param::choice("choice", 5, 6, 1, {{"zero", 7}, {"one", 8}, {"two", 9}}));
    set.add(Param(Param::Type_String, "string", 10, 0, 0));
    set.add(Param("color", 11, 0, 0.5, 0.5, 0.5));
    set.add(Param(Param::Type_Point, "point", 12, 0, 0));
    set.add(Param(Param::Type_Index, "index", 13, 0, 0));
    set.add(Param(Param::Type_None, "none", 14, 0, 0));
    set.add(Param("hidden", 15, "window state", Param::Flag_NotInPresets));
    return set;
}

const Parameters g_declared = makeSet();

std::string readAndWrite(const std::string& text) {
    Parameters set = g_declared;
    std::istringstream in(text);
    readPreset(set, in);
    return formatPreset(set, "Fuzz", "1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string once;
    try {
        once = readAndWrite(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Nw::Exception&) {
        return 0; // a text read in full but too long to write back once escaped
    }
    if (readAndWrite(once) != once) __builtin_trap();
    return 0;
}
