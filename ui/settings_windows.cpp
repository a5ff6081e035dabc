/*
 * Builds the four settings-only tool windows on the shared ToolWindow base. Each constructor lays
 * out controls in the panel, binds each to its parameter index through bindControl or
 * bindRadioGroup, registers enabling rules over those controls, and ends with finish, which puts
 * the sizer in the window and fits it. The rules only read the parameter set when the base's
 * updateControls runs, not during construction.
 */
#include "ui/settings_windows.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "framework/wx/param_binding.h"
#include "plugin/parameters.h"
#include "ui/icons.h"

using namespace Nw::Host::Param;

namespace {

// Adds one check box with its label as tooltip and 8 DIP of space under it, bound to the parameter
// at index; it is returned so a caller can put it in an enabling rule.
wxCheckBox* addCheckBox(wxWindow* parent, wxSizer& sizer, int id, const wxString& label,
                        Parameters& set, Index index) {
    auto* box = new wxCheckBox(parent, id, label);
    box->SetToolTip(label);
    sizer.Add(box, 0, wxBOTTOM, parent->FromDIP(8));
    bindControl(set.param(index), index, box);
    return box;
}

} // namespace

AutoMaskFrame::AutoMaskFrame(ToolWindowHost& host, Parameters& set)
    : ToolWindow(host, set, ToolKind::AutoMask, "Auto Mask") {
    auto* content = new wxBoxSizer(wxVERTICAL);
    // The Auto Mask window registers no enabling rule, so every control in it stays enabled
    // whatever the parameters hold.
    addCheckBox(panel(), *content, ID_AUTOMASK_ALWAYS_ON, "Always On", set, kParamAutomaskEnable);
    wxFlexGridSizer* rows = makeRows();
    auto* methodLabel = new wxStaticText(panel(), ID_AUTOMASK_METHOD, "Method");
    // The choice's id follows its label's, as the id plan for ID_AUTOMASK_METHOD gives; items are
    // appended in order, Classic at position 0 and Guided at 1.
    auto* method = new wxChoice(panel(), ID_AUTOMASK_METHOD + 1);
    method->Append("Classic");
    method->Append("Guided");
    method->SetToolTip("Method: Classic grows the backing by the radius; Guided reads the "
                       "picture's layout and keeps translucent parts such as hair");
    rows->Add(methodLabel, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(method, 0, wxEXPAND);
    // A spacer fills the third column so the next addSetting row starts at the label column;
    // without it every later row would shift by one cell.
    rows->AddSpacer(0);
    bindControl(set.param(kParamAutomaskMethod), kParamAutomaskMethod, method);
    addSetting(*rows, "Radius", ID_AUTOMASK_RADIUS, ID_AUTOMASK_RADIUS + 1, ID_AUTOMASK_RADIUS + 2,
               set.param(kParamAutomaskRadius), kParamAutomaskRadius);
    addSetting(*rows, "Spill Suppression", ID_AUTOMASK_SPILL, ID_AUTOMASK_SPILL + 1,
               ID_AUTOMASK_SPILL + 2, set.param(kParamAutomaskEaseBleach),
               kParamAutomaskEaseBleach);
    addSetting(*rows, "Color Correction", ID_AUTOMASK_CORRECTION, ID_AUTOMASK_CORRECTION + 1,
               ID_AUTOMASK_CORRECTION + 2, set.param(kParamAutomaskColorCorrection),
               kParamAutomaskColorCorrection);
    content->Add(rows, 1, wxEXPAND);
    finish(content);
}

LightWrapFrame::LightWrapFrame(ToolWindowHost& host, Parameters& set)
    : ToolWindow(host, set, ToolKind::LightWrap, "Light Wrap") {
    wxFlexGridSizer* rows = makeRows();
    const Setting radius = addSetting(*rows, "Radius", ID_LIGHTWRAP_RADIUS, ID_LIGHTWRAP_RADIUS + 1,
                                      ID_LIGHTWRAP_RADIUS + 2, set.param(kParamLightWrapRadius),
                                      kParamLightWrapRadius);
    const Setting brightness =
        addSetting(*rows, "Brightness", ID_LIGHTWRAP_BRIGHTNESS, ID_LIGHTWRAP_BRIGHTNESS + 1,
                   ID_LIGHTWRAP_BRIGHTNESS + 2, set.param(kParamLightWrapBrightness),
                   kParamLightWrapBrightness);
    auto* blendLabel = new wxStaticText(panel(), ID_LIGHTWRAP_BLEND, "Blend Mode");
    auto* blend = new wxChoice(panel(), ID_LIGHTWRAP_BLEND + 1);
    blend->SetToolTip("Blend Mode");
    rows->Add(blendLabel, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(blend, 0, wxEXPAND);
    rows->AddSpacer(0);
    bindControl(set.param(kParamLightWrapBlendMode), kParamLightWrapBlendMode, blend);
    // The set is captured by reference, so each run of the rule reads the current
    // kParamLightWrapEnable, not the value at construction.
    enableWhile({radius.label, radius.text, radius.slider, brightness.label, brightness.text,
                 brightness.slider, blendLabel, blend},
                [&set] { return set.getBool(kParamLightWrapEnable); });
    // The grid itself is the content, since nothing sits outside the rows in this window.
    finish(rows);
}

SoftenMatteFrame::SoftenMatteFrame(ToolWindowHost& host, Parameters& set)
    : ToolWindow(host, set, ToolKind::SoftenMatte, "Soften Matte") {
    auto* content = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* rows = makeRows();
    const Setting soften =
        addSetting(*rows, "Soften Matte", ID_SOFTEN, ID_SOFTEN + 1, ID_SOFTEN + 2,
                   set.param(kParamSoftenMatte), kParamSoftenMatte);
    const Setting shrink =
        addSetting(*rows, "Shrink Matte", ID_SHRINK, ID_SHRINK + 1, ID_SHRINK + 2,
                   set.param(kParamShrinkMatte), kParamShrinkMatte);
    // The grid takes spare height and leaves 8 DIP above the check box added after it.
    content->Add(rows, 1, wxEXPAND | wxBOTTOM, FromDIP(8));
    wxCheckBox* inOnly =
        addCheckBox(panel(), *content, ID_SOFTEN_IN_ONLY, "In Only", set, kParamBlurInward);
    // In Only shares the sliders' rule, so all seven controls switch together with
    // kParamSoftenEnable.
    enableWhile({soften.label, soften.text, soften.slider, shrink.label, shrink.text, shrink.slider,
                 inOnly},
                [&set] { return set.getBool(kParamSoftenEnable); });
    finish(content);
}

RemoveNoiseFrame::RemoveNoiseFrame(ToolWindowHost& host, Parameters& set)
    : ToolWindow(host, set, ToolKind::RemoveNoise, "Remove Noise") {
    auto* content = new wxBoxSizer(wxVERTICAL);
    auto* sizes = new wxBoxSizer(wxHORIZONTAL);
    std::vector<wxToggleButtonBase*> buttons;
    const Param& grain = set.param(kParamGrainType);
    // Icon names in the order of the grain type's items, with button ids ID_NOISE_OFF to
    // ID_NOISE_OFF + 3.
    const char* icons[] = {"RN_Off", "RN_Small", "RN_Med", "RN_Large"};
    for (int item = 0; item < 4; ++item) {
        auto* button =
            new wxBitmapToggleButton(panel(), ID_NOISE_OFF + item, loadIcon(icons[item]));
        // Tooltips come from the parameter's own item names; at() throws std::out_of_range when it
        // lists fewer than four.
        button->SetToolTip(wxString::FromUTF8(grain.itemNames.at(std::size_t(item))));
        sizes->Add(button, 0, wxRIGHT, FromDIP(4));
        buttons.push_back(button);
    }
    // The four toggles form one radio group over kParamGrainType, in the order they were pushed.
    bindRadioGroup(set.param(kParamGrainType), kParamGrainType, buttons);
    content->Add(sizes, 0, wxBOTTOM, FromDIP(8));
    wxFlexGridSizer* rows = makeRows();
    const Setting tolerance =
        addSetting(*rows, "Tolerance", ID_NOISE_TOLERANCE, ID_NOISE_TOLERANCE + 1,
                   ID_NOISE_TOLERANCE + 2, set.param(kParamGrainTolerance), kParamGrainTolerance);
    content->Add(rows, 1, wxEXPAND);
    // Tolerance is enabled for any grain type other than 0, e.g. 1 for the second button; at 0,
    // the button with the RN_Off icon, it is greyed.
    enableWhile({tolerance.label, tolerance.text, tolerance.slider},
                [&set] { return set.getInt(kParamGrainType) != 0; });
    finish(content);
}
