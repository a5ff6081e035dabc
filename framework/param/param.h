#pragma once
// One parameter: its type, name, four-character id, choice items, the six values (current,
// default, slider travel, hard bounds), behaviour flags and unit step.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Nw::Host::Param {

// A parameter's position in its table; stable for the life of the table.
using Index = std::uint64_t;

// Four ASCII letters packed most significant first: fourCC("pKey") == 0x704B6579.
consteval std::uint32_t fourCC(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

struct Color {
    double red = 0, green = 0, blue = 0; // each 0..1
    bool operator==(const Color&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

class Param {
  public:
    // Type numbers 9, 10, 12 and 13 are reserved: a parameter may carry them, nothing acts on
    // them.
    enum Type : std::int32_t {
        Type_None = 0,
        Type_Int = 1,    // slot 1, 32-bit integer
        Type_Float = 2,  // slot 1
        Type_Bool = 3,   // slot 1, 0 or 1
        Type_Text = 4,   // the text
        Type_Choice = 5, // slot 1, item index
        Type_String = 6, // the text, handled exactly like Type_Text
        Type_Color = 7,  // slots 1-3: red, green, blue
        Type_Point = 8,  // slots 1-2: x, y
        Type_Index = 11, // slot 1, 32-bit integer: a list selection, never range-checked
    };

    enum Flag : std::uint32_t {
        Flag_ImagePixels = 0x00000001,        // Type_Point kept in image pixels, never scaled
        Flag_NotInPresets = 0x00000010,       // left out of preset files
        Flag_AffectsAll = 0x00000400,         // a change may need a full rebuild (host's answer)
        Flag_NoUndo = 0x00001000,             // never recorded in the undo history
        Flag_NoRefresh = 0x00002000,          // a control's change does not refresh the preview
        Flag_WindowState = 0x00004000,        // marks the tool windows' state texts
        Flag_CentiStep = 0x01000000,          // step is 0.01 at construction
        Flag_BackgroundColor = 0x04000000,    // marks the effect's background colour
        Flag_StepScaledDefaults = 0x08000000, // Type_Float kept in user defaults times step
    };

    // Three numeric slots and a text; each type uses the part its comment above names.
    struct Value {
        std::array<double, 3> slots{}; // slots[0] is slot 1
        std::string text;

        double real() const { return slots[0]; }
        std::int32_t integer() const; // slot 1 truncated, saturated to 32 bits; NaN gives 0
        bool boolean() const { return slots[0] != 0; }
        Color color() const { return {slots[0], slots[1], slots[2]}; }
        Point point() const { return {slots[0], slots[1]}; }

        static Value ofInt(std::int32_t v) { return {{double(v), 0, 0}, {}}; }
        static Value ofFloat(double v) { return {{v, 0, 0}, {}}; }
        static Value ofBool(bool v) { return {{v ? 1.0 : 0.0, 0, 0}, {}}; }
        static Value ofColor(Color c) { return {{c.red, c.green, c.blue}, {}}; }
        static Value ofPoint(Point p) { return {{p.x, p.y, 0}, {}}; }
        static Value ofText(std::string t) { return {{}, std::move(t)}; }

        bool operator==(const Value&) const = default;
    };

    Type type = Type_Choice;
    std::string name; // key in preset files and user defaults; label in messages
    std::uint32_t id = 0;
    std::uint32_t listId = 0;           // choice list code; 0 for other types
    std::vector<std::uint32_t> itemIds; // one code per choice item
    std::vector<std::string> itemNames; // one label per choice item
    Value value, defaultValue;
    Value sliderMin, sliderMax; // a slider's travel
    Value minValue, maxValue;   // hard bounds for clamping and validation
    std::uint32_t flags = 0;
    double step = 1.0; // stored value x step = the effect's working unit

    // A choice with no name, id, items or flags.
    Param() = default;
    // The six values are left for the caller; step is 0.01 with Flag_CentiStep, else 1.0.
    Param(Type type, std::string name, std::uint32_t id, std::uint32_t listId, std::uint32_t flags);
    // A colour whose six values all hold (red, green, blue).
    Param(std::string name, std::uint32_t id, std::uint32_t flags, double red, double green,
          double blue);
    // A text whose six values all hold text.
    Param(std::string name, std::uint32_t id, std::string text, std::uint32_t flags);

    // Appends a choice item; maxValue and sliderMax become the last item's index.
    Param& addItem(std::string label, std::uint32_t code);

    // Table rows: value = defaultValue = def, sliderMin/sliderMax = min/max.
    static Param integer(std::string name, std::uint32_t id, std::int32_t def, std::int32_t min,
                         std::int32_t max, std::uint32_t flags = 0);
    static Param real(std::string name, std::uint32_t id, double def, double min, double max,
                      std::uint32_t flags = 0);
    static Param boolean(std::string name, std::uint32_t id, bool def, std::uint32_t flags = 0);
    // Items as (label, code) in item order; the range is 0 .. item count - 1.
    static Param choice(std::string name, std::uint32_t id, std::uint32_t listId, std::int32_t def,
                        std::initializer_list<std::pair<const char*, std::uint32_t>> items,
                        std::uint32_t flags = 0);

    bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
};

} // namespace Nw::Host::Param
