#pragma once
// The edit plug-in whose sessions run the Velkey effect.

#include "framework/host/edit_plugin.h"
#include "plugin/object/velkey_plugin.h"

class VelkeyApertureEditPlugin : public Nw::Host::Aperture::EditPlugin {
  public:
    using Effect = VelkeyPlugin<Nw::Host::Aperture::Host>;

    VelkeyApertureEditPlugin(Nw::Host::ImageFiles& files, Nw::Host::Aperture::SessionView* view)
        : EditPlugin([] { return std::make_unique<Effect>(); }, files, view) {}

    // The session's effect object.
    Effect& effect() const { return static_cast<Effect&>(host()); }
};
