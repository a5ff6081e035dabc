#include "plugin/keytext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <type_traits>

#include "plugin/text/text_impl.h"

namespace {

using text_detail::TextNumbers;

constexpr float kScale16 = 65535.0f; // 16-bit units <-> the text's 0..1 values
constexpr size_t kLineMax = 255;     // characters per line read; a name's room
constexpr float kMaxValue = 5.0e33f; // below FLT_MAX / 65535: scaled values stay finite

// ---- Writing -------------------------------------------------------------------------------

// One line of numbers separated by blanks; floats as "%f".
template <class T> void put_numbers(std::string& out, std::initializer_list<T> values) {
    char buf[256]; // up to four numbers of at most 48 characters and their blanks
    char* p = buf;
    for (T v : values) {
        if (p != buf) *p++ = ' ';
        if constexpr (std::is_floating_point_v<T>)
            p = std::to_chars(p, std::end(buf), v, std::chars_format::fixed, 6).ptr;
        else
            p = std::to_chars(p, std::end(buf), v).ptr;
    }
    out.append(buf, p);
    out += '\n';
}

// A name up to its first line feed or NUL, at most kLineMax characters, so it stays one line.
void put_name(std::string& out, const char (&name)[256]) {
    const char* end = std::find(name, name + kLineMax, '\0');
    out.append(name, std::find(name, end, '\n'));
    out += '\n';
}

// ---- Reading -------------------------------------------------------------------------------

// The text's lines, at most kLineMax characters each: a longer line is split there and its
// rest is the next line. Every line after the end of the text is empty.
class Lines {
  public:
    explicit Lines(std::string_view text) : rest_(text) {}

    std::string_view next() {
        const size_t n = std::min({rest_.find('\n'), kLineMax, rest_.size()});
        const std::string_view line = rest_.substr(0, n);
        rest_.remove_prefix(n);
        if (!rest_.empty() && rest_.front() == '\n') rest_.remove_prefix(1);
        return line;
    }

  private:
    std::string_view rest_;
};

bool read_value(TextNumbers& n, float& v) {
    float x;
    if (!n.read(x) || std::fabs(x) > kMaxValue) return false;
    v = x;
    return true;
}

// Reads the fields in order, stopping at the first number that fails.
void read_floats(std::string_view line, std::initializer_list<float*> fields) {
    TextNumbers n(line);
    for (float* f : fields)
        if (!read_value(n, *f)) return;
}

void read_ints(std::string_view line, std::initializer_list<int32_t*> fields) {
    TextNumbers n(line);
    for (int32_t* f : fields)
        if (!n.read(*f)) return;
}

uint16_t to_u16(float v) {
    return uint16_t(std::clamp(v, 0.0f, 65535.0f));
}

void read_name(std::string_view line, char (&name)[256]) {
    *std::copy(line.begin(), line.end(), name) = '\0'; // line.size() <= kLineMax
}

// Lines 2-92 of the versioned form. Float lines go through one carried triple: what a line
// does not give repeats the line before, and the fields are assigned from the triple.
void read_versioned(Lines& in, fixcoef& key, bool model_radii) {
    float v[3] = {0, 0, 0};
    const auto next_triple = [&] { read_floats(in.next(), {&v[0], &v[1], &v[2]}); };

    next_triple();
    for (int c = 0; c < 3; ++c)
        key.backing[c] = v[c] * kScale16;
    read_ints(in.next(), {&key.flags});
    read_ints(in.next(), {&key.user_int1, &key.user_int2});
    read_name(in.next(), key.name1);
    read_name(in.next(), key.name2);

    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        next_triple();
        key.rad_in[a] = v[0] * kScale16;
        key.rad_mid[a] = v[1] * kScale16;
        key.rad_out[a] = v[2] * kScale16;
    }
    next_triple();
    key.repl_color.r = to_u16(v[0] * kScale16);
    key.repl_color.g = to_u16(v[1] * kScale16);
    key.repl_color.b = to_u16(v[2] * kScale16);
    for (float* cc : {key.fg_ccparam, key.bg_ccparam})
        for (int i = 0; i < 12; i += 3) {
            next_triple();
            std::copy_n(v, 3, cc + i);
        }

    for (int i = 0; i < 12; i += 4) {
        int32_t* g = key.garb_wipe;
        read_ints(in.next(), {&g[i], &g[i + 1], &g[i + 2], &g[i + 3]});
    }

    if (!model_radii) return;
    read_floats(in.next(), {&key.rt_radii[0], &key.rt_radii[1], &key.rt_radii[2]});
    for (float* r : key.rtplus_radii)
        read_floats(in.next(), {&r[0], &r[1], &r[2]});
}

// 8-bit values in 16-bit units: value * 65535 / 255.
float from8(int32_t v) {
    return float(v) * kScale16 / 255.0f;
}

// Reads integers in 8-bit units into 16-bit fields, stopping at the first that fails.
void read_8bit(std::string_view line, std::initializer_list<float*> fields) {
    TextNumbers n(line);
    int32_t v;
    for (float* f : fields) {
        if (!n.read(v)) return;
        *f = from8(v);
    }
}

// The headerless integer form; `first` is line 1, the backing in 8-bit units.
void read_headerless(std::string_view first, Lines& in, fixcoef& key) {
    read_8bit(first, {&key.backing[0], &key.backing[1], &key.backing[2]});
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        read_8bit(in.next(), {&key.rad_in[a], &key.rad_mid[a], &key.rad_out[a]});
    read_ints(in.next(), {&key.flags});

    TextNumbers repl(in.next());
    int32_t v;
    for (uint16_t* c : {&key.repl_color.r, &key.repl_color.g, &key.repl_color.b}) {
        if (!repl.read(v)) break;
        *c = uint16_t(std::clamp<int64_t>(int64_t(v) * 257, 0, 65535));
    }

    // Colour corrections: low and high levels in 8-bit units, then gammas. A correction is
    // taken only from a line whose nine numbers all parse.
    for (float* cc : {key.fg_ccparam, key.bg_ccparam}) {
        TextNumbers n(in.next());
        int32_t level[6];
        float gamma[3];
        bool ok = true;
        for (int32_t& l : level)
            ok = ok && n.read(l);
        for (float& g : gamma)
            ok = ok && read_value(n, g);
        if (!ok) continue;
        cc[0] = 0, cc[1] = 1, cc[2] = 1; // hue, luma and chroma gains: identity
        for (int i = 0; i < 6; ++i)
            cc[3 + i] = float(level[i]) / 255.0f;
        std::copy_n(gamma, 3, cc + 9);
    }
}

} // namespace

std::string writeKeyText(const fixcoef& key) {
    const auto scaled = [](float v) { return v / kScale16; };
    std::string out;
    out.reserve(4096);
    out += "# 6.0 velkey data\n";
    put_numbers(out, {scaled(key.backing[0]), scaled(key.backing[1]), scaled(key.backing[2])});
    put_numbers(out, {key.flags});
    put_numbers(out, {key.user_int1, key.user_int2});
    put_name(out, key.name1);
    put_name(out, key.name2);
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        put_numbers(out, {scaled(key.rad_in[a]), scaled(key.rad_mid[a]), scaled(key.rad_out[a])});
    const pixeli& c = key.repl_color;
    put_numbers(out, {scaled(c.r), scaled(c.g), scaled(c.b)});
    for (const float* cc : {key.fg_ccparam, key.bg_ccparam})
        for (int i = 0; i < 12; i += 3)
            put_numbers(out, {cc[i], cc[i + 1], cc[i + 2]});
    const int32_t* g = key.garb_wipe;
    for (int i = 0; i < 12; i += 4)
        put_numbers(out, {g[i], g[i + 1], g[i + 2], g[i + 3]});
    put_numbers(out, {key.rt_radii[0], key.rt_radii[1], key.rt_radii[2]});
    for (const float* r : key.rtplus_radii)
        put_numbers(out, {r[0], r[1], r[2]});
    return out;
}

void readKeyText(std::string_view text, fixcoef& key) {
    Lines in(text);
    const std::string_view first = in.next();
    const bool v5 = first.starts_with("# 5"), v6 = first.starts_with("# 6");
    if (v5 || v6)
        read_versioned(in, key, v6);
    else
        read_headerless(first, in, key);
}
