/*
 * Turns mouse and key input on the viewer into strokes: pan, zoom, sampling with points or a box,
 * and moving, rotating or scaling layers. It keeps its own parameters (current tool, point or box
 * selection, and a switch per layer) besides the shared set. Sampling strokes reach the
 * ToolStrokeSink as press, drag and release with 16-bit samples. Layer drags write transforms into
 * the keying state and the parameter set inside one group, bracketed by begin-change, changing and
 * changed events. Holding Space pans during any stroke. Escape cancels a stroke, restoring zoom,
 * pan and any moved transforms.
 */
#include "ui/image_preview.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

#include "framework/wx/param_events.h"
#include "plugin/parameters.h"
#include "plugin/pictures/placement.h"

using Nw::Host::Param::Index;
using Nw::Host::Param::Param;
using Nw::Host::Param::postParamEvent;

namespace {

// The transform texts by layer (VelkeyLayer), and the switch that puts each under the tools.
constexpr Index kTransformParams[kVelkeyLayerCount] = {
    kParamBackdropTransform, kParamForegroundTransform, kParamOverlayTransform};
// Indexed by layer in the same order as kTransformParams, so layer i's switch and transform text
// belong together.
constexpr VekImagePreview::OwnParam kLayerSwitches[kVelkeyLayerCount] = {
    VekImagePreview::kTransformBackdrop, VekImagePreview::kTransformSubject,
    VekImagePreview::kTransformOverlay};

// Defaults: kToolSelect as the current control, and choice 0 ("point") as the selection control.
std::array<Param, VekImagePreview::kOwnParamCount> ownParams() {
    using Nw::Host::Param::fourCC;
    constexpr std::uint32_t kFlags = Param::Flag_NoRefresh;
    return {Param::choice("Current Control", fourCC("vCtl"), fourCC("vTls"), kToolSelect,
                          {{"select", fourCC("sel ")},
                           {"cleanBG", fourCC("clBG")},
                           {"cleanFG", fourCC("clFG")},
                           {"spillMinus", fourCC("spM ")},
                           {"spillSponge", fourCC("spSp")},
                           {"restoreDetail", fourCC("rsDt")},
                           {"makeTrans", fourCC("mkTr")},
                           {"matteSponge", fourCC("mtSp")},
                           {"pan", fourCC("pan ")},
                           {"zoom", fourCC("zoom")},
                           {"fineTune", fourCC("fnTn")}},
                          kFlags),
            Param::choice("Selection Control", fourCC("vSel"), fourCC("vSls"), 0,
                          {{"point", fourCC("pnt ")}, {"box", fourCC("box ")}}, kFlags),
            Param::boolean("Transform Backdrop", fourCC("vTBd"), false, kFlags),
            Param::boolean("Transform Subject", fourCC("vTSu"), false, kFlags),
            Param::boolean("Transform Overlay", fourCC("vTOv"), false, kFlags)};
}

} // namespace

VekImagePreview::VekImagePreview(wxWindow* parent, wxWindowID id, Nw::Host::Param::Parameters& set,
                                 CVelkeyBridge& state, ToolStrokeSink& sink)
    : ViewerPanel(parent, id), set_(set), state_(state), sink_(sink), firstIndex_(set.size()),
      own_(ownParams()), cursors_{makePreviewCursor(PreviewCursor::Crosshair),
                                  makePreviewCursor(PreviewCursor::OpenHand),
                                  makePreviewCursor(PreviewCursor::ClosedHand)} {
    Bind(wxEVT_KEY_DOWN, &VekImagePreview::onKeyDown, this);
    Bind(wxEVT_KEY_UP, &VekImagePreview::onKeyUp, this);
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // A Space released elsewhere never reaches the preview.
        event.Skip();
        spaceHeld_ = false;
        updateCursor();
    });
    // Shows the right cursor before the first key or mouse event.
    updateCursor();
}

VekImagePreview::~VekImagePreview() {
    // Closed in the middle of moving layers: the change so far stays one undo step.
    if (layersBegun_) set_.endGroup();
}

// --- Cursor and keys ---------------------------------------------------------------------------

bool VekImagePreview::anyLayerOn() const {
    return std::any_of(std::begin(kLayerSwitches), std::end(kLayerSwitches),
                       [this](OwnParam s) { return ownParam(s).value.boolean(); });
}

void VekImagePreview::showCursor(PreviewCursor cursor) {
    cursor_ = cursor;
    SetCursor(cursors_[std::size_t(cursor)]);
}

void VekImagePreview::updateCursor() {
    // While the mouse is captured a stroke owns the cursor, such as the closed hand of a pan.
    if (HasCapture()) return;
    const int t = tool();
    // The move tool shows the hand only when a layer switch is on; any other tool shows it while
    // Space is held.
    const bool hand =
        t == kToolPan || (t == kToolMove && anyLayerOn()) || (t != kToolMove && spaceHeld_);
    showCursor(hand ? PreviewCursor::OpenHand : PreviewCursor::Crosshair);
}

void VekImagePreview::onKeyDown(wxKeyEvent& event) {
    // Escape with no stroke running is skipped on to the window.
    if (event.GetKeyCode() == WXK_ESCAPE && stroke_ != Stroke::None) {
        cancelStroke(); // the stroke, not the window
        return;
    }
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    if (spaceHeld_) return; // the key repeats
    spaceHeld_ = true;
    if (stroke_ != Stroke::None && viewer()) {
        // The pan starts where the pointer is now.
        const double cs = GetContentScaleFactor();
        // The anchor is the pointer minus the current pan in window units, so the next motion's q
        // - panAnchor_ continues the pan from where the picture is.
        panAnchor_ = ScreenToClient(wxGetMousePosition()) -
                     wxPoint(int(viewer()->panX() / cs), int(viewer()->panY() / cs));
    }
    updateCursor();
}

void VekImagePreview::onKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    spaceHeld_ = false;
    updateCursor();
}

// --- Strokes -----------------------------------------------------------------------------------

PreviewPoint VekImagePreview::devicePoint(const wxPoint& p) const {
    // Window points times the content scale: at scale 2, (10, 5) becomes (20, 10).
    const double cs = GetContentScaleFactor();
    return {p.x * cs, p.y * cs};
}

wxPoint VekImagePreview::pictureOrigin() const {
    double x = 0, y = 0;
    if (viewer()) viewer()->windowToImage(x, y, false);
    const double cs = GetContentScaleFactor();
    // Stroke points are stored relative to this point and drawn with it added back, so the overlay
    // follows the picture.
    return {int(std::lround(x / cs)), int(std::lround(y / cs))};
}

void VekImagePreview::onLeftDown(wxMouseEvent& event) {
    // A press while a stroke is running, or with no viewer, is ignored.
    if (!viewer() || stroke_ != Stroke::None) return;
    // Focus is taken so Space and Escape reach this panel during the stroke.
    SetFocus();
    const wxPoint p = event.GetPosition();
    const double cs = GetContentScaleFactor();
    anchor_ = p;
    // Everything a drag or Escape works from is recorded at the press: pan anchor, zoom,
    // transforms and pan.
    panAnchor_ = p - wxPoint(int(viewer()->panX() / cs), int(viewer()->panY() / cs));
    zoomAtPress_ = viewer()->zoom();
    std::copy(std::begin(state_.transforms), std::end(state_.transforms),
              transformsAtPress_.begin());
    panAtPress_ = {viewer()->panX(), viewer()->panY()};
    layersBegun_ = false;

    const int t = tool();
    // The stroke keeps the tool it started with, and dragLayers uses that tool even if the current
    // tool changes mid-stroke.
    strokeTool_ = t;
    if (t == kToolPan || spaceHeld_) {
        stroke_ = Stroke::Pan;
        showCursor(PreviewCursor::ClosedHand);
    } else if (isLayerTool(t)) {
        // A layer tool with no switch on starts no stroke and captures nothing.
        stroke_ = anyLayerOn() ? Stroke::Layers : Stroke::None;
        if (t == kToolMove && stroke_ == Stroke::Layers) showCursor(PreviewCursor::ClosedHand);
    } else if (t == kToolZoom) {
        stroke_ = Stroke::Zoom;
    } else if (isSamplingTool(t)) {
        // The mode is set before the first sample is sent.
        state_.toolMode = previewToolMode(t);
        const wxPoint at = p - pictureOrigin();
        if (ownParam(kSelectionControl).value.integer() == kSelectBox) {
            stroke_ = Stroke::Box;
            boxStart_ = boxEnd_ = at;
        } else {
            stroke_ = Stroke::Points;
            points_.assign(1, at);
            std::uint16_t colour[4];
            // A press off the picture is still sent, without a sample.
            sendStroke(ToolStroke::Press, sample(p, colour) ? colour : nullptr);
        }
    }
    // Capture delivers the motion and release events even outside the window; a press that started
    // no stroke does not capture.
    if (stroke_ != Stroke::None && !HasCapture()) CaptureMouse();
}

void VekImagePreview::onMotion(wxMouseEvent& event) {
    if (stroke_ == Stroke::None || !viewer()) return;
    const wxPoint q = event.GetPosition();
    // Space pressed during any stroke pans instead of continuing it.
    if (spaceHeld_ || stroke_ == Stroke::Pan) {
        const wxPoint pan = q - panAnchor_;
        viewer()->setPan(pan.x, pan.y);
        return;
    }
    switch (stroke_) {
    case Stroke::Box: {
        const wxPoint at = q - pictureOrigin();
        // The old end is needed to refresh the outline being replaced.
        refreshStroke(std::exchange(boxEnd_, at), at);
        break;
    }
    case Stroke::Points: {
        const wxPoint at = q - pictureOrigin();
        refreshStroke(points_.back(), at);
        points_.push_back(at);
        std::uint16_t colour[4];
        sendStroke(ToolStroke::Drag, sample(q, colour) ? colour : nullptr);
        break;
    }
    case Stroke::Zoom:
        // Always from the zoom at the press, so the factor depends only on the horizontal distance
        // from the press, not on earlier motions.
        viewer()->setZoom(zoomAtPress_ * zoomDragFactor(q.x - anchor_.x));
        break;
    case Stroke::Layers:
        dragLayers(q, event.GetModifiers());
        break;
    default:
        break;
    }
}

void VekImagePreview::onLeftUp(wxMouseEvent&) {
    // Capture is released before endStroke, whose updateCursor returns early while the mouse is
    // captured.
    if (HasCapture()) ReleaseMouse();
    endStroke();
}

void VekImagePreview::onCaptureLost(wxMouseCaptureLostEvent&) {
    // The stroke ends where it is, as at a release.
    endStroke();
}

void VekImagePreview::endStroke() {
    // stroke_ is cleared first, so a second call, such as a release after a lost capture, returns
    // early.
    const Stroke ended = std::exchange(stroke_, Stroke::None);
    updateCursor();
    if (ended == Stroke::None || !viewer()) return;
    // A box is sampled only now, at the release, from its final corners.
    if (ended == Stroke::Box) sampleBox();
    if (ended == Stroke::Points) sendStroke(ToolStroke::Release, nullptr);
    points_.clear();
    boxStart_ = boxEnd_ = {};
    // A pan or a zoom keeps what is rendered; the tools changed what the render shows.
    if (ended == Stroke::Box || ended == Stroke::Points || layersBegun_)
        viewer()->markNeedsRender();
    viewer()->refresh(false);
    // The layer group closes after the render is marked, so its changed events carry the final
    // transforms.
    if (layersBegun_) endLayerChange();
}

void VekImagePreview::cancelStroke() {
    const Stroke cancelled = std::exchange(stroke_, Stroke::None);
    if (HasCapture()) ReleaseMouse();
    updateCursor();
    if (!viewer()) return;
    // A sampling stroke is applied at its release only: it is dropped unsent.
    points_.clear();
    boxStart_ = boxEnd_ = {};
    // Zoom and pan are restored from the press; the pan is restored also when Space panned a
    // different stroke.
    if (cancelled == Stroke::Zoom) viewer()->setZoom(zoomAtPress_);
    if (cancelled == Stroke::Pan || spaceHeld_) {
        const double cs = GetContentScaleFactor();
        // panAtPress_ is in device units, while setPan takes window units.
        viewer()->setPan(int(std::lround(panAtPress_.x / cs)),
                         int(std::lround(panAtPress_.y / cs)));
    }
    if (layersBegun_) {
        // Only layers this stroke moved are restored and written back; endLayerChange then posts
        // their changed events and closes the group.
        for (int layer = 0; layer < kVelkeyLayerCount; ++layer)
            if (layersMoved_[std::size_t(layer)]) {
                state_.transforms[layer] = transformsAtPress_[std::size_t(layer)];
                captureVelkeyParam(set_, state_, kTransformParams[layer]);
            }
        viewer()->markNeedsRender();
        endLayerChange();
    }
    viewer()->refresh(false);
}

// --- Sampling ----------------------------------------------------------------------------------

VekImagePreview::SampleMap VekImagePreview::sampleMap() const {
    SampleMap map;
    const Transform& subject = state_.transforms[kForegroundLayer];
    // Only a subject moved off the identity needs the inverse, taken at the render scale and the
    // source size.
    map.moved = subject != kIdentityTransform;
    if (map.moved) {
        const wxSize size = viewer()->sourceSize();
        map.invertible =
            subjectInverse(subject, viewer()->renderScale(), size.x, size.y, map.inverse);
    }
    return map;
}

int VekImagePreview::pixelAt(double window, bool vertical) const {
    // Both coordinates get the same value because only one of them is read; a value outside the
    // int range maps to INT_MIN.
    double x = window * GetContentScaleFactor(), y = x;
    viewer()->windowToImage(x, y, true);
    const double v = std::floor(vertical ? y : x);
    return std::abs(v) < INT_MAX ? int(v) : INT_MIN; // INT_MIN: never on the picture
}

bool VekImagePreview::sampleAt(const SampleMap& map, int x, int y, std::uint16_t colour[4]) const {
    // The picture under the pointer before the subject's transform moved it there.
    if (map.moved && !(map.invertible && untransformedPixel(map.inverse, x, y))) return false;
    float channels[4];
    if (!viewer()->sampleSource(x, y, channels)) return false;
    for (int k = 0; k < 4; ++k)
        colour[k] = sampleChannel(channels[k]);
    return true;
}

bool VekImagePreview::sample(const wxPoint& p, std::uint16_t colour[4]) const {
    return sampleAt(sampleMap(), pixelAt(p.x, false), pixelAt(p.y, true), colour);
}

void VekImagePreview::sendStroke(int phase, const std::uint16_t* colour) {
    ToolStroke stroke;
    stroke.phase = phase;
    stroke.hasSample = colour != nullptr;
    if (colour) std::copy_n(colour, 4, stroke.sample);
    sink_.applyToolStroke(stroke);
}

void VekImagePreview::sampleBox() {
    const wxPoint origin = pictureOrigin();
    // The corners are normalised; width and height are differences, so a box opened and closed on
    // one pixel has no pixels and sends nothing. From (5, 2) to (2, 7), x0 is 2, y0 is 2, width 3
    // and height 5.
    const int x0 = std::min(boxStart_.x, boxEnd_.x), y0 = std::min(boxStart_.y, boxEnd_.y);
    const int width = std::abs(boxEnd_.x - boxStart_.x);
    const int height = std::abs(boxEnd_.y - boxStart_.y);
    // Every window pixel of the box, and the bounding rectangle of those on the picture. The
    // view maps columns and rows apart.
    std::vector<int> columns(static_cast<std::size_t>(width));
    std::vector<int> rows(static_cast<std::size_t>(height));
    for (int i = 0; i < width; ++i)
        columns[std::size_t(i)] = pixelAt(origin.x + x0 + i, false);
    for (int j = 0; j < height; ++j)
        rows[std::size_t(j)] = pixelAt(origin.y + y0 + j, true);
    const SampleMap map = sampleMap();
    // Cells off the picture stay zero.
    std::vector<std::uint16_t> samples(std::size_t(width) * std::size_t(height) * 4, 0);
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            std::uint16_t* s = &samples[(std::size_t(j) * std::size_t(width) + i) * 4];
            if (!sampleAt(map, columns[std::size_t(i)], rows[std::size_t(j)], s)) continue;
            left = std::min(left, i), right = std::max(right, i);
            top = std::min(top, j), bottom = std::max(bottom, j);
        }
    // No pixel of the box lay on the picture, so no stroke is sent.
    if (left > right) return;

    // A box is sent as a press without a sample, one drag carrying the block, then a release.
    sendStroke(ToolStroke::Press, nullptr);
    const int w = right - left + 1, h = bottom - top + 1;
    std::vector<std::uint16_t> block(std::size_t(w) * std::size_t(h) * 4);
    for (int j = 0; j < h; ++j)
        std::copy_n(&samples[(std::size_t(top + j) * std::size_t(width) + left) * 4],
                    std::size_t(w) * 4, &block[std::size_t(j) * std::size_t(w) * 4]);
    ToolStroke stroke;
    stroke.phase = ToolStroke::Drag;
    stroke.hasSample = true;
    // The block is local to this call, so the sink must copy whatever it keeps.
    stroke.block = block.data();
    stroke.blockWidth = w;
    stroke.blockHeight = h;
    sink_.applyToolStroke(stroke);
    sendStroke(ToolStroke::Release, nullptr);
}

// --- The layer tools ---------------------------------------------------------------------------

PreviewPoint VekImagePreview::pictureCentre() const {
    const wxSize size = viewer()->sourceSize();
    // The zoom counts as at least 1: an 800 x 600 source at zoom 0.5 puts the centre 400, 300 from
    // the origin.
    const double z = std::max(viewer()->zoom(), 1.0);
    double x = 0, y = 0;
    viewer()->windowToImage(x, y, false);
    return {x + size.x * z / 2, y + size.y * z / 2};
}

void VekImagePreview::beginLayerChange() {
    // The transforms as they were at the press enter the undo history as one step.
    layersBegun_ = true;
    set_.beginGroup();
    for (int layer = 0; layer < kVelkeyLayerCount; ++layer)
        layersMoved_[std::size_t(layer)] = ownParam(kLayerSwitches[layer]).value.boolean();
    for (int layer = 0; layer < kVelkeyLayerCount; ++layer)
        if (layersMoved_[std::size_t(layer)])
            postParamEvent(this, Nw::Host::Param::EVT_PARAM_BEGIN_CHANGE, kTransformParams[layer],
                           &set_.param(kTransformParams[layer]));
}

void VekImagePreview::dragLayers(const wxPoint& q, int modifiers) {
    const bool command = modifiers == wxMOD_CMD; // the Command key alone snaps
    // The drags are computed in device pixels, the same units as the viewer's zoom and picture
    // centre.
    const PreviewPoint a = devicePoint(anchor_), p = devicePoint(q);
    Transform drag;
    switch (strokeTool_) {
    case kToolMove:
        drag = moveDrag(a, p, viewer()->zoom(), command);
        break;
    case kToolRotate:
        drag = rotateDrag(a, p, pictureCentre(), command);
        break;
    default:
        drag = scaleDrag(a, p, pictureCentre(), command);
        break;
    }
    // The group begins on the first motion, so a press and release without a drag leaves no undo
    // step.
    if (!layersBegun_) beginLayerChange();
    for (int layer = 0; layer < kVelkeyLayerCount; ++layer) {
        if (!layersMoved_[std::size_t(layer)]) continue;
        // Composed with the transform at the press, so each motion replaces the previous one
        // rather than adding to it.
        state_.transforms[layer] = composeTransforms(drag, transformsAtPress_[layer]);
        captureVelkeyParam(set_, state_, kTransformParams[layer]);
        postParamEvent(this, Nw::Host::Param::EVT_PARAM_CHANGING, kTransformParams[layer],
                       &set_.param(kTransformParams[layer]));
    }
}

void VekImagePreview::endLayerChange() {
    // Cleared first, so the destructor does not end the group a second time.
    layersBegun_ = false;
    for (int layer = 0; layer < kVelkeyLayerCount; ++layer)
        if (layersMoved_[std::size_t(layer)])
            postParamEvent(this, Nw::Host::Param::EVT_PARAM_CHANGED, kTransformParams[layer],
                           &set_.param(kTransformParams[layer]));
    set_.endGroup();
}

// --- The stroke overlay ------------------------------------------------------------------------

void VekImagePreview::paintOverlay(wxDC& dc) {
    // Only box strokes and point strokes draw an overlay.
    if (stroke_ != Stroke::Box && (stroke_ != Stroke::Points || points_.empty())) return;
    std::unique_ptr<wxGraphicsContext> owned;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc) {
        // A context created here is owned and deleted with owned.
        owned.reset(wxGraphicsContext::CreateFromUnknownDC(dc));
        gc = owned.get();
    }
    if (!gc) return;
    // White drawn as the difference inverts what lies under it, as a white pen drawn with XOR
    // does, so the stroke shows over any picture.
    if (!gc->SetCompositionMode(wxCOMPOSITION_DIFF)) gc->SetCompositionMode(wxCOMPOSITION_XOR);
    const wxAntialiasMode antialias = gc->GetAntialiasMode();
    // Without antialiasing each covered pixel is inverted fully, not partly.
    gc->SetAntialiasMode(wxANTIALIAS_NONE);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    // Lines through pixel centres with square ends, each pixel covered once: the stroke's
    // points, or the box round from its top left corner, stopping below it.
    const wxPoint o = pictureOrigin();
    std::vector<wxPoint2DDouble> line;
    if (stroke_ == Stroke::Box) {
        const wxRect box(boxStart_ + o, boxEnd_ + o); // normalised
        const double left = box.x + 0.5, top = box.y + 0.5;
        const double right = box.GetRight() + 0.5, bottom = box.GetBottom() + 0.5;
        // The path stops one pixel below its starting corner, because a pixel drawn twice with
        // difference would be inverted back.
        line = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top + 1}};
    } else {
        line.reserve(points_.size());
        for (const wxPoint& p : points_)
            line.emplace_back(p.x + o.x + 0.5, p.y + o.y + 0.5);
    }
    // A single point is not a line, so it is drawn as a 1 x 1 square.
    if (line.size() == 1) {
        gc->SetBrush(*wxWHITE_BRUSH);
        gc->DrawRectangle(line.front().m_x - 0.5, line.front().m_y - 0.5, 1, 1);
    } else {
        wxPen pen(*wxWHITE, 1);
        pen.SetCap(wxCAP_PROJECTING);
        gc->SetPen(pen);
        gc->StrokeLines(line.size(), line.data());
    }
    // Antialiasing and normal composition are restored for whatever draws after the overlay.
    gc->SetAntialiasMode(antialias);
    gc->SetCompositionMode(wxCOMPOSITION_OVER);
}

void VekImagePreview::refreshStroke(const wxPoint& previous, const wxPoint& next) {
    // The part of the window where the overlay changed: the new segment, or the box's old and
    // new outlines (both within the bounds of its start and the two ends).
    const wxPoint o = pictureOrigin();
    // Refresh rectangles are made from the two window points; inflating by 2 covers the square
    // line ends and rounding.
    wxRect changed(previous + o, next + o);
    // For a box, the rectangle from its start to the old end covers the outline being erased.
    if (stroke_ == Stroke::Box) changed.Union(wxRect(boxStart_ + o, previous + o));
    RefreshRect(changed.Inflate(2), false);
}
