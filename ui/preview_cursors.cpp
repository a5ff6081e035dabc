/*
 * Draws the preview's hand cursors from inline SVG. The shape list for the open or closed hand
 * goes twice into one 24 by 24 document: first as a dark stroked outline, then as a white fill.
 * wxBitmapBundle::FromSVG rasterises that document, and the result becomes a wxImage with its hot
 * spot at the centre. makePreviewCursor uses the stock cross for the crosshair, and falls back to
 * the stock hand whenever the image is not OK.
 */
#include "ui/preview_cursors.h"

#include <wx/bmpbndl.h>
#include <wx/image.h>

#include <string>

namespace {

// The svg header states 24 as well, and the hot spot comes out at (12, 12).
constexpr int kSize = 24; // the hands' grid; the hot spot is its centre

// Four fingers over a palm and a thumb; the closed hand's fingers are curled into knuckles.
constexpr const char* kOpenHand =
    R"svg(<rect x="7" y="4" width="2.6" height="10" rx="1.3"/>)svg"
    R"svg(<rect x="10" y="2.5" width="2.6" height="11" rx="1.3"/>)svg"
    R"svg(<rect x="13" y="3.5" width="2.6" height="10" rx="1.3"/>)svg"
    R"svg(<rect x="16" y="6" width="2.6" height="8" rx="1.3"/>)svg"
    R"svg(<rect x="7" y="10" width="11.6" height="10.5" rx="3.5"/>)svg"
    R"svg(<rect x="3.6" y="10.5" width="2.6" height="7.5" rx="1.3" transform="rotate(-35 4.9 14.25)"/>)svg";
constexpr const char* kClosedHand =
    R"svg(<rect x="7" y="7.5" width="2.6" height="6" rx="1.3"/>)svg"
    R"svg(<rect x="10" y="7" width="2.6" height="6" rx="1.3"/>)svg"
    R"svg(<rect x="13" y="7" width="2.6" height="6" rx="1.3"/>)svg"
    R"svg(<rect x="16" y="8" width="2.6" height="5.5" rx="1.3"/>)svg"
    R"svg(<rect x="7" y="10" width="11.6" height="10" rx="3.5"/>)svg"
    R"svg(<rect x="4.8" y="11" width="2.6" height="5.5" rx="1.3" transform="rotate(-20 6.1 13.75)"/>)svg";

} // namespace

wxImage previewCursorImage(PreviewCursor which) {
    // The crosshair has no drawn picture, so it gets an empty image.
    if (which == PreviewCursor::Crosshair) return {};
    const char* shapes = which == PreviewCursor::OpenHand ? kOpenHand : kClosedHand;
    // The shapes drawn twice: a dark outline of their union first, then the white fill over it.
    const std::string svg =
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)") +
        R"(<g fill="#1a1a1a" stroke="#1a1a1a" stroke-width="2" stroke-linejoin="round">)" + shapes +
        R"(</g><g fill="#ffffff">)" + shapes + "</g></svg>";
    wxImage image = wxBitmapBundle::FromSVG(svg.c_str(), wxSize(kSize, kSize))
                        .GetBitmap(wxSize(kSize, kSize))
                        .ConvertToImage();
    // An image that is not OK comes back empty, and makePreviewCursor then uses the stock hand.
    if (!image.IsOk()) return {};
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kSize / 2);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kSize / 2);
    return image;
}

wxCursor makePreviewCursor(PreviewCursor which) {
    if (which == PreviewCursor::Crosshair) return wxCursor(wxCURSOR_CROSS);
    const wxImage image = previewCursorImage(which);
    return image.IsOk() ? wxCursor(image) : wxCursor(wxCURSOR_HAND);
}
