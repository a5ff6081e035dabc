#pragma once
// What a parameter window asks of the preview it shows: a render after a change, and the
// viewer commands its menus and buttons carry. The viewer implements it.

namespace Nw::Host::Param {

class ParamViewer {
  public:
    // A parameter changed: the next drawing pass renders again.
    virtual void markNeedsRender() = 0;
    // Repaints; zoomOnly tells a pan or zoom change from a parameter change.
    virtual void refresh(bool zoomOnly) = 0;

    virtual void zoomIn() = 0;           // wxID_ZOOM_IN
    virtual void zoomOut() = 0;          // wxID_ZOOM_OUT
    virtual void resetView() = 0;        // wxID_ZOOM_FIT
    virtual void toggleOriginal() = 0;   // 6001
    virtual void undo() = 0;             // wxID_UNDO
    virtual void redo() = 0;             // wxID_REDO
    virtual void toggleFullScreen() = 0; // 6005
    virtual void setMark() = 0;          // 6002
    virtual void revertToMark() = 0;     // 6003
    virtual void resetAll() = 0;         // wxID_RESET

  protected:
    ~ParamViewer() = default;
};

// Command ids of the viewer commands that wxWidgets has no stock id for.
enum ViewerCommand : int {
    ID_SHOW_ORIGINAL = 6001,
    ID_STORE_MARK = 6002,
    ID_RECALL_MARK = 6003,
    ID_FULL_SCREEN = 6005,
};

// Runs the viewer command with this id; false when the id names none.
bool runViewerCommand(ParamViewer& viewer, int id);

} // namespace Nw::Host::Param
