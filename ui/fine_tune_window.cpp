/*
 * Shows the key's colour at the last fine-tune stroke as a swatch and drives three sliders whose
 * values nudge the key at that colour through CVelkeyBridge::modifyKey. While a slider is dragged,
 * each change applies the amount already accumulated plus the slider's current amount. At release
 * that amount is folded into the total and the sliders are set back to 0. Each begin, changing and
 * changed step is also posted to the main window as parameter events of the three key texts, the
 * begin and changed ones inside a parameter group.
 */
#include "ui/fine_tune_window.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>

#include "framework/wx/param_events.h"
#include "plugin/parameters.h"

using namespace Nw::Host::Param;

namespace {

// A slider from -100 to 100 starting at 0; amount() divides by 100, so the key receives -1 to 1 (a
// slider at 50 gives 0.5).
Param ownSlider(const char* name, std::uint32_t id) {
    return Param::real(name, id, 0, -100, 100, Param::Flag_ImagePixels);
}

constexpr int kCell = 10; // checkerboard cell, pixels
constexpr int kCells = 8; // cells per side

} // namespace

FineTuneViewer::FineTuneViewer(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(2 * kCell * kCells, kCell * kCells)) {
    // The paint background style is what wxAutoBufferedPaintDC needs; the panel paints every pixel
    // itself, so no separate erase is wanted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(2 * kCell * kCells, kCell * kCells));
    Bind(wxEVT_PAINT, &FineTuneViewer::onPaint, this);
}

void FineTuneViewer::setColour(pixeli colour) {
    colour_ = colour;
    Refresh();
}

void FineTuneViewer::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Channels are 16-bit: alpha 32768 gives about 0.5, and a red of 65535 (255 after the shift)
    // over grey 128 mixes to 255 * 0.5 + 128 * 0.5, about 191.
    const float alpha = colour_.a / 65535.0f;
    const auto over = [&](int grey) {
        const auto mix = [&](std::uint16_t c) {
            return static_cast<unsigned char>(int((c >> 8) * alpha + grey * (1 - alpha)));
        };
        return wxColour(mix(colour_.r), mix(colour_.g), mix(colour_.b));
    };
    const wxColour onDark = over(128), onLight = over(192);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int row = 0; row < kCells; ++row)
        for (int column = 0; column < kCells; ++column) {
            // Cells where row plus column is odd take the darker grey.
            dc.SetBrush(wxBrush((row + column) % 2 ? onDark : onLight));
            dc.DrawRectangle(column * kCell, row * kCell, kCell, kCell);
        }
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(wxColour(colour_.r >> 8, colour_.g >> 8, colour_.b >> 8)));
    // The right part runs from x = 80 to the client width, so it takes any extra width the sizer
    // gives the panel.
    dc.DrawRectangle(kCell * kCells, 0, size.x - kCell * kCells, size.y);
}

FineTuneFrame::FineTuneFrame(ToolWindowHost& host, Parameters& set)
    : ToolWindow(host, set, ToolKind::FineTune, "Fine Tune"),
      own_{ownSlider("Remove Spill", fourCC("fSpl")), ownSlider("Transparency", fourCC("fTrn")),
           ownSlider("Restore Details", fourCC("fDtl"))},
      swatch_(nullptr) {
    // own_ is indexed by these kinds below and by the loops over kinds 0 to 2, so the array order
    // must match the bridge's numbering.
    static_assert(CVelkeyBridge::kRemoveSpill == 0 && CVelkeyBridge::kTransparency == 1 &&
                  CVelkeyBridge::kRestoreDetails == 2);
    auto* content = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* rows = makeRows();
    addSetting(*rows, "Transparency", wxID_ANY, ID_FINETUNE_TRANSPARENCY,
               ID_FINETUNE_TRANSPARENCY + 1, own_[CVelkeyBridge::kTransparency], ID_TRANSPARENCY);
    addSetting(*rows, "Remove Spill", wxID_ANY, ID_FINETUNE_SPILL, ID_FINETUNE_SPILL + 1,
               own_[CVelkeyBridge::kRemoveSpill], ID_REMOVE_SPILL);
    addSetting(*rows, "Restore Details", wxID_ANY, ID_FINETUNE_DETAILS, ID_FINETUNE_DETAILS + 1,
               own_[CVelkeyBridge::kRestoreDetails], ID_RESTORE_DETAILS);
    content->Add(rows, 0, wxEXPAND | wxBOTTOM, FromDIP(8));
    swatch_ = new FineTuneViewer(panel(), ID_FINETUNE_SWATCH);
    swatch_->SetToolTip("The picked colour as the key leaves it");
    content->Add(swatch_, 0, wxEXPAND);
    finish(content);

    for (int id : {ID_REMOVE_SPILL, ID_TRANSPARENCY, ID_RESTORE_DETAILS}) {
        Bind(EVT_PARAM_BEGIN_CHANGE, &FineTuneFrame::onBeginChange, this, id);
        Bind(EVT_PARAM_CHANGING, &FineTuneFrame::onChanging, this, id);
        Bind(EVT_PARAM_CHANGED, &FineTuneFrame::onChanged, this, id);
    }
    // The swatch starts with the key as it is when the window opens.
    keyChanged();
}

void FineTuneFrame::strokeApplied() {
    // A new colour was registered, so earlier totals no longer apply to it.
    accumulated_ = {};
    keyChanged();
}

void FineTuneFrame::keyChanged() {
    swatch_->setColour(host().keyingState().keyedColor());
}

float FineTuneFrame::amount(int kind) const {
    return float(own_.at(std::size_t(kind)).value.real() / 100);
}

void FineTuneFrame::postKeyEvents(wxEventType type, long flag) {
    // The three key texts carry the change; the main window is the one that records them.
    for (Index index : {kParamKeyData, kParamEdgeData, kParamBodyData})
        postParamEvent(&host().mainWindow(), type, index, &parameters().param(index), flag);
}

void FineTuneFrame::onBeginChange(wxCommandEvent& event) {
    event.Skip();
    // The three begin-change events form one group, so the whole slider change is one undo step.
    parameters().beginGroup();
    postKeyEvents(EVT_PARAM_BEGIN_CHANGE);
    parameters().endGroup();
}

void FineTuneFrame::onChanging(wxCommandEvent& event) {
    event.Skip();
    CVelkeyBridge& key = host().keyingState();
    // Total plus the current amount, never added onto the total: with 0.3 accumulated, a slider at
    // 20 sends 0.5, then at 25 sends 0.55, not 1.05.
    for (int kind = 0; kind < 3; ++kind)
        key.modifyKey(kind, accumulated_[std::size_t(kind)] + amount(kind));
    keyChanged();
    postKeyEvents(EVT_PARAM_CHANGING);
}

void FineTuneFrame::onChanged(wxCommandEvent& event) {
    event.Skip();
    CVelkeyBridge& key = host().keyingState();
    for (int kind = 0; kind < 3; ++kind) {
        float& total = accumulated_[std::size_t(kind)];
        // Only at release does the slider's amount join the total, which later strokes of the same
        // slider build on.
        total += amount(kind);
        key.modifyKey(kind, total);
    }
    for (Param& own : own_)
        own.value = Param::Value::ofFloat(0);
    // Shows the sliders back at 0 after their values were reset above.
    TransferDataToWindow();
    keyChanged();
    parameters().beginGroup();
    // Changed events carry flag 1, inside their own group.
    postKeyEvents(EVT_PARAM_CHANGED, 1);
    parameters().endGroup();
}
