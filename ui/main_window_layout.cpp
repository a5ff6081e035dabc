// The main window's controls: ids, icons, tooltips, sections in their order, and bindings.

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <vector>

#include "framework/wx/color_button.h"
#include "framework/wx/param_binding.h"
#include "framework/wx/radio_validator.h"
#include "plugin/parameters.h"
#include "ui/icons.h"
#include "ui/image_lists.h"
#include "ui/main_window.h"

using namespace Nw::Host::Param;

// Builds the window's content; a friend of VelkeyUIBase, used once by its constructor.
class MainWindowLayout {
  public:
    // Keeps the window and a reference to the parameter set its parameters() gives. Every binding
    // below that uses set_ goes to that one set, while the preview's own switches go through
    // w_.previewParam instead.
    explicit MainWindowLayout(VelkeyUIBase& w) : w_(w), set_(w.parameters()) {}
    void build();

  private:
    // When loadIcon's bundle is not OK, a plain bitmap of kIconSize by kIconSize stands in, so a
    // missing icon still leaves a button of icon size.
    static wxBitmapBundle icon(const char* name) {
        wxBitmapBundle b = loadIcon(name);
        return b.IsOk() ? b : wxBitmapBundle(wxBitmap(kIconSize, kIconSize));
    }
    // toggle, button and textToggle each create the control under the given parent with the id and
    // a tooltip; the caller must still place it with add or a sizer call.
    wxBitmapToggleButton* toggle(wxWindow* parent, int id, const char* iconName,
                                 const wxString& tip) {
        auto* b = new wxBitmapToggleButton(parent, id, icon(iconName));
        b->SetToolTip(tip);
        return b;
    }
    wxBitmapButton* button(wxWindow* parent, int id, const char* iconName, const wxString& tip) {
        auto* b = new wxBitmapButton(parent, id, icon(iconName));
        b->SetToolTip(tip);
        return b;
    }
    wxToggleButton* textToggle(wxWindow* parent, int id, const wxString& label,
                               const wxString& tip) {
        auto* b = new wxToggleButton(parent, id, label);
        b->SetToolTip(tip);
        return b;
    }
    // A titled section; controls go into its static box.
    wxStaticBoxSizer* section(wxSizer& column, const wxString& title) {
        // The box is a child of side_, so side_ must exist before any section is made; build
        // creates the scrolled window before calling viewOptions. Each section gets 6 DIP below
        // it.
        auto* box = new wxStaticBoxSizer(wxVERTICAL, side_, title);
        column.Add(box, 0, wxEXPAND | wxBOTTOM, w_.FromDIP(6));
        return box;
    }
    // Each call starts a new horizontal line in the box, spread full width with a 3 DIP border all
    // round; callers reassign r to move on to the next line.
    wxBoxSizer* row(wxStaticBoxSizer& box) {
        auto* r = new wxBoxSizer(wxHORIZONTAL);
        box.Add(r, 0, wxEXPAND | wxALL, w_.FromDIP(3));
        return r;
    }
    void add(wxSizer& r, wxWindow* control, int proportion = 0) {
        // Centres the control vertically and leaves a 4 DIP gap on its right. Proportion 1 lets a
        // slider or choice take the row's spare width.
        r.Add(control, proportion, wxALIGN_CENTER_VERTICAL | wxRIGHT, w_.FromDIP(4));
    }
    // Text and slider (made with travel 0-100, binding sets it) bound to the parameter.
    void numberRow(wxStaticBoxSizer& box, wxSizer& r, int textId, const wxString& tip, Index index,
                   std::vector<wxWindow*>* controls = nullptr) {
        wxWindow* parent = box.GetStaticBox();
        auto* text = new wxTextCtrl(parent, textId, wxEmptyString, wxDefaultPosition,
                                    wxSize(w_.FromDIP(56), -1), wxTE_PROCESS_ENTER | wxTE_RIGHT);
        // The slider takes textId + 1, so each number row uses two consecutive ids. Examples are
        // ID_LIGHTING_GRID and ID_LIGHTING_GRID + 1, or in move ID_BACKDROP_BLUR + 1 and + 2 after
        // the label has taken ID_BACKDROP_BLUR.
        auto* slider = new wxSlider(parent, textId + 1, 0, 0, 100);
        text->SetToolTip(tip);
        slider->SetToolTip(tip);
        add(r, text);
        add(r, slider, 1);
        bindControl(set_.param(index), index, text, slider);
        // When a list is given, the text goes in first and the slider second; advancedSpill passes
        // w_.lightingControls_ to collect the Lighting Grid pair.
        if (controls) controls->insert(controls->end(), {text, slider});
    }
    wxStaticText* label(wxStaticBoxSizer& box, wxSizer& r, const wxString& text,
                        int id = wxID_ANY) {
        auto* l = new wxStaticText(box.GetStaticBox(), id, text);
        add(r, l);
        return l;
    }
    void tool(wxWindow* parent, wxSizer& r, int item, int id, const char* iconName,
              const wxString& tip) {
        wxBitmapToggleButton* b = toggle(parent, id, iconName, tip);
        add(r, b);
        // item is a slot of w_.toolToggles_, which build sizes to kPreviewToolCount first, so at()
        // throws std::out_of_range past that count. Slots follow the order of the table in
        // previewToolMode: sampling tools 0 to 7, move, rotate and scale 8 to 10, pan 11, zoom 12,
        // plus kToolFineTune. A slot never filled reaches bindGroups as nullptr.
        w_.toolToggles_.at(std::size_t(item)) = b;
    }

    void topRow(wxSizer& column);
    void viewOptions(wxSizer& column);
    void displayOptions(wxSizer& column);
    void fixMatte(wxSizer& column);
    void masking(wxSizer& column);
    void removeSpill(wxSizer& column);
    void advancedSpill(wxSizer& column);
    void move(wxSizer& column);
    wxSizer* previewColumn();
    wxSizer* pictureList(wxStaticBoxSizer& box, const wxString& title, int frontId, Index index,
                         bool backdrop, const wxString& what);
    void bindGroups();

    VelkeyUIBase& w_;
    Parameters& set_;
    wxScrolledWindow* side_ = nullptr; // the sections, scrolled on a small screen
};

void MainWindowLayout::topRow(wxSizer& column) {
    // These buttons are children of the window itself, not of side_, so they stay above the
    // scrolled sections; build adds this row to the left column before side_.
    w_.topRow_ = new wxBoxSizer(wxHORIZONTAL);
    add(*w_.topRow_, button(&w_, wxID_RESET, "AP_ResetIconAll", "Reset All"));
    add(*w_.topRow_, button(&w_, ID_STORE_MARK, "AP_MarkIcon", "Store Mark"));
    add(*w_.topRow_, button(&w_, ID_RECALL_MARK, "AP_RecallIcon", "Revert to Mark"));
    column.Add(w_.topRow_, 0, wxEXPAND | wxBOTTOM, w_.FromDIP(6));
}

void MainWindowLayout::viewOptions(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "View Options");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    // Ids run from ID_VIEW_COMPOSITE to ID_VIEW_COMPOSITE + 3. Each button's place in the list is
    // the kParamMaskMode value it stands for, as the nullptr places in displayOptions show:
    // Composite 0, Matte 1, Subject Only 2, Background Only 3.
    const std::vector<wxToggleButtonBase*> views = {
        toggle(p, ID_VIEW_COMPOSITE, "VP_CompIcon", "Composite"),
        toggle(p, ID_VIEW_COMPOSITE + 1, "VP_MaskIcon", "Matte"),
        toggle(p, ID_VIEW_COMPOSITE + 2, "VP_FGIcon", "Subject Only"),
        toggle(p, ID_VIEW_COMPOSITE + 3, "VP_BGIcon", "Background Only")};
    for (wxToggleButtonBase* v : views)
        add(*r, v);
    bindRadioGroup(set_.param(kParamMaskMode), kParamMaskMode, views);
}

void MainWindowLayout::displayOptions(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "Display Options");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    wxBitmapToggleButton* overColour =
        toggle(p, ID_BG_COLOR_MODE, "DO_CompColor", "Composite over Colour");
    w_.colorButton_ =
        new ColorButton(p, ID_BG_COLOR, wxDefaultPosition, wxSize(w_.FromDIP(34), w_.FromDIP(34)));
    w_.colorButton_->SetToolTip("Background Colour");
    wxBitmapToggleButton* overLayer =
        toggle(p, ID_BG_LAYER_MODE, "DO_CompShowsLayer", "Composite over Layer");
    wxBitmapToggleButton* transparent = toggle(p, ID_TRANSPARENT, "DO_Trans", "Transparent");
    wxBitmapToggleButton* split = toggle(p, ID_SPLIT, "DO_Split", "Split Transparency");
    w_.layerChoice_ = new wxChoice(p, ID_LAYER_CHOICE);
    w_.layerChoice_->SetToolTip("Background Layer");
    for (wxWindow* c : std::initializer_list<wxWindow*>{overColour, w_.colorButton_, overLayer,
                                                        transparent, split, w_.layerChoice_})
        add(*r, c);
    bindControl(set_.param(kParamBgColor), kParamBgColor, w_.colorButton_);
    bindControl(set_.param(kParamBackgroundLayer), kParamBackgroundLayer, w_.layerChoice_);
    // "background file" and "opaque" have no button: they hold while no button is down.
    bindRadioGroup(set_.param(kParamBackgroundMode), kParamBackgroundMode,
                   {overColour, nullptr, overLayer});
    // Place 0, no transparency, has no button, so it holds while Transparent and Split are both
    // up. Position 1 of alpha lines up with Transparent's place in the list, and only that
    // validator gets setAllowOff.
    const std::vector<RadioValidator*> alpha = bindRadioGroup(
        set_.param(kParamTransparencyMode), kParamTransparencyMode, {nullptr, transparent, split});
    setAllowOff(*alpha[1], 0, true);
}

void MainWindowLayout::fixMatte(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "Fix Matte");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    wxBitmapToggleButton* noise = toggle(p, ID_REMOVE_NOISE, "BP_RemoveNoise", "Remove Noise");
    wxBitmapToggleButton* soften = toggle(p, ID_SOFTEN_ON, "VP_SoftMaskIcon", "Soften Matte");
    wxToggleButton* settings =
        textToggle(p, ID_MATTE_SETTINGS, "Matte Settings", "Soften Matte settings");
    // No entries are appended to this choice here, unlike the Edge Colour choice in removeSpill.
    auto* spill = new wxChoice(p, ID_SPILL_MODE);
    spill->SetToolTip("Spill Mode");
    for (wxWindow* c : std::initializer_list<wxWindow*>{noise, soften, settings})
        add(*r, c);
    add(*r, spill, 1);
    bindControl(set_.param(kParamSoftenEnable), kParamSoftenEnable, soften);
    bindControl(set_.param(kParamSpillMode), kParamSpillMode, spill);
    // Remove Noise is bound to no parameter: like Matte Settings for Soften Matte, it only shows
    // or hides its tool window, while the Soften Matte toggle is bound to kParamSoftenEnable.
    w_.windowToggles_[std::size_t(ToolKind::RemoveNoise)] = noise;
    w_.windowToggles_[std::size_t(ToolKind::SoftenMatte)] = settings;
}

void MainWindowLayout::masking(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "Masking");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    auto* automask = new wxButton(p, ID_AUTOMASK, "AutoMask");
    automask->SetBitmap(icon("TP_AutoMask"));
    automask->SetToolTip("AutoMask: find the key automatically");
    wxToggleButton* settings =
        textToggle(p, ID_AUTOMASK_SETTINGS, "AM Settings", "Auto Mask settings");
    add(*r, automask);
    add(*r, settings);
    w_.windowToggles_[std::size_t(ToolKind::AutoMask)] = settings;

    r = row(*box);
    label(*box, *r, "3-Step Mask");
    tool(p, *r, 0, ID_TOOL_SELECT, "TP_SelectFG", "Select: pick the backing colour");
    tool(p, *r, 1, ID_TOOL_SELECT + 1, "TP_CleanBG", "Clean Background: make it transparent");
    tool(p, *r, 2, ID_TOOL_SELECT + 2, "TP_CleanFG", "Clean Foreground: keep it opaque");

    r = row(*box);
    label(*box, *r, "Selection Tool");
    wxBitmapToggleButton* boxTool = toggle(p, ID_SELECT_BOX, "TP_Box", "Box Selection");
    wxBitmapToggleButton* point = toggle(p, ID_SELECT_POINT, "TP_Point", "Point Selection");
    add(*r, boxTool);
    add(*r, point);
    // The row shows Box first, but the values are point 0 and box 1. The parameter is one of the
    // preview's own, not one of set_.
    bindRadioGroup(w_.previewParam(VekImagePreview::kSelectionControl),
                   w_.previewIndex(VekImagePreview::kSelectionControl), {point, boxTool});
}

void MainWindowLayout::removeSpill(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "Remove Spill");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    tool(p, *r, 3, ID_TOOL_SPILL_MINUS, "TP_SpillMinus", "Spill Minus");
    tool(p, *r, 4, ID_TOOL_SPILL_SPONGE, "TP_SpillSponge", "Spill Sponge");
    auto* wrap = new wxCheckBox(p, ID_LIGHTWRAP_ON, "Light Wrap");
    wrap->SetToolTip("Light Wrap");
    add(*r, wrap);
    wxToggleButton* settings =
        textToggle(p, ID_LIGHTWRAP_SETTINGS, "LW Settings", "Light Wrap settings");
    add(*r, settings);
    // The checkbox sets kParamLightWrapEnable, and the LW Settings toggle beside it only shows or
    // hides the Light Wrap window.
    bindControl(set_.param(kParamLightWrapEnable), kParamLightWrapEnable, wrap);
    w_.windowToggles_[std::size_t(ToolKind::LightWrap)] = settings;

    // The colour of mixed pixels at the edges, where spill shows in hair.
    r = row(*box);
    label(*box, *r, "Edge Colour", ID_EDGE_COLOUR);
    auto* edges = new wxChoice(p, ID_EDGE_COLOUR + 1);
    // The entries are appended before bindControl runs, in the order As keyed, then Estimated.
    edges->Append("As keyed");
    edges->Append("Estimated");
    edges->SetToolTip("Edge Colour: the subject's colour in mixed edge pixels, as the key "
                      "leaves it or estimated from the subject nearby");
    add(*r, edges, 1);
    bindControl(set_.param(kParamEdgeColour), kParamEdgeColour, edges);
}

void MainWindowLayout::advancedSpill(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "Advanced Spill");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    tool(p, *r, kToolFineTune, ID_TOOL_FINE_TUNE, "TP_FineTune", "Fine Tune");
    tool(p, *r, 5, ID_TOOL_RESTORE_DETAIL, "TP_RestoreDetail", "Restore Detail");
    tool(p, *r, 6, ID_TOOL_MAKE_TRANSPARENT, "TP_FGTrans", "Make Transparent");
    tool(p, *r, 7, ID_TOOL_MATTE_SPONGE, "TP_MatteSponge", "Matte Sponge");
    // The Fine Tune button is both slot kToolFineTune of the tool radio group and the toggle of
    // the Fine Tune window. When that window closes, toolWindowClosed releases this same button
    // and presses the select tool's.
    w_.windowToggles_[std::size_t(ToolKind::FineTune)] =
        w_.toolToggles_.at(std::size_t(kToolFineTune));

    r = row(*box);
    wxToggleButton* lighting =
        textToggle(p, ID_FIX_LIGHTING, "Fix Lighting", "Fix Lighting: even out the backing");
    add(*r, lighting);
    bindControl(set_.param(kParamAdjustLighting), kParamAdjustLighting, lighting);
    // The grid number shares the Fix Lighting row, its slider taking the spare width.
    numberRow(*box, *r, ID_LIGHTING_GRID, "Lighting Grid", kParamAdjustLightingGrid,
              &w_.lightingControls_);
}

// Uses four consecutive ids: frontId for Move to Front, + 1 for Add, + 2 for Remove and + 3 for
// the list, so ID_BACKDROP_FRONT + 3 is the backdrop list. The column returned is in no sizer yet;
// move adds it. backdrop chooses whether w_.backdrops_ or w_.overlays_ gets the new ImageList, and
// a second call with the same flag replaces the first one's.
wxSizer* MainWindowLayout::pictureList(wxStaticBoxSizer& box, const wxString& title, int frontId,
                                       Index index, bool backdrop, const wxString& what) {
    wxWindow* p = box.GetStaticBox();
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    r->Add(new wxStaticText(p, wxID_ANY, title), 1, wxALIGN_CENTER_VERTICAL);
    r->Add(button(p, frontId, "TP_Front", "Move to Front"), 0, wxALIGN_CENTER_VERTICAL);
    r->Add(button(p, frontId + 1, "TP_Plus", "Add " + what), 0, wxALIGN_CENTER_VERTICAL);
    r->Add(button(p, frontId + 2, "TP_Minus", "Remove " + what), 0, wxALIGN_CENTER_VERTICAL);
    column->Add(r, 0, wxEXPAND | wxBOTTOM, w_.FromDIP(2));
    auto* list =
        new wxListBox(p, frontId + 3, wxDefaultPosition, wxSize(w_.FromDIP(130), w_.FromDIP(72)), 0,
                      nullptr, wxLB_EXTENDED | wxLB_HSCROLL);
    // what completes the button tips, e.g. Add Backdrop and Remove Backdrop; the title starts this
    // tip, e.g. Backdrops: double click to replace.
    list->SetToolTip(title + ": double click to replace, right click for more");
    column->Add(list, 1, wxEXPAND);
    bindListBox(set_.param(index), index, list);
    (backdrop ? w_.backdrops_ : w_.overlays_) =
        std::make_unique<ImageList>(w_, list, index, backdrop);
    return column;
}

void MainWindowLayout::move(wxSizer& column) {
    wxStaticBoxSizer* box = section(column, "Move");
    wxWindow* p = box->GetStaticBox();
    wxBoxSizer* r = row(*box);
    tool(p, *r, 8, ID_TOOL_POSITION, "TP_Position", "Move Layers");
    tool(p, *r, 9, ID_TOOL_ROTATE, "TP_Rotate", "Rotate Layers");
    tool(p, *r, 10, ID_TOOL_SCALE, "TP_Scale", "Scale Layers");
    add(*r, button(p, ID_RESET_TRANSFORMS, "NP_ResetIcon", "Reset Transforms"));

    r = row(*box);
    // Each checkbox is bound to one of the preview's own switches, and resetTransforms reads the
    // same three switches to choose which layers go back to their default placement.
    const std::pair<int, VekImagePreview::OwnParam> switches[] = {
        {ID_MOVE_OVERLAY, VekImagePreview::kTransformOverlay},
        {ID_MOVE_SUBJECT, VekImagePreview::kTransformSubject},
        {ID_MOVE_BACKDROP, VekImagePreview::kTransformBackdrop}};
    for (const auto& [id, which] : switches) {
        auto* check = new wxCheckBox(
            p, id,
            wxString::FromUTF8(which == VekImagePreview::kTransformOverlay   ? "Overlay"
                               : which == VekImagePreview::kTransformSubject ? "Subject"
                                                                             : "Backdrop"));
        check->SetToolTip("The move tools act on the " + check->GetLabel().Lower());
        add(*r, check);
        bindControl(w_.previewParam(which), w_.previewIndex(which), check);
    }

    wxToggleButton* render =
        textToggle(p, ID_RENDER_BACKDROP, "Render BD", "Render against the backdrop");
    add(*r, render);
    bindControl(set_.param(kParamRenderAgainstBackdrop), kParamRenderAgainstBackdrop, render);

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    // Both lists take proportion 1, so they split the row's width evenly, with 6 DIP after
    // Backdrops.
    lists->Add(
        pictureList(*box, "Backdrops", ID_BACKDROP_FRONT, kParamBackdropFiles, true, "Backdrop"), 1,
        wxEXPAND | wxRIGHT, w_.FromDIP(6));
    lists->Add(
        pictureList(*box, "Overlays", ID_OVERLAY_FRONT, kParamOverlayFiles, false, "Overlay"), 1,
        wxEXPAND);
    box->Add(lists, 0, wxEXPAND | wxALL, w_.FromDIP(3));

    r = row(*box);
    wxToggleButton* fit =
        textToggle(p, ID_SCALE_TO_FIT, "Scale BD to Fit", "Scale the backdrop to fit the picture");
    add(*r, fit);
    bindControl(set_.param(kParamScaleToFit), kParamScaleToFit, fit);
    label(*box, *r, "BD Blur", ID_BACKDROP_BLUR);
    numberRow(*box, *r, ID_BACKDROP_BLUR + 1, "Backdrop Blur", kParamBackdropBlur);
}

wxSizer* MainWindowLayout::previewColumn() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // previewPanel_ must already exist, and build creates it before any section. The preview takes
    // all spare height; the zoom row below it takes only what it needs.
    column->Add(w_.previewPanel_, 1, wxEXPAND | wxBOTTOM, w_.FromDIP(4));
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    tool(&w_, *r, 11, ID_TOOL_PAN, "TP_Pan", "Pan");
    tool(&w_, *r, 12, ID_TOOL_ZOOM, "TP_Zoom", "Zoom by dragging");
    add(*r, button(&w_, wxID_ZOOM_OUT, "TP_Minus", "Zoom Out"));
    w_.zoomText_ = new wxTextCtrl(&w_, ID_ZOOM_TEXT, wxEmptyString, wxDefaultPosition,
                                  wxSize(w_.FromDIP(64), -1), wxTE_PROCESS_ENTER | wxTE_RIGHT);
    w_.zoomText_->SetToolTip("Zoom (%)");
    add(*r, w_.zoomText_);
    add(*r, button(&w_, wxID_ZOOM_IN, "TP_Plus", "Zoom In"));
    column->Add(r, 0, wxALIGN_CENTER_HORIZONTAL);
    return column;
}

void MainWindowLayout::bindGroups() {
    // Must run after every tool call, those in previewColumn for slots 11 and 12 included, since
    // it binds the whole w_.toolToggles_ list to the preview's current-control value at once.
    bindRadioGroup(w_.previewParam(VekImagePreview::kCurrentControl),
                   w_.previewIndex(VekImagePreview::kCurrentControl), w_.toolToggles_);
}

void MainWindowLayout::build() {
    w_.toolToggles_.assign(kPreviewToolCount, nullptr);
    // The preview first: the palette binds to its own parameters.
    w_.previewPanel_ = new VekImagePreview(&w_, ID_PREVIEW, set_, w_.bridge_, w_);
    w_.previewPanel_->SetInitialSize(wxSize(w_.FromDIP(640), w_.FromDIP(480)));
    auto* left = new wxBoxSizer(wxVERTICAL);
    topRow(*left);
    // Created before the sections, whose boxes are its children; it scrolls vertically only, in
    // steps of 12 DIP.
    side_ = new wxScrolledWindow(&w_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    side_->SetScrollRate(0, w_.FromDIP(12));
    auto* sections = new wxBoxSizer(wxVERTICAL);
    viewOptions(*sections);
    displayOptions(*sections);
    fixMatte(*sections);
    masking(*sections);
    removeSpill(*sections);
    advancedSpill(*sections);
    move(*sections);
    side_->SetSizer(sections);
    // As wide as the sections and a scroll bar.
    const wxSize content = sections->GetMinSize();
    // For example, sections 300 px wide and a 17 px scroll bar give 317. The 200 DIP height is
    // only a floor, so side_ may start shorter than its content.
    side_->SetMinSize(
        wxSize(content.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, side_), w_.FromDIP(200)));
    left->Add(side_, 1, wxEXPAND);

    auto* main = new wxBoxSizer(wxHORIZONTAL);
    main->Add(left, 0, wxEXPAND | wxALL, w_.FromDIP(8));
    main->Add(previewColumn(), 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, w_.FromDIP(8));
    bindGroups();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(&w_, wxID_CANCEL, "Cancel"), 0, wxRIGHT, w_.FromDIP(8));
    buttons->Add(new wxButton(&w_, wxID_OK, "OK"), 0);

    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(main, 1, wxEXPAND);
    whole->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, w_.FromDIP(8));
    // Fits the window to its minimum sizes, which may leave side_ shorter than the sections; the
    // steps below make up the difference.
    w_.SetSizerAndFit(whole);
    // Tall enough for every section, unless the screen is smaller: then they scroll.
    const int display = wxDisplay::GetFromWindow(&w_);
    // When the window lies on no known display, display 0's client area is used.
    const wxRect screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    // The window grows by what the sections lack. With a 700 px window, 900 px of sections and
    // side_ 550 px tall, wanted is 1050, capped to 1000 on a 1000 px screen. max(0, …) keeps a
    // side_ that is already tall enough from shrinking the window.
    const int wanted = w_.GetSize().y + std::max(0, content.y - side_->GetSize().y);
    w_.SetSize(w_.GetSize().x, std::min(wanted, screen.height));
}

void buildMainWindow(VelkeyUIBase& window) {
    // The layout object holds only references and side_, so it can end after build while the
    // controls it made stay with the window as their parent.
    MainWindowLayout(window).build();
}
