/*
 * Checks an RGBA view row by row, four bytes per pixel, and returns false at the first pixel with
 * a colour channel above its alpha.
 */
#include "plugin/pictures/premultiplied.h"

#include "framework/system/exceptions.h"

bool isPremultiplied(FilterImage<const uint8_t> rgba) {
    if (rgba.channels != 4 || !rgba.addressable())
        throw Nw::Exception("isPremultiplied", "the picture is not an addressable RGBA image");
    for (int64_t y = rgba.bounds.y0; y < rgba.bounds.y1; ++y) {
        const uint8_t* p = rgba.at(rgba.bounds.x0, y);
        // x only counts pixels; p starts at column x0.
        for (int64_t x = 0; x < rgba.bounds.width(); ++x, p += 4)
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) return false;
    }
    return true;
}
