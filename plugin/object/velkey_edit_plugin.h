#pragma once
// The edit plug-in whose sessions run the Velkey effect.

#include "framework/host/edit_plugin.h"
#include "plugin/object/velkey_plugin.h"

class VelkeyApertureEditPlugin : public Nw::Host::Aperture::EditPlugin {
  public:
    using Effect = VelkeyPlugin<Nw::Host::Aperture::Host>;

    // How the session's versions get their parameters: a set each, as the editing window has
    // them, or one set for all, as a batch run given its settings.
    enum class Sets { PerVersion, Shared };

    VelkeyApertureEditPlugin(Nw::Host::ImageFiles& files, Nw::Host::Aperture::SessionView* view,
                             Sets sets = Sets::PerVersion)
        : EditPlugin(
              [sets] {
                  auto effect = std::make_unique<Effect>();
                  effect->setSharedParameters(sets == Sets::Shared);
                  return effect;
              },
              files, view) {}

    // The session's effect object.
    Effect& effect() const { return static_cast<Effect&>(host()); }
};
