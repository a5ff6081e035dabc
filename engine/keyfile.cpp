#include "engine/keyfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "engine/record.h"
#include "engine/shapes.h"

namespace {

constexpr float kScale16 = 65535.0f; // 16-bit units <-> the files' 0..1 values

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

uint16_t to_u16(float v) {
    return uint16_t(std::clamp(v, 0.0f, 65535.0f));
}

// ---- Reading -------------------------------------------------------------------------------

// Numbers of one line, read left to right as scanf("%f %d ...") would, but in the C locale and
// without undefined results: a number that does not parse, overflows its type or is not finite
// ends the line, and it and every later read fail.
class Numbers {
  public:
    explicit Numbers(const char* text) : p_(text), end_(text + std::strlen(text)) {}

    bool read(float& v) {
        float x;
        if (!skip_to_number()) return false;
        const auto [ptr, ec] = std::from_chars(p_, end_, x);
        if (ec != std::errc() || !std::isfinite(x)) return fail();
        p_ = ptr;
        v = x;
        return true;
    }

    bool read(int32_t& v) {
        int32_t x;
        if (!skip_to_number()) return false;
        const auto [ptr, ec] = std::from_chars(p_, end_, x);
        if (ec != std::errc()) return fail();
        p_ = ptr;
        v = x;
        return true;
    }

    // A value times `factor`, kept only when the product is finite.
    bool read_scaled(float& v, float factor) {
        float x;
        if (!read(x)) return false;
        x *= factor;
        if (!std::isfinite(x)) return fail();
        v = x;
        return true;
    }

  private:
    bool skip_to_number() {
        if (failed_) return false;
        while (p_ != end_ && is_blank(*p_))
            ++p_;
        if (end_ - p_ > 1 && p_[0] == '+' && p_[1] != '-') ++p_; // scanf accepts a plus sign
        return true;
    }
    bool fail() { return failed_ = true, false; }

    const char* p_;
    const char* end_;
    bool failed_ = false;
};

void read_floats(const char* text, std::initializer_list<float*> fields, float factor = 1.0f) {
    Numbers n(text);
    for (float* f : fields)
        if (!n.read_scaled(*f, factor)) return;
}

void read_ints(const char* text, std::initializer_list<int32_t*> fields) {
    Numbers n(text);
    for (int32_t* f : fields)
        if (!n.read(*f)) return;
}

// The line's first word, as scanf("%s") reads it, cut to fit the field; a blank line leaves
// the field as it is.
template <size_t N> void read_word(const char* text, char (&field)[N]) {
    while (*text && is_blank(*text))
        ++text;
    if (!*text) return;
    size_t n = 0;
    while (n + 1 < N && text[n] && !is_blank(text[n]))
        ++n;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The layer reader's current line.
struct Lines {
    VekLineSource& src;
    char text[VEK_KEY_LINE_MAX];

    bool next() { return src.next(text, sizeof text); }
};

// Lines 2-84 of versions 5-7, and 85-92 from version 6 on: every line must exist.
int read_versioned_data(Lines& in, fixcoef* key, int version) {
    if (!in.next()) return -2;
    read_floats(in.text, {&key->backing[0], &key->backing[1], &key->backing[2]}, kScale16);
    if (!in.next()) return -2;
    read_ints(in.text, {&key->flags});
    if (!in.next()) return -2;
    read_ints(in.text, {&key->user_int1, &key->user_int2});
    if (!in.next()) return -2;
    read_word(in.text, key->name1);
    if (!in.next()) return -2;
    read_word(in.text, key->name2);

    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        if (!in.next()) return -2;
        read_floats(in.text, {&key->rad_in[a], &key->rad_mid[a], &key->rad_out[a]}, kScale16);
    }

    if (!in.next()) return -2;
    Numbers repl(in.text);
    float v;
    for (uint16_t* c : {&key->repl_color.r, &key->repl_color.g, &key->repl_color.b}) {
        if (!repl.read(v)) break;
        *c = to_u16(v * kScale16);
    }

    for (float* cc : {key->fg_ccparam, key->bg_ccparam}) {
        for (int i = 0; i < 12; i += 3) {
            if (!in.next()) return -2;
            read_floats(in.text, {&cc[i], &cc[i + 1], &cc[i + 2]});
        }
    }
    for (int i = 0; i < 12; i += 4) {
        if (!in.next()) return -2;
        int32_t* g = key->garb_wipe;
        read_ints(in.text, {&g[i], &g[i + 1], &g[i + 2], &g[i + 3]});
    }

    if (version < 6) return 1;
    if (!in.next()) return -2;
    read_floats(in.text, {&key->rt_radii[0], &key->rt_radii[1], &key->rt_radii[2]});
    for (float* r : key->rtplus_radii) {
        if (!in.next()) return -2;
        read_floats(in.text, {&r[0], &r[1], &r[2]});
    }
    return 1;
}

// Appends shapes to a null-terminated array of `room` entries (terminator included).
class ShapeList {
  public:
    ShapeList(VelkeyShapeImpl** array, int room) : array_(array), room_(array ? room : 0) {}
    void add(VelkeyShapeImpl* shape) {
        if (!shape) return;
        if (count_ + 1 < room_)
            array_[count_++] = shape;
        else
            freeShape(shape);
    }
    void terminate() {
        if (room_ > 0) array_[count_] = nullptr;
    }

  private:
    VelkeyShapeImpl** array_;
    int room_;
    int count_ = 0;
};

// After a version 7 layer's data: its EXTSHAPE / OBEYSHAPE sections, each followed by a shape
// in the mask shape text format, up to and including the "ENDLAYER" line or the end of the
// input. `in` holds the first line after the data. Shapes that do not load or find no room are
// dropped; other lines are skipped.
void read_shape_sections(Lines& in, fixcoef* key, VekShapeRoom room) {
    ShapeList ext(key->ext_shapes, room.ext), obey(key->obey_shapes, room.obey);
    while (!starts_with(in.text, "ENDLAYER")) {
        if (starts_with(in.text, "EXTSHAPE"))
            ext.add(loadShape(in.src));
        else if (starts_with(in.text, "OBEYSHAPE"))
            obey.add(loadShape(in.src));
        if (!in.next()) break;
    }
    ext.terminate();
    obey.terminate();
}

// 8-bit file values in 16-bit units: value * 65535 / 255.
float from8(int32_t v) {
    return float(v) * kScale16 / 255.0f;
}

// The headerless integer form; line 1 is in `in`. Fields it does not carry keep their values.
int read_headerless_layer(Lines& in, fixcoef* key) {
    int32_t v;
    Numbers backing(in.text);
    for (float& b : key->backing) {
        if (!backing.read(v)) break;
        b = from8(v);
    }

    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        if (!in.next()) return -2;
        Numbers radii(in.text);
        for (float* r : {&key->rad_in[a], &key->rad_mid[a], &key->rad_out[a]}) {
            if (!radii.read(v)) break;
            *r = from8(v);
        }
    }

    if (!in.next()) return -2;
    read_ints(in.text, {&key->flags});
    if (!in.next()) return -2;
    Numbers repl(in.text);
    for (uint16_t* c : {&key->repl_color.r, &key->repl_color.g, &key->repl_color.b}) {
        if (!repl.read(v)) break;
        *c = uint16_t(std::clamp<int64_t>(int64_t(v) * 257, 0, 65535));
    }

    // Colour corrections: low and high levels in 8-bit units, then gammas. A correction is
    // taken only from a line whose nine numbers all parse.
    for (float* cc : {key->fg_ccparam, key->bg_ccparam}) {
        if (!in.next()) return -2;
        Numbers n(in.text);
        int32_t level[6];
        float gamma[3];
        bool ok = true;
        for (int32_t& l : level)
            ok = ok && n.read(l);
        for (float& g : gamma)
            ok = ok && n.read(g);
        if (!ok) continue;
        cc[0] = 0, cc[1] = 1, cc[2] = 1; // hue, luma and chroma gains: identity
        for (int i = 0; i < 6; ++i)
            cc[3 + i] = float(level[i]) / 255.0f;
        std::copy_n(gamma, 3, cc + 9);
    }
    return 1;
}

// ---- Writing -------------------------------------------------------------------------------

// One line of numbers separated by blanks, in the C locale's notation; floats as "%f".
template <class T> void put_numbers(FILE* f, std::initializer_list<T> values) {
    char buf[256]; // up to four numbers of at most 48 characters, blanks and the line feed
    char* const end = buf + sizeof buf - 1;
    char* p = buf;
    for (T v : values) {
        if (p != buf) *p++ = ' ';
        if constexpr (std::is_floating_point_v<T>)
            p = std::to_chars(p, end, v, std::chars_format::fixed, 6).ptr;
        else
            p = std::to_chars(p, end, v).ptr;
    }
    *p++ = '\n';
    std::fwrite(buf, 1, size_t(p - buf), f);
}

void put_line(FILE* f, const char* text) {
    std::fputs(text, f);
    std::fputc('\n', f);
}

// The shape sections of a list when its flag is set and the list holds a shape.
void write_shapes(FILE* f, const char* section, VelkeyShapeImpl* const* shapes) {
    for (; shapes && *shapes; ++shapes) {
        put_line(f, section);
        saveShape(*shapes, f);
    }
}

// A version 7 layer, its shape sections last. Errors are sticky on the stream and checked by
// the caller.
void write_layer(FILE* f, const fixcoef* key) {
    const auto scaled = [](float v) { return v / kScale16; };
    put_line(f, "# 7.0 velkey data");
    put_numbers(f, {scaled(key->backing[0]), scaled(key->backing[1]), scaled(key->backing[2])});
    put_numbers(f, {key->flags});
    put_numbers(f, {key->user_int1, key->user_int2});
    put_line(f, "NOT SET");
    put_line(f, "NOT SET");
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        put_numbers(f, {scaled(key->rad_in[a]), scaled(key->rad_mid[a]), scaled(key->rad_out[a])});
    const pixeli& c = key->repl_color;
    put_numbers(f, {scaled(c.r), scaled(c.g), scaled(c.b)});
    for (const float* cc : {key->fg_ccparam, key->bg_ccparam})
        for (int i = 0; i < 12; i += 3)
            put_numbers(f, {cc[i], cc[i + 1], cc[i + 2]});
    const int32_t* g = key->garb_wipe;
    for (int i = 0; i < 12; i += 4)
        put_numbers(f, {g[i], g[i + 1], g[i + 2], g[i + 3]});
    put_numbers(f, {key->rt_radii[0], key->rt_radii[1], key->rt_radii[2]});
    for (const float* r : key->rtplus_radii)
        put_numbers(f, {r[0], r[1], r[2]});
    if (key->flags & VEK_EXT_SHAPES) write_shapes(f, "EXTSHAPE", key->ext_shapes);
    if (key->flags & VEK_OBEY_SHAPES) write_shapes(f, "OBEYSHAPE", key->obey_shapes);
}

// Closes a file being written: the result stands only if every byte reached the file.
int close_written(FILE* f, int result) {
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) return -2;
    return result;
}

} // namespace

int vek_read_key_layer(VekLineSource& src, fixcoef* key, VekShapeRoom room) {
    Lines in{src, {}};
    if (!in.next()) return -2;
    if (starts_with(in.text, "ENDLAYER") && !in.next()) return -2;

    // "# 5", "# 6" or "# 7"; any other start is the headerless form.
    const char* t = in.text;
    const bool versioned = t[0] == '#' && t[1] == ' ' && t[2] >= '5' && t[2] <= '7';
    if (!versioned) return read_headerless_layer(in, key);
    const int version = t[2] - '0';

    const int result = read_versioned_data(in, key, version);
    if (result != 1 || version < 7) return result;
    // Version 7 consumes the line after its data: normally the layer separator.
    if (!in.next()) return 1;
    if (key->flags & (VEK_EXT_SHAPES | VEK_OBEY_SHAPES)) read_shape_sections(in, key, room);
    return 1;
}

int saveKEYp(const char* path, const fixcoef* key) {
    FILE* f = std::fopen(path, "w");
    if (!f) return -1;
    write_layer(f, key);
    return close_written(f, 1);
}

int saveMultipleKEYp(const char* path, const fixcoef* const* keys) {
    FILE* f = std::fopen(path, "w");
    if (!f) return -1;
    int result = 0;
    for (; keys && *keys; ++keys) {
        write_layer(f, *keys);
        put_line(f, "ENDLAYER");
        result = 1;
    }
    return close_written(f, result);
}

int loadKEYp(const char* path, fixcoef* key, VekShapeRoom room) {
    FilePtr f(std::fopen(path, "r"));
    if (!f) return -1;
    VekFileLines lines(f.get());
    return vek_read_key_layer(lines, key, room);
}

int loadMultipleKEYp(const char* path, fixcoef* const* keys, VekShapeRoom room) {
    FilePtr f(std::fopen(path, "r"));
    if (!f) return -1;
    VekFileLines lines(f.get());
    int result = 0;
    for (; keys && *keys; ++keys)
        if ((result = vek_read_key_layer(lines, *keys, room)) != 1) break;
    return result;
}

int loadGetNumVelkeyLayers(const char* path, int* count) {
    *count = 0;
    FilePtr f(std::fopen(path, "r"));
    if (!f) return -1;
    VekFileLines lines(f.get());
    fixcoef scratch{};
    init_KEYp(&scratch);
    while (vek_read_key_layer(lines, &scratch) == 1)
        ++*count;
    return 1;
}
