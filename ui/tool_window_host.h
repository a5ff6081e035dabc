#pragma once
// What a tool window asks of the main window that opens it.

#include "framework/param/param.h"

class CVelkeyBridge;
class wxWindow;

namespace Nw::Host::Param {
class ParamViewer;
}

// The five tool windows, in the order of their window-state parameters.
enum class ToolKind : int { AutoMask, FineTune, LightWrap, RemoveNoise, SoftenMatte };
inline constexpr int kToolKindCount = 5;

class ToolWindowHost {
  public:
    // The tool windows' parent: they copy its accelerators, and the Fine Tune window sends it
    // the key texts' parameter events.
    virtual wxWindow& mainWindow() = 0;
    virtual CVelkeyBridge& keyingState() = 0;
    // The preview the tool windows' changes refresh; null when there is none.
    virtual Nw::Host::Param::ParamViewer* preview() = 0;
    // A tool window's control changed the table's parameter at index: apply it as a change
    // from the main window's own controls is applied.
    virtual void parameterChanged(Nw::Host::Param::Index index) = 0;
    // The user closed that window with its close box: release its toggle (for Fine Tune,
    // choose the select tool instead).
    virtual void toolWindowClosed(ToolKind kind) = 0;

  protected:
    ~ToolWindowHost() = default;
};
