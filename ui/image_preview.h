#pragma once
// VekImagePreview: the editing window's preview. A viewer panel whose left button runs the
// chosen tool: the sampling tools turn strokes of points, or a box, into picked colours for
// the keying state (sent to a ToolStrokeSink); the layer tools move, rotate and scale the
// switched-on layers' transforms as one undo step; the pan and zoom tools move the view.
// Space held pans with any tool; Escape cancels a stroke under way. Everything else (context
// menu, commands, Escape leaving full screen, idle work) is the viewer panel's.
//
// The preview's own parameters are not part of the table: they follow it, at
// firstParamIndex() + OwnParam, and the main window binds its tool palette to them. Their
// events carry those indices, so the table's undo history never records them.

#include <array>
#include <vector>

#include <wx/dc.h>

#include "framework/param/parameters.h"
#include "framework/wx/viewer_panel.h"
#include "plugin/bridge/wrapper.h"
#include "ui/preview_cursors.h"
#include "ui/preview_geometry.h"
#include "ui/tool_stroke.h"

class CVelkeyBridge;

class VekImagePreview : public Nw::Host::Param::ViewerPanel {
  public:
    enum OwnParam : int {
        kCurrentControl = 0,    // the tool, a PreviewTool value (0-13)
        kSelectionControl = 1,  // a Selection
        kTransformBackdrop = 2, // the layer switches of the layer tools
        kTransformSubject = 3,
        kTransformOverlay = 4,
        kOwnParamCount = 5
    };
    enum Selection : int { kSelectPoint = 0, kSelectBox = 1 };

    // set is the table the window shows (the preview posts the transform texts' events for
    // it, with its change groups); state holds the tool mode and the layer transforms; the
    // sampling tools' strokes go to sink.
    VekImagePreview(wxWindow* parent, wxWindowID id, Nw::Host::Param::Parameters& set,
                    CVelkeyBridge& state, ToolStrokeSink& sink);
    ~VekImagePreview() override;

    // The index of the first own parameter: the table's size when the preview was made.
    Nw::Host::Param::Index firstParamIndex() const { return firstIndex_; }
    Nw::Host::Param::Param& ownParam(OwnParam which) { return own_[std::size_t(which)]; }
    const Nw::Host::Param::Param& ownParam(OwnParam which) const {
        return own_[std::size_t(which)];
    }
    int tool() const { return own_[kCurrentControl].value.integer(); }

    // Shows the cursor the tool and the Space key call for; not while a stroke holds the
    // mouse. The main window calls it after a tool or layer switch changed.
    void updateCursor();
    // The cursor shown last.
    PreviewCursor cursorShown() const { return cursor_; }
    bool spaceHeld() const { return spaceHeld_; }

  protected:
    void paintOverlay(wxDC& dc) override;
    void onLeftDown(wxMouseEvent& event) override;
    void onMotion(wxMouseEvent& event) override;
    void onLeftUp(wxMouseEvent& event) override;
    void onCaptureLost(wxMouseCaptureLostEvent& event) override;

  private:
    // What the stroke under way does, decided at the press.
    enum class Stroke { None, Points, Box, Layers, Zoom, Pan };

    void onKeyDown(wxKeyEvent& event);
    void onKeyUp(wxKeyEvent& event);
    void showCursor(PreviewCursor cursor);
    bool anyLayerOn() const;
    // The point in device pixels.
    PreviewPoint devicePoint(const wxPoint& p) const;
    // Where the picture's top-left corner is in the window, in window units.
    wxPoint pictureOrigin() const;

    // Sampling reads the unprocessed picture, through the inverse of the subject's placement
    // when the subject is moved.
    struct SampleMap {
        bool moved = false;
        bool invertible = true;
        Transform inverse{};
    };
    SampleMap sampleMap() const;
    // The column (or row) of the rendered picture at a window column (row); INT_MIN far out.
    int pixelAt(double window, bool vertical) const;
    // The colour of the picture at the rendered picture's pixel (x, y); false off it.
    bool sampleAt(const SampleMap& map, int x, int y, std::uint16_t colour[4]) const;
    // The colour under window point p; false outside the picture.
    bool sample(const wxPoint& p, std::uint16_t colour[4]) const;
    void sendStroke(int phase, const std::uint16_t* colour);
    void sampleBox();

    // The layer tools.
    void beginLayerChange();
    void dragLayers(const wxPoint& q, int modifiers);
    void endLayerChange();
    PreviewPoint pictureCentre() const;

    void endStroke();
    // Escape: the stroke is undone and nothing of it is sent.
    void cancelStroke();
    // Repaints where the overlay's stroke from previous to next changed.
    void refreshStroke(const wxPoint& previous, const wxPoint& next);

    Nw::Host::Param::Parameters& set_;
    CVelkeyBridge& state_;
    ToolStrokeSink& sink_;
    Nw::Host::Param::Index firstIndex_;
    std::array<Nw::Host::Param::Param, kOwnParamCount> own_;

    // The stroke: its kind, the press point, the sampled points and box corners (window
    // units, relative to the picture's origin), the zoom and layer transforms at the press.
    Stroke stroke_ = Stroke::None;
    int strokeTool_ = kToolSelect;
    wxPoint anchor_;
    wxPoint panAnchor_;
    std::vector<wxPoint> points_;
    wxPoint boxStart_, boxEnd_;
    double zoomAtPress_ = 1;
    wxPoint panAtPress_; // device pixels
    std::array<Transform, kVelkeyLayerCount> transformsAtPress_{};
    // The layer tools begin the change at the first move: the layers switched on then.
    bool layersBegun_ = false;
    std::array<bool, kVelkeyLayerCount> layersMoved_{};
    bool spaceHeld_ = false;
    std::array<wxCursor, 3> cursors_; // by PreviewCursor
    PreviewCursor cursor_ = PreviewCursor::Crosshair;
};
