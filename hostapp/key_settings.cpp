/*
 * Turns the options of a KeySettings into values in a parameter set. Each named option looks up
 * its parameter by exact name, parses the text as preset lines are parsed, and mostly also turns
 * on the switch that enables that effect. The `--set` assignments come last, in the order given,
 * so they can override anything set before them. The option wrapper rethrows a failure with the
 * option and value as the user typed them. Nothing is rolled back, so a throw leaves the earlier
 * assignments in place.
 */
#include "hostapp/key_settings.h"

#include "framework/param/value_text.h"
#include "framework/system/exceptions.h"

#include <algorithm>
#include <cstdio>

namespace {

using Nw::Host::Param::Index;
using Nw::Host::Param::Param;
using Nw::Host::Param::Parameters;

// A linear search by exact, case-sensitive name. An unknown name throws, naming the parameter as
// it was given.
Index indexOf(const Parameters& set, std::string_view name) {
    for (Index i = 0; i < set.size(); ++i)
        if (set.param(i).name == name) return i;
    throw Nw::Exception(std::string(name), "no such parameter (see docs/parameters.md)");
}

void assign(Parameters& set, std::string_view name, std::string_view text) {
    Param& p = set.param(indexOf(set, name));
    // The parameter itself is passed in, so its own range and choice labels decide whether the
    // text is accepted.
    p.value = Nw::Host::Param::parseValueText(p, text, true);
}

void assignText(Parameters& set, std::string_view name, std::string text) {
    // Text parameters are not parsed; the string is stored as it is.
    set.param(indexOf(set, name)).value = Param::Value::ofText(std::move(text));
}

void turnOn(Parameters& set, std::string_view name) {
    assign(set, name, "true");
}

// "#rrggbb" or "r,g,b" as a preset colour value "r g b" in 0..1, or nothing.
std::optional<std::string> colourValue(const std::string& text) {
    // Example: "#ff8000" matches the hex form with used == 7, giving 255,128,0 and the value "1
    // 0.501960784 0". "10,20,30" matches the triple form. "10,20,30x" fails the used == size
    // check, so it is treated as a file name.
    unsigned r = 0, g = 0, b = 0;
    int used = 0;
    const bool hex = text.size() == 7 &&
                     std::sscanf(text.c_str(), "#%2x%2x%2x%n", &r, &g, &b, &used) == 3 && used == 7;
    const bool triple = !hex && std::sscanf(text.c_str(), "%u,%u,%u%n", &r, &g, &b, &used) == 3 &&
                        used == int(text.size());
    if (!hex && !triple) return std::nullopt;
    // This is checked only after a format has matched, so "300,0,0" throws instead of becoming a
    // picture path. Two hex digits can never exceed 255.
    if (r > 255 || g > 255 || b > 255) throw Nw::Exception("--background " + text, "0 to 255 each");
    char value[64];
    std::snprintf(value, sizeof value, "%.9g %.9g %.9g", r / 255.0, g / 255.0, b / 255.0);
    return value;
}

// Runs one option's assignments; a failure names the option as the user wrote it.
template <class F> void option(const char* name, const std::string& value, F&& apply) {
    // The inner message is kept, but its subject becomes "name value". For example, a bad soften
    // value is reported as "--soften 9999".
    try {
        apply();
    } catch (const Nw::Exception& e) {
        throw Nw::Exception(std::string(name) + " " + value, e.message);
    }
}

} // namespace

// The strokes are not counted here.
bool KeySettings::empty() const {
    return !background && !overlay && !soften && !shrink && !lightWrap && !spill &&
           !adjustLighting && !automaskRadius && assignments.empty();
}

// Example: a"b\c becomes "a\"b\\c", wrapped in quotes.
std::string pictureListOf(const std::string& path) {
    std::string text = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

void applyKeySettings(Parameters& set, const KeySettings& s) {
    if (s.background) {
        const std::string& b = *s.background;
        if (const std::optional<std::string> colour = colourValue(b)) {
            assign(set, "BG color", *colour);
            assign(set, "background mode", "background color");
            // Clearing the backdrop list keeps a preset's backdrop pictures from being used under
            // a colour.
            assignText(set, "Backdrop files", "");
        } else {
            assignText(set, "Backdrop files", pictureListOf(b));
            assign(set, "background mode", "background file");
            turnOn(set, "Scale To Fit");
        }
    }
    if (s.overlay) assignText(set, "Overlay files", pictureListOf(*s.overlay));
    if (s.soften)
        option("--soften", *s.soften, [&] {
            assign(set, "Soften Matte", *s.soften);
            turnOn(set, "enable soften matte");
        });
    if (s.shrink)
        option("--shrink", *s.shrink, [&] {
            assign(set, "Shrink Matte", *s.shrink);
            // Shrink turns on the same switch as soften.
            turnOn(set, "enable soften matte");
        });
    if (s.lightWrap)
        option("--light-wrap", *s.lightWrap, [&] {
            assign(set, "lightwrap radius", *s.lightWrap);
            turnOn(set, "enable LightWrap");
        });
    if (s.spill)
        option("--spill", *s.spill, [&] {
            // First tries the value as given (an index or a full label), then with "spill " in
            // front. If both fail, the first error is rethrown so the message names what the user
            // typed.
            try {
                assign(set, "spill mode", *s.spill);
            } catch (const Nw::Exception& asGiven) {
                try {
                    assign(set, "spill mode", "spill " + *s.spill); // "solid" for "spill solid"
                } catch (const Nw::Exception&) {
                    throw asGiven;
                }
            }
        });
    if (s.adjustLighting)
        option("--adjust-lighting", *s.adjustLighting, [&] {
            // The parameter is turned on before the grid is assigned. If the grid then fails, the
            // switch is already on.
            turnOn(set, "adjust lighting");
            // A bare flag reads "true": the grid stays as it is.
            if (*s.adjustLighting != "true") assign(set, "adjust lighting grid", *s.adjustLighting);
        });
    if (s.automaskRadius)
        option("--automask-radius", *s.automaskRadius, [&] {
            assign(set, "automask radius", *s.automaskRadius);
            turnOn(set, "enable automask");
            assign(set, "automask method", "0"); // the radius is the classic mask's
        });
    for (const std::string& a : s.assignments) {
        // The text is split at the first '=', so the value may itself contain '='.
        const std::size_t equals = a.find('=');
        if (equals == std::string::npos) throw Nw::Exception("--set " + a, "not NAME=VALUE");
        std::string_view name = std::string_view(a).substr(0, equals);
        // A name of only spaces becomes empty, because min caps npos at the size. find_last_not_of
        // then returns npos, and npos + 1 wraps to 0, so the suffix removal is zero. The empty
        // name then fails in indexOf. Example: " BG color =1 0 0" gives the name "BG color" and
        // the value "1 0 0". The value is not trimmed.
        name.remove_prefix(std::min(name.size(), name.find_first_not_of(' ')));
        name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
        option("--set", a, [&] { assign(set, name, std::string_view(a).substr(equals + 1)); });
    }
}
