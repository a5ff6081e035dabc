#pragma once
// Nested progress: an export reports per-tile progress, which the stages map onto the whole
// run (stage 2: the tiles of one version, stage 3: the versions).

#include <array>
#include <cstddef>

namespace Nw::Host::Aperture {

struct Stage {
    std::size_t n = 0;   // parts done
    std::size_t d = 0;   // parts in all; below 2 the stage passes values through
    std::size_t len = 0; // parts the current one spans
    bool locked = false; // set by an outer run that owns this stage
};

struct Progress {
    std::size_t i;
    std::size_t n;
};

class Progressor {
  public:
    // Maps i of n through stages 0 to 3, each in thousandths of its parts. n = 0 counts as
    // 0 of 1. The result may exceed its n when the caller's i does.
    Progress map(std::size_t i, std::size_t n) const;

    std::array<Stage, 4> stages;
};

} // namespace Nw::Host::Aperture
