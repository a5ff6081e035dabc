#include "ui/icons.h"

#include <array>
#include <string>

#include "ui/resource_dir.h"

namespace {

constexpr std::array<std::string_view, 38> kNames = {
    // main window: top row, view and display options
    "AP_ResetIconAll", "AP_MarkIcon", "AP_RecallIcon", "VP_CompIcon", "VP_MaskIcon", "VP_FGIcon",
    "VP_BGIcon", "DO_CompColor", "DO_CompShowsLayer", "DO_Trans", "DO_Split",
    // fixing the matte, masking, spill
    "BP_RemoveNoise", "VP_SoftMaskIcon", "TP_AutoMask", "TP_SelectFG", "TP_CleanBG", "TP_CleanFG",
    "TP_Box", "TP_Point", "TP_SpillMinus", "TP_SpillSponge", "TP_FineTune", "TP_RestoreDetail",
    "TP_FGTrans", "TP_MatteSponge",
    // the view, moving layers, the picture lists
    "TP_Pan", "TP_Zoom", "TP_Minus", "TP_Plus", "TP_Position", "TP_Rotate", "TP_Scale",
    "NP_ResetIcon", "TP_Front",
    // the Remove Noise window's grain sizes
    "RN_Off", "RN_Small", "RN_Med", "RN_Large"};

} // namespace

std::span<const std::string_view> iconNames() {
    return kNames;
}

wxBitmapBundle loadIcon(std::string_view name) {
    const std::filesystem::path dir = resourceDir();
    if (dir.empty()) return {};
    const std::filesystem::path file = dir / "icons" / (std::string(name) + ".svg");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return {};
    return wxBitmapBundle::FromSVGFile(wxString(file.native()), wxSize(kIconSize, kIconSize));
}
