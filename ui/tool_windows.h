#pragma once
// ToolWindows: the five tool windows of one main window, each open from its toggle's press
// until it is closed. A window opens where its window-state parameter says ("x y"), or
// centred over the main window; closing it stores where it was.

#include <array>

#include "framework/param/parameters.h"
#include "ui/tool_window_host.h"

class FineTuneFrame;
class ToolWindow;

class ToolWindows {
  public:
    ToolWindows(ToolWindowHost& host, Nw::Host::Param::Parameters& set);

    // Opens the window of kind, showing every value, or raises it when open.
    void open(ToolKind kind);
    // Stores the windows' positions, then closes that window (nothing when closed).
    void close(ToolKind kind);
    // The final store (OK, Cancel, the main window closing), then every window closes.
    void closeAll();

    // Each shown window's position into its parameter as "x y". The parameter of a closed
    // window is emptied by a final store and left alone otherwise.
    void storePositions(bool final);

    // Every open window shows the values again (after undo, redo, a switch of pictures).
    void transferToWindows();
    // Every open window runs its enabling rules.
    void updateControls();

    ToolWindow* window(ToolKind kind) const { return windows_[std::size_t(kind)]; }
    FineTuneFrame* fineTune() const;

    // The window-state parameter of kind.
    static Nw::Host::Param::Index positionParam(ToolKind kind);

  private:
    ToolWindow* create(ToolKind kind);
    void place(ToolWindow& window);

    ToolWindowHost& host_;
    Nw::Host::Param::Parameters& set_;
    std::array<ToolWindow*, kToolKindCount> windows_{};
};
