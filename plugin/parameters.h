#pragma once
// The effect's 41 parameters and the parameter set that ties them to the engine bridge.
//
//  plugin/params/table.cpp    the parameter table, declared once as data
//  plugin/params/mapping.cpp  the two-way mapping between parameters and the keying state
//
// Parameter names are the keys of preset files and user defaults: never respell them.
// Values that reach the keying state are first brought inside the parameter's hard bounds
// (presets are read unclamped), so every mapped field stays in its working range.

#include <utility>

#include "framework/param/model.h"
#include "plugin/bridge/bridge.h"

// Positions in the table; the plug-in addresses parameters by these.
enum VelkeyParam : Nw::Host::Param::Index {
    kParamKeyData = 0,
    kParamEdgeData = 1,
    kParamBodyData = 2,
    kParamSpillMode = 3,
    kParamBgColor = 4,
    kParamSoftenEnable = 5,
    kParamSoftenMatte = 6,
    kParamShrinkMatte = 7,
    kParamBackgroundLayer = 8,
    kParamBackgroundMode = 9,
    kParamMaskMode = 10,
    kParamBlurInward = 11,
    kParamGrainType = 12,
    kParamGrainTolerance = 13,
    kParamAdjustLighting = 14,
    kParamAdjustLightingGrid = 15,
    kParamAutomaskEnable = 16,
    kParamAutomaskRadius = 17,
    kParamAutomaskEaseBleach = 18,
    kParamAutomaskColorCorrection = 19,
    kParamLightWrapEnable = 20,
    kParamLightWrapRadius = 21,
    kParamLightWrapBrightness = 22,
    kParamLightWrapBlendMode = 23,
    kParamRenderAgainstBackdrop = 24,
    kParamTransparencyMode = 25,
    kParamBackdropBlur = 26,
    kParamBackdropTransform = 27,
    kParamForegroundTransform = 28,
    kParamOverlayTransform = 29,
    kParamScaleToFit = 30,
    kParamBackdropFiles = 31,
    kParamOverlayFiles = 32,
    kParamAutomaskWindow = 33,
    kParamFinetuneWindow = 34,
    kParamLightWrapWindow = 35,
    kParamRemoveGrainWindow = 36,
    kParamSoftenMatteWindow = 37,
    kParamLastImagePath = 38,
    kParamAutomaskMethod = 39, // AutoMaskMethod: classic or guided
    kParamEdgeColour = 40,     // 0 the keyed colour in mixed pixels, 1 the estimated one
    kVelkeyParamCount = 41
};

// Appends the parameters to the set's table, in index order.
void declareVelkeyParameters(Nw::Host::Param::Parameters& set);

// state -> parameter: refreshes the parameter from the keying state so that what is recorded
// is what the engine holds. Parameters with no state counterpart are left alone.
void captureVelkeyParam(Nw::Host::Param::Parameters& set, const VelkeyWrapper& state,
                        Nw::Host::Param::Index index);

// parameter -> state: applies the parameter's value to the keying state. Parameters read
// directly by the plug-in and the render need nothing here.
void applyVelkeyParam(const Nw::Host::Param::Parameters& set, VelkeyWrapper& state,
                      Nw::Host::Param::Index index);

// The automatic-mask parameters (16-19) back to their defaults; they never travel between sets.
void resetVelkeyAutomaskParams(Nw::Host::Param::Parameters& set);

// The plug-in's parameter set over a host-bound base (Nw::Host::Aperture::Parameters). Owner
// is the plug-in object that created the set; it is only carried here.
template <class Base, class Owner = void> class VelkeyParameters : public Base {
  public:
    // The base is built from baseArgs (for the Aperture base: the ParameterHost).
    template <class... BaseArgs>
    VelkeyParameters(Owner* owner, CVelkeyBridge& state, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), owner(owner), state(&state) {}
    // A clone: table, histories, mark and group depth, the same owner and bridge.
    VelkeyParameters(const VelkeyParameters&) = default;
    ~VelkeyParameters() override = default;

    // Assignment through any static type copies the values and history, then puts the
    // automatic-mask parameters back to their defaults; owner, state and host stay.
    using Base::operator=;
    VelkeyParameters& operator=(const VelkeyParameters& other) {
        static_cast<Nw::Host::Param::Parameters&>(*this) = other;
        return *this;
    }
    Nw::Host::Param::Parameters& operator=(const Nw::Host::Param::Parameters& other) override {
        Base::operator=(other);
        resetVelkeyAutomaskParams(*this);
        return *this;
    }

    // Defaults applied to the bridge, then the newly-switched-on flags follow their switches,
    // so a reset rebuilds the automatic mask and refits the backdrop when those are on.
    void resetToDefaults() override {
        Base::resetToDefaults();
        state->autoMaskJustOn = state->autoMaskOn;
        state->fitJustOn = state->fitOn;
    }

    void valueWillChange(Nw::Host::Param::Index index) override {
        captureVelkeyParam(*this, *state, index);
    }
    void valueChanged(Nw::Host::Param::Index index) override {
        applyVelkeyParam(*this, *state, index);
    }

    Owner* const owner;
    CVelkeyBridge* const state;
};
