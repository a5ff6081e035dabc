#pragma once
// The preview's cursors: the crosshair of the sampling and layer tools, and an open and a
// closed hand for panning and moving (the toolkit's stock hand points; these grab). The hands
// are drawn here, white with a dark outline so that they show over any picture.

#include <wx/cursor.h>
#include <wx/image.h>

enum class PreviewCursor { Crosshair, OpenHand, ClosedHand };

wxCursor makePreviewCursor(PreviewCursor which);
// The hands' picture (24 x 24, hot spot at the centre); an invalid image when it cannot be
// drawn, and the cursor is then the stock hand.
wxImage previewCursorImage(PreviewCursor which);
