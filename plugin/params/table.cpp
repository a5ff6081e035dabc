// The parameter table: every parameter of the effect, once, in index order.

#include <vector>

#include "plugin/parameters.h"

namespace {

using Nw::Host::Param::fourCC;
using Nw::Host::Param::Param;

// Flag words as the table carries them. 0x01000000 makes the step 0.01 at construction,
// 0x08000000 keeps a float in user defaults times its step; 0x1 has no effect on floats.
constexpr std::uint32_t kCentiSlider = 0x01000001;
// The 0.01-step bit of kCentiSlider plus the bit that keeps user defaults times the step. A later
// withStep replaces the step, as for soften matte (0.5) and lightwrap radius (1.5).
constexpr std::uint32_t kScaledSlider = 0x09000001;
// Has no step bit, so such reals keep the step Param::real gives them.
constexpr std::uint32_t kSlider = 0x00000001;
constexpr std::uint32_t kBackgroundColor = 0x04000000;
constexpr std::uint32_t kWindowState = 0x00007000; // no undo, no refresh, window state

// A text parameter with an empty default text. Only the window-state entries pass flags.
Param text(const char* name, std::uint32_t id, std::uint32_t flags = 0) {
    return Param(name, id, "", flags);
}

// Takes the parameter by value and returns the changed copy, so it can wrap a temporary inside the
// table's initializer list. The step it sets overrides whatever step the flags gave at
// construction.
Param withStep(Param p, double step) {
    p.step = step;
    return p;
}

// The order of this list is the parameter index order. Inserting an entry shifts every later
// index, so new entries go at the end, as the last two do. The backdrop, foreground and overlay
// transform texts sit next to each other in that order, and so do the automask entries from enable
// to colour correction, which other code steps over by index.
std::vector<Param> makeTable() {
    return {
        text("key data", fourCC("pKey")),
        text("edge data", fourCC("pEdg")),
        text("body data", fourCC("pBod")),
        Param::choice("spill mode", fourCC("pSpl"), fourCC("Spil"), 0,
                      {{"spill complement", fourCC("Spl0")},
                       {"spill solid", fourCC("Spl1")},
                       {"spill defocus background", fourCC("Spl2")}}),
        Param("BG color", fourCC("pSpC"), kBackgroundColor, 0.5, 0.5, 0.5),
        Param::boolean("enable soften matte", fourCC("pBlE"), true),
        withStep(Param::real("Soften Matte", fourCC("pBlr"), 0, 0, 100, kScaledSlider), 0.5),
        Param::real("Shrink Matte", fourCC("pBlT"), 0, 0, 100, kCentiSlider),
        Param::integer("background layer", fourCC("pBak"), 0, 0, 2147483647),
        Param::choice("background mode", fourCC("pBkM"), fourCC("BakM"), 0,
                      {{"background color", fourCC("BakA")},
                       {"background file", fourCC("BakB")},
                       {"background layer", fourCC("BakC")}}),
        Param::choice("mask mode", fourCC("pMsk"), fourCC("MskM"), 0,
                      {{"mask foreground", fourCC("MskA")},
                       {"mask mask", fourCC("MskB")},
                       {"mask front", fourCC("MskC")},
                       {"mask back", fourCC("MskD")}}),
        Param::boolean("blur inward", fourCC("pBlI"), true),
        Param::choice("grain type", fourCC("pGrT"), fourCC("Gran"), 0,
                      {{"no grain", fourCC("Grn0")},
                       {"small grain", fourCC("Grn1")},
                       {"medium grain", fourCC("Grn2")},
                       {"large grain", fourCC("Grn3")}}),
        Param::real("grain tolerance", fourCC("pGrO"), 0, 0, 100, kCentiSlider),
        Param::boolean("adjust lighting", fourCC("pALi"), false),
        Param::integer("adjust lighting grid", fourCC("pALg"), 12, 2, 100),
        Param::boolean("enable automask", fourCC("pAuM"), true),
        Param::real("automask radius", fourCC("pAuR"), 40, 0, 100, kCentiSlider),
        Param::real("automask ease bleach", fourCC("pAuS"), 75, 0, 100, kSlider),
        Param::real("automask color correction", fourCC("pAuC"), 0, 0, 200, kSlider),
        Param::boolean("enable LightWrap", fourCC("pLiW"), false),
        withStep(Param::real("lightwrap radius", fourCC("pLwR"), 20, 0, 100, kScaledSlider), 1.5),
        Param::real("lightwrap brightness", fourCC("pLwG"), 50, 0, 100, kCentiSlider),
        Param::choice("lightwrap blend mode", fourCC("pBln"), fourCC("BlnM"), 0,
                      {{"Soft Light", fourCC("SftL")},
                       {"Overlay", fourCC("Ovrl")},
                       {"Add", fourCC("Lddg")},
                       {"Multiply", fourCC("Mltp")},
                       {"Screen", fourCC("Scrn")},
                       {"Color", fourCC("Clr ")}}),
        Param::boolean("Render against BD", fourCC("pRbG"), false),
        Param::choice("transparency mode", fourCC("pTsp"), fourCC("TspM"), 0,
                      {{"transparency opaque", fourCC("TspA")},
                       {"transparency transparent", fourCC("TspB")},
                       {"transparency split", fourCC("TspC")}}),
        Param::real("backdrop blur", fourCC("pBgB"), 0, 0, 100, kSlider),
        text("Backdrop transform", fourCC("pBgX")),
        text("Foreground transform", fourCC("pFgX")),
        text("Overlay transform", fourCC("pOvX")),
        Param::boolean("Scale To Fit", fourCC("pFit"), true),
        text("Backdrop files", fourCC("pBgF")),
        text("Overlay files", fourCC("pOvF")),
        text("automask window", fourCC("pWAM"), kWindowState),
        text("finetune window", fourCC("pWFT"), kWindowState),
        text("lightWrap window", fourCC("pWLW"), kWindowState),
        text("remove grain window", fourCC("pWRG"), kWindowState),
        text("soften matte window", fourCC("pWSM"), kWindowState),
        text("last image path", fourCC("pLIP"), kWindowState),
        // Appended later: sets written before them read with their defaults, today's meaning.
        Param::choice("automask method", fourCC("pAMt"), fourCC("AMtd"), 0,
                      {{"classic", fourCC("AMcl")}, {"guided", fourCC("AMgd")}}),
        Param::choice("edge colour", fourCC("pEdC"), fourCC("EdgC"), 0,
                      {{"as keyed", fourCC("EdgK")}, {"estimated", fourCC("EdgE")}}),
    };
}

} // namespace

void declareVelkeyParameters(Nw::Host::Param::Parameters& set) {
    // Built on the first call (a function-local static, initialised once even under threads) and
    // reused by every later call.
    static const std::vector<Param> table = makeTable();
    // Entries are added in table order, so index i of the set is entry i of the table.
    for (const Param& p : table)
        set.add(p);
}
