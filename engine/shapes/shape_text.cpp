// The mask shape text format: a five-line header and one line per point.

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/line_source.h"
#include "engine/shapes/shape_impl.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The numbers at the start of a line, read left to right as scanf would, but in the C locale
// and strictly: a number that does not parse, overflows its type or is not finite fails, and
// so does every later read.
class LineNumbers {
  public:
    explicit LineNumbers(const char* text) : p_(text), end_(text + std::strlen(text)) {}

    template <class T> bool read(T& v) {
        if (failed_) return false;
        while (p_ != end_ && is_blank(*p_))
            ++p_;
        if (end_ - p_ > 1 && p_[0] == '+' && p_[1] != '-') ++p_; // scanf accepts a plus sign
        T x;
        const auto [ptr, ec] = std::from_chars(p_, end_, x);
        bool ok = ec == std::errc();
        if constexpr (std::is_floating_point_v<T>) ok = ok && std::isfinite(x);
        if (!ok) return failed_ = true, false;
        p_ = ptr;
        v = x;
        return true;
    }

  private:
    const char* p_;
    const char* end_;
    bool failed_ = false;
};

// One number from the next line; false when the line is missing or does not begin with it.
template <class T> bool read_line(VekLineSource& src, T& v) {
    char line[VEK_SHAPE_LINE_MAX];
    return src.next(line, sizeof line) && LineNumbers(line).read(v);
}

// One line of numbers separated by blanks, in the C locale's notation; floats as "%f".
template <class... T> void put_line(FILE* f, T... values) {
    char buf[160]; // up to three numbers of at most 48 characters, blanks and the line feed
    char* const end = buf + sizeof buf - 1;
    char* p = buf;
    const auto put = [&](auto v) {
        if (p != buf) *p++ = ' ';
        if constexpr (std::is_floating_point_v<decltype(v)>)
            p = std::to_chars(p, end, v, std::chars_format::fixed, 6).ptr;
        else
            p = std::to_chars(p, end, v).ptr;
    };
    (put(values), ...);
    *p++ = '\n';
    std::fwrite(buf, 1, size_t(p - buf), f);
}

} // namespace

void saveShape(const VelkeyShapeImpl* shape, FILE* file) {
    if (!shape || !file) return;
    put_line(file, shape->inverted ? 1 : 0);
    put_line(file, shape->alpha);
    put_line(file, shape->blurRadius);
    put_line(file, shape->compMode);
    put_line(file, int(shape->xs.size()));
    for (size_t i = 0; i < shape->xs.size(); ++i)
        put_line(file, shape->xs[i], shape->ys[i], shape->kinds[i]);
}

VelkeyShapeImpl* loadShape(FILE* file) {
    if (!file) return nullptr;
    VekFileLines lines(file);
    return loadShape(lines);
}

VelkeyShapeImpl* loadShape(VekLineSource& lines) {
    auto shape = std::make_unique<VelkeyShapeImpl>();
    int inverted = 0, count = 0;
    // All five header lines are taken even when one fails, so the input always moves past them.
    bool ok = read_line(lines, inverted);
    ok = read_line(lines, shape->alpha) && ok;
    ok = read_line(lines, shape->blurRadius) && ok;
    ok = read_line(lines, shape->compMode) && ok;
    ok = read_line(lines, count) && ok;
    if (!ok || count <= 0 || count > VEK_SHAPE_MAX_POINTS) return nullptr;
    shape->inverted = inverted != 0;

    shape->xs.resize(size_t(count)), shape->ys.resize(size_t(count));
    shape->kinds.resize(size_t(count)), shape->marks.assign(size_t(count), false);
    char line[VEK_SHAPE_LINE_MAX];
    for (int i = 0; i < count; ++i) {
        if (!lines.next(line, sizeof line)) return nullptr;
        LineNumbers n(line);
        if (!n.read(shape->xs[i]) || !n.read(shape->ys[i]) || !n.read(shape->kinds[i]))
            return nullptr;
    }
    return shape.release();
}
