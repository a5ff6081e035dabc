/*
 * Draws the viewer's 8-bit buffer through a graphics context. drawBuffer converts the buffer into
 * a graphics bitmap only when its generation or address changes, scanning alpha first so that an
 * opaque result skips both the alpha copy and the checkerboard. It then places the bitmap by pan
 * and zoom, clipped to the rectangle, after scaling device pixels back by the content scale.
 */
#include "framework/wx/host_viewer.h"

#include <wx/graphics.h>
#include <wx/image.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Nw::Host::Aperture {

Viewer::Viewer(wxWindow* window, Host& host, Parameters& set)
    : Param::Viewer<Host>(window, host, set) {}

bool transparentSomewhere(const ImageBuffer& buffer) {
    // Only four-channel buffers with alpha are scanned; any other layout counts as opaque.
    if (!buffer.hasAlpha() || buffer.channels() != 4) return false;
    const VRect& b = buffer.bounds();
    for (std::int32_t y = b.top; y < b.bottom; ++y) {
        const auto* s = buffer.pixel<std::uint8_t>(b.left, y);
        // s starts at the row's left edge, so x counts from 0 and byte 4x+3 is pixel x's alpha.
        for (std::int32_t x = 0; x < b.width(); ++x)
            if (s[4 * x + 3] != 255) return true;
    }
    return false;
}

wxImage imageOf(const ImageBuffer& buffer, bool alpha) {
    const VRect& b = buffer.bounds();
    const int w = int(b.width()), h = int(b.height()), n = buffer.channels();
    wxImage image(w, h, false);
    if (alpha) image.SetAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* a = alpha ? image.GetAlpha() : nullptr;
    for (int y = 0; y < h; ++y) {
        const auto* s = buffer.pixel<std::uint8_t>(b.left, b.top + y);
        unsigned char* d = rgb + std::size_t(y) * w * 3;
        unsigned char* da = a ? a + std::size_t(y) * w : nullptr;
        // s steps by the channel count; the alpha byte s[3] is read only when alpha was asked for.
        for (int x = 0; x < w; ++x, s += n) {
            d[3 * x] = s[0];
            d[3 * x + 1] = s[1];
            d[3 * x + 2] = s[2];
            if (da) da[x] = s[3];
        }
    }
    return image;
}

void Viewer::drawBuffer(wxDC& dc, const wxRect& rect, const ImageBuffer& buffer,
                        unsigned generation) {
    // The cached bitmap is reused across repaints; a new generation or a different buffer object
    // forces a rebuild.
    if (generation != bitmapGeneration_ || &buffer != bitmapOf_) {
        bitmapAlpha_ = transparentSomewhere(buffer);
        bitmap_ = wxGraphicsRenderer::GetDefaultRenderer()->CreateBitmapFromImage(
            imageOf(buffer, bitmapAlpha_));
        bitmapGeneration_ = generation;
        bitmapOf_ = &buffer;
    }
    const double cs = contentScale();
    // A zoom at or below 1 draws the buffer's pixels one to one.
    const double z = zoom() > 1 ? zoom() : 1.0;
    const VRect& b = buffer.bounds();
    // The picture's origin and the buffer's place in device pixels.
    const double ox = rect.x + panX(), oy = rect.y + panY();
    const double x = ox + b.left * z, y = oy + b.top * z;
    const double w = b.width() * z, h = b.height() * z;

    std::unique_ptr<wxGraphicsContext> owned;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc) {
        owned.reset(wxGraphicsContext::CreateFromUnknownDC(dc));
        gc = owned.get();
    }
    if (!gc) return;
    gc->PushState();
    // Coordinates here are in device pixels; scaling by 1/cs maps them back onto the context's
    // window units.
    gc->Scale(1 / cs, 1 / cs);
    gc->Clip(rect.x, rect.y, rect.width, rect.height);
    if (bitmapAlpha_) {
        // Grey 0.25 with cells of grey 0.75, light where (column + row) is odd, counted from
        // the picture's origin, so that transparent parts show.
        const double cell = kCheckerCell * cs;
        // The checkerboard covers only the area where the buffer and the clip rectangle overlap.
        const double left = std::max(x, double(rect.x)), top = std::max(y, double(rect.y));
        const double right = std::min(x + w, double(rect.GetRight() + 1));
        const double bottom = std::min(y + h, double(rect.GetBottom() + 1));
        if (right > left && bottom > top) {
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(wxColour(64, 64, 64)));
            gc->DrawRectangle(left, top, right - left, bottom - top);
            gc->SetBrush(wxBrush(wxColour(191, 191, 191)));
            // Cell indices count from the picture origin so the pattern stays fixed as the buffer
            // moves; with a cell of 128 and left − ox = 300, the columns start at 2.
            const long c0 = long(std::floor((left - ox) / cell)),
                       c1 = long(std::ceil((right - ox) / cell));
            const long r0 = long(std::floor((top - oy) / cell)),
                       r1 = long(std::ceil((bottom - oy) / cell));
            for (long r = r0; r < r1; ++r)
                for (long c = c0; c < c1; ++c) {
                    if (((c + r) & 1) == 0) continue;
                    const double cx = std::max(ox + c * cell, left),
                                 cy = std::max(oy + r * cell, top);
                    // Edge cells are trimmed to the overlap, so partial cells at the borders still
                    // line up with the grid.
                    const double cw = std::min(ox + (c + 1) * cell, right) - cx;
                    const double ch = std::min(oy + (r + 1) * cell, bottom) - cy;
                    if (cw > 0 && ch > 0) gc->DrawRectangle(cx, cy, cw, ch);
                }
        }
    }
    gc->SetInterpolationQuality(z > 1 ? wxINTERPOLATION_DEFAULT : wxINTERPOLATION_NONE);
    gc->DrawBitmap(bitmap_, x, y, w, h);
    gc->PopState();
}

} // namespace Nw::Host::Aperture
