#pragma once
// A parameter set that logs its change hooks, for tests of who calls them and in what order.

#include <string>
#include <vector>

#include "framework/param/parameters.h"

namespace Nw::Host::Param::Testing {

class RecordingSet : public Parameters {
  public:
    std::vector<std::string> log; // "will 3", "changed 3", ...

    void valueWillChange(Index i) override { log.push_back("will " + std::to_string(i)); }
    void valueChanged(Index i) override { log.push_back("changed " + std::to_string(i)); }
};

} // namespace Nw::Host::Param::Testing
