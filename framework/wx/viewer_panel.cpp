/*
 * Paints a viewer's picture inside a thin border, turns idle time into the viewer's pending
 * renders and repaints, pans the picture while the left button is captured, and passes menu and
 * accelerator commands to runViewerCommand. Paint and idle share refreshDisabled_: while Caps Lock
 * is down, paint shows a message and sets the flag, and idle repaints once the key is up, which
 * clears it. runPending steps the viewer's pending level down from Full or Render, through a
 * layout pass, to Repaint, and then to None with a refresh. Full screen records each sizer item it
 * hides or stretches and restores them in reverse order.
 */
#include "framework/wx/viewer_panel.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <initializer_list>

namespace Nw::Host::Param {

namespace {

// The commands the panel carries to its viewer, from its menu and the window's accelerators.
constexpr int kCommands[] = {wxID_ZOOM_IN,   wxID_ZOOM_OUT, wxID_ZOOM_FIT,  ID_SHOW_ORIGINAL,
                             wxID_UNDO,      wxID_REDO,     ID_FULL_SCREEN, ID_STORE_MARK,
                             ID_RECALL_MARK, wxID_RESET};

// Centres the text in window units by halving the leftover space; a 400 x 300 client with a 120 x
// 20 extent draws at (140, 140).
void drawCentred(wxDC& dc, const wxSize& size, const wxString& text) {
    dc.SetTextForeground(*wxWHITE);
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
}

// The recursive lookup also finds the window in nested sizers, so a sizer counts as holding it at
// any depth.
bool containsWindow(wxSizer* sizer, wxWindow* window) {
    return sizer->GetItem(window, true) != nullptr;
}

} // namespace

// Keeps what entering full screen changed: the sizer items with their former proportion and
// visibility, in the order they were visited, and the top-level window's former minimum size.
struct ViewerPanel::FullScreenState {
    struct Item {
        wxSizerItem* item;
        int proportion;
        bool shown;
    };
    std::vector<Item> items;
    wxSize minSize;

    // Hides every item of sizer that does not hold window; the ones that do fill the space.
    void keepOnly(wxSizer* sizer, wxWindow* window) {
        for (wxSizerItem* item : sizer->GetChildren()) {
            // Each item is recorded before it is touched. A nested sizer's items are appended
            // after their parent's item, so replaying the list backwards restores children before
            // parents.
            items.push_back({item, item->GetProportion(), item->IsShown()});
            const bool holds = (item->IsWindow() && item->GetWindow() == window) ||
                               (item->IsSizer() && containsWindow(item->GetSizer(), window));
            if (!holds) {
                item->Show(false);
                continue;
            }
            // Only the items holding the window are stretched, so they take the space the hidden
            // items leave.
            item->SetProportion(1);
            if (item->IsSizer()) keepOnly(item->GetSizer(), window);
        }
    }
};

// The paint handler clears the background itself (wxBG_STYLE_PAINT), and a resize repaints the
// whole panel, because the border and the centred messages depend on the full size.
ViewerPanel::ViewerPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_PAINT, &ViewerPanel::onPaint, this);
    Bind(wxEVT_IDLE, &ViewerPanel::onIdle, this);
    Bind(wxEVT_LEFT_DOWN, &ViewerPanel::onLeftDown, this);
    Bind(wxEVT_MOTION, &ViewerPanel::onMotion, this);
    Bind(wxEVT_LEFT_UP, &ViewerPanel::onLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ViewerPanel::onCaptureLost, this);
    Bind(wxEVT_RIGHT_DOWN, &ViewerPanel::onRightDown, this);
    // These bindings serve the popup menu, whose events reach the panel.
    for (int id : kCommands)
        Bind(wxEVT_MENU, &ViewerPanel::onCommand, this, id);
    // The window's accelerators and Escape reach the top-level window.
    if (wxWindow* top = wxGetTopLevelParent(this)) {
        for (int id : kCommands)
            top->Bind(wxEVT_MENU, &ViewerPanel::onCommand, this, id);
        top->Bind(wxEVT_CHAR_HOOK, &ViewerPanel::onCharHook, this);
    }
}

ViewerPanel::~ViewerPanel() {
    // Releases any capture left by an unfinished drag before the window goes away.
    if (HasCapture()) ReleaseMouse();
    if (wxWindow* top = wxGetTopLevelParent(this)) {
        for (int id : kCommands)
            top->Unbind(wxEVT_MENU, &ViewerPanel::onCommand, this, id);
        top->Unbind(wxEVT_CHAR_HOOK, &ViewerPanel::onCharHook, this);
    }
}

void ViewerPanel::setViewer(std::unique_ptr<ViewerBase> viewer) {
    viewer_ = std::move(viewer);
    // The viewer's full-screen command calls back into the panel. The panel owns the viewer, so
    // the captured pointer lasts as long as the viewer does.
    if (viewer_) viewer_->fullScreenHandler = [this] { toggleFullScreen(); };
    Refresh(false);
}

std::vector<wxAcceleratorEntry> ViewerPanel::acceleratorEntries() {
    std::vector<wxAcceleratorEntry> entries;
    const auto add = [&](int key, int command, int flags = wxACCEL_CMD) {
        entries.emplace_back(flags, key, command);
    };
    add('i', wxID_ZOOM_IN);
    add('o', wxID_ZOOM_OUT);
    add('=', wxID_ZOOM_IN);
    add('+', wxID_ZOOM_IN);
    add('-', wxID_ZOOM_OUT);
    add(WXK_ADD, wxID_ZOOM_IN);
    add(WXK_SUBTRACT, wxID_ZOOM_OUT);
    add(WXK_NUMPAD_ADD, wxID_ZOOM_IN);
    add(WXK_NUMPAD_SUBTRACT, wxID_ZOOM_OUT);
    add('r', wxID_ZOOM_FIT);
    add('g', ID_SHOW_ORIGINAL);
    // Shift-Ctrl-Z is added before the plain Ctrl-Z entry for the same key.
    add('z', wxID_REDO, wxACCEL_CMD | wxACCEL_SHIFT);
    add('z', wxID_UNDO);
    add('f', ID_FULL_SCREEN);
    return entries;
}

// The check mark and the undo and redo states are read when the menu is built. Without a viewer,
// every item stays enabled and unchecked.
std::unique_ptr<wxMenu> ViewerPanel::contextMenu() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(wxID_ZOOM_IN, "Zoom In\tCtrl++");
    menu->Append(wxID_ZOOM_OUT, "Zoom Out\tCtrl+-");
    menu->Append(wxID_ZOOM_FIT, "Reset Viewer\tCtrl+R");
    menu->AppendCheckItem(ID_SHOW_ORIGINAL, "Show Original\tCtrl+G");
    menu->Append(wxID_UNDO, "Undo\tCtrl+Z");
    menu->Append(wxID_REDO, "Redo\tShift-Ctrl-Z");
    menu->Append(ID_FULL_SCREEN,
                 isFullScreen() ? "Exit Fullscreen\tCtrl+F" : "View Fullscreen\tCtrl+F");
    if (viewer_) {
        menu->Check(ID_SHOW_ORIGINAL, viewer_->showOriginal());
        menu->Enable(wxID_UNDO, !viewer_->parameters().undoList().empty());
        menu->Enable(wxID_REDO, !viewer_->parameters().redoList().empty());
    }
    return menu;
}

bool ViewerPanel::capsLockDown() const {
    return wxGetKeyState(WXK_CAPITAL);
}

// Insets 2 window units on every side and converts to device pixels. A 404 x 304 client at scale 2
// gives {4, 4, 800, 600}.
wxRect ViewerPanel::drawRect() const {
    const wxSize size = GetClientSize();
    const double cs = GetContentScaleFactor();
    return {int(2 * cs), int(2 * cs), int((size.x - 4) * cs), int((size.y - 4) * cs)};
}

void ViewerPanel::onPaint(wxPaintEvent&) {
    // The paint DC is made before the reentry check, so a nested paint event still gets its DC.
    wxPaintDC dc(this);
    if (painting_) return;
    painting_ = true;
    const wxSize size = GetClientSize();
    // Reset first, so every early return and message path reports -1.
    lastState_ = -1;
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (size.x < 16 || size.y < 16 || !viewer_) {
        painting_ = false;
        return;
    }
    // Caps Lock is checked before the failure message, and only this branch sets refreshDisabled_.
    // A failed render keeps the flag as it was.
    if (capsLockDown()) {
        refreshDisabled_ = true;
        drawCentred(dc, size, kRefreshDisabledText);
    } else if (viewer_->renderFailed()) {
        drawCentred(dc, size, kRenderFailedText);
    } else {
        refreshDisabled_ = false;
        const int state = viewer_->displayPreview(&dc, drawRect());
        lastState_ = state;
        if (state == ViewerBase::StateOriginal) {
            dc.SetTextForeground(wxColour(255, 255, 0));
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            const wxSize extent = dc.GetTextExtent("Original");
            dc.DrawText("Original", size.x - 8 - extent.x, 8);
            dc.SetPen(wxPen(wxColour(255, 255, 0), 1));
        } else {
            dc.SetPen(state == ViewerBase::StateFailed ? *wxRED_PEN : *wxGREY_PEN);
        }
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // A one-pixel frame around the whole client area, in the colour chosen for the draw state,
        // drawn in the 2-unit margin left by drawRect.
        dc.DrawRectangle(0, 0, size.x, size.y);
        paintOverlay(dc);
    }
    painting_ = false;
}

void ViewerPanel::layoutPass() {
    if (viewer_) viewer_->displayPreview(nullptr, drawRect());
}

// Does nothing and returns false while a drawing pass holds the render lock or renders are held,
// so the level stays for a later idle event.
bool ViewerPanel::runPending() {
    if (!viewer_ || !viewer_->renderLockFree()) return false;
    const int level = viewer_->pendingLevel();
    if (level == ViewerBase::PendingFull) {
        viewer_->invalidateCache();
        layoutPass();
        viewer_->setPendingLevel(ViewerBase::PendingRepaint);
    } else if (level == ViewerBase::PendingRender) {
        // With Caps Lock down, the render is skipped but the level still drops to Repaint.
        if (!capsLockDown()) layoutPass();
        viewer_->setPendingLevel(ViewerBase::PendingRepaint);
    }
    // The lock is checked again because the layout pass just ran. If it is busy, Repaint stays
    // pending.
    if (viewer_->pendingLevel() == ViewerBase::PendingRepaint && viewer_->renderLockFree()) {
        viewer_->setPendingLevel(ViewerBase::PendingNone);
        Refresh(false);
    }
    return level != ViewerBase::PendingNone;
}

void ViewerPanel::onIdle(wxIdleEvent& event) {
    // Skipped first so other idle handlers still run. The viewer's idle hook runs on every idle
    // event, whatever branch is taken.
    event.Skip();
    if (!viewer_) return;
    if (refreshDisabled_) {
        // Repainting clears the flag; the pending work runs at a later idle event.
        if (!capsLockDown()) Refresh(false);
    } else if (viewer_->pendingLevel() != ViewerBase::PendingNone && !capsLockDown() &&
               !viewer_->renderFailed()) {
        runPending();
    }
    viewer_->idle();
}

void ViewerPanel::onLeftDown(wxMouseEvent& event) {
    if (!viewer_) return;
    const double cs = GetContentScaleFactor();
    // The anchor is the mouse position minus the pan in window units. With a pan of (200, 100)
    // device pixels at scale 2 and a click at (50, 60), the anchor is (-50, 10). Moving to (60,
    // 60) then gives setPan(110, 50), which is stored as (220, 100).
    anchor_ = event.GetPosition() - wxPoint(int(viewer_->panX() / cs), int(viewer_->panY() / cs));
    SetCursor(wxCursor(wxCURSOR_SIZING));
    if (!HasCapture()) CaptureMouse();
}

void ViewerPanel::onMotion(wxMouseEvent& event) {
    // Motion without capture is ignored, so only a drag started here pans.
    if (!viewer_ || !HasCapture()) return;
    const wxPoint pan = event.GetPosition() - anchor_;
    viewer_->setPan(pan.x, pan.y);
}

void ViewerPanel::onLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxCursor(wxCURSOR_HAND));
}

void ViewerPanel::onCaptureLost(wxMouseCaptureLostEvent&) {
    // Capture is already gone here; only the cursor is restored.
    SetCursor(wxCursor(wxCURSOR_HAND));
}

void ViewerPanel::onRightDown(wxMouseEvent& event) {
    std::unique_ptr<wxMenu> menu = contextMenu();
    // PopupMenu returns after the menu closes, so the menu can be freed at the end of scope.
    PopupMenu(menu.get(), event.GetPosition());
}

void ViewerPanel::onCommand(wxCommandEvent& event) {
    if (!viewer_) {
        event.Skip();
        return;
    }
    // Ids the viewer does not handle are skipped so they continue to other handlers.
    if (!runViewerCommand(*viewer_, event.GetId())) event.Skip();
}

void ViewerPanel::onCharHook(wxKeyEvent& event) {
    // Escape is consumed only to leave full screen; every other key goes on.
    if (event.GetKeyCode() == WXK_ESCAPE && isFullScreen()) {
        toggleFullScreen();
        return;
    }
    event.Skip();
}

bool ViewerPanel::isFullScreen() const {
    auto* top =
        dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<ViewerPanel*>(this)));
    return top && top->IsFullScreen();
}

void ViewerPanel::toggleFullScreen() {
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
    if (!top) return;
    if (!fullScreen_) {
        fullScreen_ = std::make_unique<FullScreenState>();
        // Climbs from the panel to the top-level window. In each parent's sizer it keeps only the
        // item holding the current window, so the panel ends up filling the screen.
        for (wxWindow* w = this; w && w != top; w = w->GetParent())
            if (wxSizer* sizer = w->GetParent() ? w->GetParent()->GetSizer() : nullptr)
                fullScreen_->keepOnly(sizer, w);
        fullScreen_->minSize = top->GetMinSize();
        // The former minimum size is cleared while full screen and restored on leaving.
        top->SetMinSize(wxDefaultSize);
        top->ShowFullScreen(true, wxFULLSCREEN_ALL);
        top->Layout();
        return;
    }
    // Reverse order undoes nested changes before their parents, matching how keepOnly recorded
    // them.
    for (auto it = fullScreen_->items.rbegin(); it != fullScreen_->items.rend(); ++it) {
        it->item->Show(it->shown);
        it->item->SetProportion(it->proportion);
    }
    top->SetMinSize(fullScreen_->minSize);
    fullScreen_.reset();
    top->ShowFullScreen(false);
    top->Layout();
}

} // namespace Nw::Host::Param
