#pragma once
// Scores a keyed result against a scene's truth.
//
// Alpha errors follow the matting literature (Rhemann et al., 2009), on alpha in 0..1 over the
// whole picture: SAD is the sum of absolute differences / 1000, MSE the mean squared difference
// x 1000, the gradient error the sum of squared differences of the gradient magnitudes (Gaussian
// derivatives, sigma 1.4). Edge colour errors compare the result's straight colour with
// the clean foreground as an alpha-weighted RMS distance in 8-bit levels: over the mixed pixels
// (true alpha strictly between 0.02 and 0.98) and over the band of subject pixels within three
// pixels of the outline. Backing left is the mean alpha kept on pure backing pixels and holes
// the mean transparency on pure subject pixels at least three pixels inside, both in percent.

#include <string>
#include <vector>

#include "bench/quality/scenes.h"

namespace quality {

// A keyed picture: straight colour and alpha, all in 0..1.
struct Keyed {
    std::vector<Rgb> colour;
    std::vector<float> alpha;
};

struct Score {
    double sad = 0, mse = 0, gradient = 0;
    double mixedColour = 0, bandColour = 0;
    double backingLeft = 0, holes = 0;
};

Score score(const Scene& scene, const Keyed& keyed);

// The metric names, in the order scoreValues gives them.
std::vector<std::string> scoreColumns();
std::vector<double> scoreValues(const Score& s);

} // namespace quality
