#pragma once
// FineTuneFrame: three sliders that move the key's surfaces at the colour a fine-tune stroke
// registered (Transparency, Remove Spill, Restore Details), and a swatch of that colour as
// the key leaves it. The sliders are the window's own parameters, outside the table: each
// change is applied as an amount on top of what earlier changes accumulated, the slider
// springs back to 0 when released, and the key texts record the whole change as one undo
// step in the main window.

#include <array>

#include <wx/panel.h>

#include "engine/types.h"
#include "ui/tool_window.h"

// The colour swatch: the colour over a grey checkerboard at the left, opaque at the right.
class FineTuneViewer : public wxPanel {
  public:
    FineTuneViewer(wxWindow* parent, wxWindowID id);
    void setColour(pixeli colour);
    pixeli colour() const { return colour_; }

  private:
    void onPaint(wxPaintEvent&);
    pixeli colour_{};
};

class FineTuneFrame : public ToolWindow {
  public:
    // Event ids of the three sliders' parameter events.
    enum : int {
        ID_REMOVE_SPILL = 1700000,
        ID_TRANSPARENCY = 1800000,
        ID_RESTORE_DETAILS = 1900000
    };

    FineTuneFrame(ToolWindowHost& host, Nw::Host::Param::Parameters& set);

    // After a fine-tune stroke: the amounts start again from the newly registered colour.
    void strokeApplied();
    // The key changed otherwise: the swatch shows it.
    void keyChanged();

    float accumulated(int kind) const { return accumulated_.at(std::size_t(kind)); }
    const FineTuneViewer& swatch() const { return *swatch_; }

  private:
    void onBeginChange(wxCommandEvent& event);
    void onChanging(wxCommandEvent& event);
    void onChanged(wxCommandEvent& event);
    // The parameter events of the key texts, sent to the main window.
    void postKeyEvents(wxEventType type, long flag = 0);
    // Own parameter of kind (CVelkeyBridge::KeySlider) as an amount.
    float amount(int kind) const;

    // By kind: Remove Spill, Transparency, Restore Details.
    std::array<Nw::Host::Param::Param, 3> own_;
    std::array<float, 3> accumulated_{};
    FineTuneViewer* swatch_;
};
