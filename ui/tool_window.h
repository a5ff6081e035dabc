#pragma once
// ToolWindow: what the five tool windows share. A small floating window on the plug-in's
// parameter set (same undo history as the main window), with the main window's accelerators,
// rows of label + number + slider bound to parameters, and controls enabled by a rule.
// Its parameter events stop here: changes to table parameters reach the main window through
// ToolWindowHost::parameterChanged, so each change is recorded once.

#include <functional>
#include <vector>

#include "framework/wx/param_dialog.h"
#include "ui/tool_window_host.h"

class wxFlexGridSizer;
class wxPanel;
class wxSizer;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// Control ids of the tool windows (the main window's own run from 10000 to 10055).
enum ToolWindowControl : int {
    ID_AUTOMASK_ALWAYS_ON = 10056,
    ID_AUTOMASK_RADIUS = 10057,       // label, text 10058, slider 10059
    ID_AUTOMASK_SPILL = 10060,        // label, text 10061, slider 10062
    ID_AUTOMASK_CORRECTION = 10063,   // label, text 10064, slider 10065
    ID_FINETUNE_TRANSPARENCY = 10066, // text, slider 10067
    ID_FINETUNE_SPILL = 10068,        // text, slider 10069
    ID_FINETUNE_DETAILS = 10070,      // text, slider 10071
    ID_FINETUNE_SWATCH = 10072,
    ID_NOISE_TOLERANCE = 10073, // label, text 10074, slider 10075
    ID_NOISE_OFF = 10076,       // then small, medium, large: 10077-10079
    ID_SOFTEN = 10080,          // label, text 10081, slider 10082
    ID_SHRINK = 10083,          // label, text 10084, slider 10085
    ID_SOFTEN_IN_ONLY = 10086,
    ID_LIGHTWRAP_RADIUS = 10087,     // label, text 10088, slider 10089
    ID_LIGHTWRAP_BRIGHTNESS = 10090, // label, text 10091, slider 10092
    ID_LIGHTWRAP_BLEND = 10093,      // label, choice 10094
    ID_AUTOMASK_METHOD = 10095,      // label, choice 10096
};

class ToolWindow : public Nw::Host::Param::ParamSubFrame {
  public:
    ToolKind kind() const { return kind_; }

    // Runs every enabling rule.
    void updateControls() override;

  protected:
    ToolWindow(ToolWindowHost& host, Nw::Host::Param::Parameters& set, ToolKind kind,
               const wxString& title);

    struct Setting {
        wxStaticText* label;
        wxTextCtrl* text;
        wxSlider* slider;
    };
    // A row of rows (three columns): label, number text and slider, each with the label as
    // tooltip, bound to param at index (the slider is made with travel 0-100, binding sets it).
    Setting addSetting(wxFlexGridSizer& rows, const wxString& label, int labelId, int textId,
                       int sliderId, Nw::Host::Param::Param& param, Nw::Host::Param::Index index);
    // A three-column sizer for addSetting.
    static wxFlexGridSizer* makeRows();
    // The controls are enabled exactly while rule() holds.
    void enableWhile(std::vector<wxWindow*> controls, std::function<bool()> rule);
    // Puts content in the window and fits the window to it.
    void finish(wxSizer* content);

    wxPanel* panel() const { return panel_; }
    ToolWindowHost& host() const { return host_; }

  private:
    struct Rule {
        std::vector<wxWindow*> controls;
        std::function<bool()> holds;
    };

    ToolWindowHost& host_;
    ToolKind kind_;
    wxPanel* panel_;
    std::vector<Rule> rules_;
};
