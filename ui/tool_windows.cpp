/*
 * Keeps at most one window per ToolKind in windows_, indexed by the kind's value, and creates,
 * raises, places and destroys them. A window's position lives in the text parameter at
 * kParamAutomaskWindow plus the kind, written as "x y" by storePositions and read by place when
 * the window opens. A slot is nulled before its window is destroyed, so later calls see it closed.
 */
#include "ui/tool_windows.h"

#include <sstream>
#include <string>
#include <utility>

#include "plugin/parameters.h"
#include "ui/fine_tune_window.h"
#include "ui/settings_windows.h"

using namespace Nw::Host::Param;

ToolWindows::ToolWindows(ToolWindowHost& host, Parameters& set) : host_(host), set_(set) {}

Index ToolWindows::positionParam(ToolKind kind) {
    // Relies on the window-state parameters following kParamAutomaskWindow in ToolKind order, e.g.
    // SoftenMatte (4) maps to kParamAutomaskWindow + 4.
    return kParamAutomaskWindow + Index(kind);
}

FineTuneFrame* ToolWindows::fineTune() const {
    // The cast holds because create makes a FineTuneFrame for that slot; null while it is closed.
    return static_cast<FineTuneFrame*>(window(ToolKind::FineTune));
}

ToolWindow* ToolWindows::create(ToolKind kind) {
    switch (kind) {
    case ToolKind::AutoMask:
        return new AutoMaskFrame(host_, set_);
    case ToolKind::FineTune:
        return new FineTuneFrame(host_, set_);
    case ToolKind::LightWrap:
        return new LightWrapFrame(host_, set_);
    case ToolKind::RemoveNoise:
        return new RemoveNoiseFrame(host_, set_);
    case ToolKind::SoftenMatte:
        return new SoftenMatteFrame(host_, set_);
    }
    return nullptr;
}

void ToolWindows::open(ToolKind kind) {
    ToolWindow*& slot = windows_[std::size_t(kind)];
    if (slot) {
        slot->Raise();
        return;
    }
    slot = create(kind);
    // The close box: the main window releases the toggle, then the window closes here.
    slot->Bind(wxEVT_CLOSE_WINDOW, [this, kind](wxCloseEvent&) {
        host_.toolWindowClosed(kind);
        close(kind);
    });
    place(*slot);
    slot->Show();
    slot->updateControls();
}

void ToolWindows::place(ToolWindow& window) {
    // Text like "120 40" moves the window to (120, 40); an empty or malformed text fails the read
    // and the window is centred instead.
    std::istringstream text(set_.getText(positionParam(window.kind())));
    int x = 0, y = 0;
    if (text >> x >> y)
        window.Move(x, y);
    else
        window.CentreOnParent();
}

void ToolWindows::close(ToolKind kind) {
    ToolWindow*& slot = windows_[std::size_t(kind)];
    if (!slot) return;
    // Stored while this window is still shown, so its own position is kept; false leaves closed
    // windows' texts alone.
    storePositions(false);
    ToolWindow* closing = slot;
    slot = nullptr;
    closing->Destroy();
}

void ToolWindows::closeAll() {
    storePositions(true);
    for (ToolWindow*& slot : windows_)
        if (slot) std::exchange(slot, nullptr)->Destroy();
}

void ToolWindows::storePositions(bool final) {
    for (int k = 0; k < kToolKindCount; ++k) {
        const ToolWindow* window = windows_[std::size_t(k)];
        const Index index = positionParam(ToolKind(k));
        if (window && window->IsShown()) {
            const wxPoint at = window->GetPosition();
            set_.setText(std::to_string(at.x) + " " + std::to_string(at.y), index);
        } else if (final) {
            set_.setText("", index);
        }
    }
}

void ToolWindows::transferToWindows() {
    for (ToolWindow* window : windows_)
        if (window) window->TransferDataToWindow();
}

void ToolWindows::updateControls() {
    for (ToolWindow* window : windows_)
        if (window) window->updateControls();
}
