#pragma once
// The plug-in's keying methods the quality report compares, each as parameter settings over
// the defaults of a batch (the automatic mask switched on).

#include <string>
#include <vector>

#include "bench/quality/keyers.h"
#include "plugin/parameters.h"

namespace quality {

struct Method {
    std::string name;
    Settings settings;
};

inline std::vector<Method> pluginMethods() {
    return {
        {"classic", [](Nw::Host::Param::Parameters&) {}},
        {"guided", [](Nw::Host::Param::Parameters& set) { set.setInt(1, kParamAutomaskMethod); }},
        {"guided+est",
         [](Nw::Host::Param::Parameters& set) {
             set.setInt(1, kParamAutomaskMethod);
             set.setInt(1, kParamEdgeColour);
         }},
    };
}

} // namespace quality
