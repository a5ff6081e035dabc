#include "framework/wx/param_viewer.h"

#include <wx/defs.h>

namespace Nw::Host::Param {

// Maps each viewer command id, stock or from ViewerCommand, to one ParamViewer call. It returns
// false for any other id, so the caller can skip the event and let other handlers take it.
bool runViewerCommand(ParamViewer& viewer, int id) {
    switch (id) {
    case wxID_ZOOM_IN:
        viewer.zoomIn();
        return true;
    case wxID_ZOOM_OUT:
        viewer.zoomOut();
        return true;
    case wxID_ZOOM_FIT:
        viewer.resetView();
        return true;
    case ID_SHOW_ORIGINAL:
        viewer.toggleOriginal();
        return true;
    case wxID_UNDO:
        viewer.undo();
        return true;
    case wxID_REDO:
        viewer.redo();
        return true;
    case ID_FULL_SCREEN:
        viewer.toggleFullScreen();
        return true;
    case ID_STORE_MARK:
        viewer.setMark();
        return true;
    case ID_RECALL_MARK:
        viewer.revertToMark();
        return true;
    case wxID_RESET:
        viewer.resetAll();
        return true;
    default:
        return false;
    }
}

} // namespace Nw::Host::Param
