#pragma once
// Number parsing shared by the key text and transform text readers (private).

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace text_detail {

// Blank-separated numbers of one line, read left to right as scanf("%f %d ...") or stream
// extraction would, but in the C locale's notation whatever the process locale. Each read skips
// blanks and an optional plus sign, then takes the longest number there. A number that does not
// parse, overflows its type or is not finite fails, and so does every later read.
class TextNumbers {
  public:
    explicit TextNumbers(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}

    // T is an integer or floating-point type; v is written only on success.
    template <class T> bool read(T& v) {
        if (failed_) return false;
        while (p_ != end_ && is_blank(*p_))
            ++p_;
        if (end_ - p_ > 1 && p_[0] == '+' && p_[1] != '-') ++p_;
        T x{};
        const auto [ptr, ec] = std::from_chars(p_, end_, x);
        if (ec != std::errc()) return fail();
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(x)) return fail();
        }
        p_ = ptr;
        v = x;
        return true;
    }

  private:
    static bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool fail() { return failed_ = true, false; }

    const char* p_;
    const char* end_;
    bool failed_ = false;
};

} // namespace text_detail
