/*
 * Forwards each host hook to the bound ParameterHost, passing this set; both point-scale factors
 * come from its image scale.
 */
#include "framework/param/host_parameters.h"

namespace Nw::Host::Aperture {

bool Parameters::needsRebuild() const {
    return host_->needsRebuild(*this);
}

void Parameters::rebuild(Param::Index index) {
    host_->rebuild(*this, index);
}

Param::Point Parameters::getPointScale() const {
    const double s = host_->imageScale();
    return {s, s};
}

} // namespace Nw::Host::Aperture
