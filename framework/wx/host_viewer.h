#pragma once
// The viewer over the host object: draws the viewer's buffers into the window's graphics
// context in device pixels (window units times the content scale factor, 2 on high-resolution
// displays), over a checkerboard where the picture is transparent.

#include <wx/bitmap.h>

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
    // drawn 1:1 without interpolation. The buffer becomes a bitmap once per generation.
    void drawBuffer(wxDC& dc, const wxRect& rect, const ImageBuffer& buffer,
                    unsigned generation) override;

  private:
    wxBitmap bitmap_;
    unsigned bitmapGeneration_ = ~0u;
    const ImageBuffer* bitmapOf_ = nullptr;
};

// The buffer (8-bit RGB or RGBA) as a bitmap with alpha when the buffer has it.
wxBitmap bitmapOf(const ImageBuffer& buffer);

} // namespace Nw::Host::Aperture
