#pragma once
// The viewer over the host object: draws the viewer's buffers into the window's graphics
// context in device pixels (window units times the content scale factor, 2 on high-resolution
// displays), over a checkerboard where the picture is transparent (a result with no
// transparent pixel is drawn as it is).

#include <wx/graphics.h>
#include <wx/image.h>

#include "framework/host/host_object.h"
#include "framework/wx/viewer.h"

namespace Nw::Host::Aperture {

class Viewer : public Param::Viewer<Host> {
  public:
    Viewer(wxWindow* window, Host& host, Parameters& set);

    // The checkerboard's cell, in window units.
    static constexpr int kCheckerCell = 64;

  protected:
    // Above 100 % the buffer is enlarged smoothly by the graphics context; at or below it is
    // drawn 1:1 without interpolation. The buffer becomes a graphics bitmap once per generation.
    void drawBuffer(wxDC& dc, const wxRect& rect, const ImageBuffer& buffer,
                    unsigned generation) override;

  private:
    wxGraphicsBitmap bitmap_;
    unsigned bitmapGeneration_ = ~0u;
    const ImageBuffer* bitmapOf_ = nullptr;
    bool bitmapAlpha_ = false;
};

// Whether an 8-bit buffer has alpha and some pixel is not opaque.
bool transparentSomewhere(const ImageBuffer& buffer);
// The 8-bit RGB or RGBA buffer as an image, with its alpha when asked.
wxImage imageOf(const ImageBuffer& buffer, bool alpha);

} // namespace Nw::Host::Aperture
