// What the main window does beyond value changes: the preview's tool strokes, the automatic
// mask, resetting transforms, "Scale To Fit" from the lists' menu, and the tool windows.

#include <wx/tglbtn.h>

#include "framework/wx/param_events.h"
#include "framework/wx/param_viewer.h"
#include "plugin/parameters.h"
#include "ui/fine_tune_window.h"
#include "ui/main_window.h"
#include "ui/tool_window.h"

using namespace Nw::Host::Param;

namespace {

constexpr Index kKeyTexts[] = {kParamKeyData, kParamEdgeData, kParamBodyData};

pixeli colourOf(const std::uint16_t sample[4]) {
    return {sample[0], sample[1], sample[2], sample[3]};
}

} // namespace

void VelkeyUIBase::applyToolStroke(const ToolStroke& stroke) {
    Parameters& set = parameters();
    set.beginGroup();
    // A hand-made key ends the automatic one.
    if (set.getBool(kParamAutomaskEnable)) {
        post(EVT_PARAM_BEGIN_CHANGE, kParamAutomaskEnable);
        set.setBool(false, kParamAutomaskEnable);
        set.valueChanged(kParamAutomaskEnable);
        post(EVT_PARAM_CHANGED, kParamAutomaskEnable);
        if (ToolWindow* automask = tools_.window(ToolKind::AutoMask))
            automask->TransferDataToWindow();
    }
    // The fine-tune tool only registers a colour; the sliders of its window change the key.
    const bool fineTune = bridge_.toolMode == VelkeyWrapper::kFineTuneColor;
    if (!fineTune && stroke.phase == ToolStroke::Press)
        for (Index key : kKeyTexts)
            post(EVT_PARAM_BEGIN_CHANGE, key);

    if (stroke.block && stroke.hasSample) {
        bridge_.applyToolToBlock(reinterpret_cast<const pixeli*>(stroke.block), stroke.blockWidth,
                                 stroke.blockHeight);
    } else if (stroke.phase == ToolStroke::Press) {
        if (stroke.hasSample)
            bridge_.addSample(VelkeyWrapper::kStrokeStart, colourOf(stroke.sample));
        else
            bridge_.clearSamples();
    } else if (stroke.phase == ToolStroke::Drag) {
        if (stroke.hasSample)
            bridge_.addSample(VelkeyWrapper::kStrokeContinue, colourOf(stroke.sample));
    } else if (stroke.phase == ToolStroke::Release) {
        bridge_.addSample(VelkeyWrapper::kStrokeEnd);
    }

    if (fineTune && stroke.phase == ToolStroke::Release)
        if (FineTuneFrame* window = tools_.fineTune()) window->strokeApplied();
    if (!fineTune)
        for (Index key : kKeyTexts)
            post(stroke.phase == ToolStroke::Release ? EVT_PARAM_CHANGED : EVT_PARAM_CHANGING, key);
    set.endGroup();
}

void VelkeyUIBase::runAutomaticMask() {
    Parameters& set = parameters();
    set.beginGroup();
    for (Index key : kKeyTexts)
        post(EVT_PARAM_BEGIN_CHANGE, key);
    // The next render builds the mask and its key, also when the mask was already on.
    bridge_.autoMaskOn = true;
    bridge_.autoMaskJustOn = true;
    for (Index key : kKeyTexts)
        post(EVT_PARAM_CHANGED, key, 1);
    set.endGroup();
}

void VelkeyUIBase::resetTransforms() {
    Parameters& set = parameters();
    const std::pair<VekImagePreview::OwnParam, Index> layers[] = {
        {VekImagePreview::kTransformBackdrop, kParamBackdropTransform},
        {VekImagePreview::kTransformSubject, kParamForegroundTransform},
        {VekImagePreview::kTransformOverlay, kParamOverlayTransform}};
    set.beginGroup();
    for (const auto& [which, index] : layers) {
        if (!previewParam(which).value.boolean()) continue;
        set.recordChange(index);
        set.setText(set.param(index).defaultValue.text, index);
        set.valueChanged(index); // the keying state holds the placements the render uses
    }
    refreshPreview();
    TransferDataToWindow();
    set.endGroup();
}

void VelkeyUIBase::toggleScaleToFit() {
    Parameters& set = parameters();
    set.beginGroup();
    post(EVT_PARAM_BEGIN_CHANGE, kParamScaleToFit);
    bridge_.fitOn = !bridge_.fitOn;
    bridge_.fitJustOn = bridge_.fitOn;
    set.valueWillChange(kParamScaleToFit);
    TransferDataToWindow();
    post(EVT_PARAM_CHANGED, kParamScaleToFit);
    set.endGroup();
}

void VelkeyUIBase::showToolWindow(ToolKind kind, bool show) {
    if (show)
        tools_.open(kind);
    else
        tools_.close(kind);
}

wxToggleButtonBase* VelkeyUIBase::toolWindowToggle(ToolKind kind) const {
    return windowToggles_[std::size_t(kind)];
}

void VelkeyUIBase::toolWindowClosed(ToolKind kind) {
    toolWindowToggle(kind)->SetValue(false);
    if (kind != ToolKind::FineTune) return;
    // Closing Fine Tune chooses the select tool, as pressing its button does.
    wxToggleButtonBase* select = toolToggles_.at(kToolSelect);
    select->SetValue(true);
    select->GetValidator()->TransferFromWindow();
}
