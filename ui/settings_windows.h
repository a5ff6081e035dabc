#pragma once
// The four tool windows that only hold settings, each bound to the plug-in's parameters:
//   AutoMaskFrame      "Always On", Method, Radius, Spill Suppression, Color Correction
//   LightWrapFrame     Radius, Brightness, Blend Mode (enabled while light wrap is on)
//   SoftenMatteFrame   Soften Matte, Shrink Matte, In Only (enabled while soften is on)
//   RemoveNoiseFrame   Tolerance (enabled while a grain size is chosen), the four grain sizes

#include "ui/tool_window.h"

class AutoMaskFrame : public ToolWindow {
  public:
    AutoMaskFrame(ToolWindowHost& host, Nw::Host::Param::Parameters& set);
};

class LightWrapFrame : public ToolWindow {
  public:
    LightWrapFrame(ToolWindowHost& host, Nw::Host::Param::Parameters& set);
};

class SoftenMatteFrame : public ToolWindow {
  public:
    SoftenMatteFrame(ToolWindowHost& host, Nw::Host::Param::Parameters& set);
};

class RemoveNoiseFrame : public ToolWindow {
  public:
    RemoveNoiseFrame(ToolWindowHost& host, Nw::Host::Param::Parameters& set);
};
