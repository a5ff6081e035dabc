/*
 * Checks a minimax request, then runs erosion or dilation on it: validate throws Nw::Exception for
 * a request the passes cannot run and returns false for an empty output rectangle. Only a true
 * result lets the chosen filter run its two passes.
 */
#include "plugin/filters/minimax.h"

#include "plugin/filters/minimax_impl.h"

namespace {

using Erosion = Lirra_Minimax<Lirra_MinimaxBuffer<uint16_t, Lirra_MinFuncs<uint16_t>>>;
using Dilation = Lirra_Minimax<Lirra_MinimaxBuffer<uint16_t, Lirra_MaxFuncs<uint16_t>>>;

void fail(const char* detail) {
    throw Nw::Exception("Lirra_Minimax", detail);
}

// False for an empty output; throws for a request the passes cannot run safely.
bool validate(const MinimaxRequest& r) {
    // The window is checked before the empty-output test, so a window below 1 x 1 throws even when
    // nothing would be written.
    if (r.w < 1 || r.h < 1) fail("the window must be at least 1 x 1");
    if (r.out.empty()) return false;
    if (r.src.channels != 4 || r.dst.channels != 4 || r.scratch.channels != 4)
        fail("images must have 4 channels");
    if (!r.src.addressable() || !r.dst.addressable() || !r.scratch.addressable())
        fail("an image cannot address its bounds");
    if (!r.srcRect.contains(r.out)) fail("the output rectangle lies outside the source rectangle");
    if (!r.src.bounds.contains(r.srcRect)) fail("the source rectangle lies outside the source");
    if (!r.dst.bounds.contains(r.out)) fail("the output rectangle lies outside the destination");
    // Example: output rows [10, 20) with h = 5 reach source rows [8, 22), clipped to the source
    // rectangle.
    if (!r.scratch.bounds.contains(Erosion::scratchRows(r)))
        fail("the scratch image does not cover the rows the windows reach");
    if (r.scratch.data == r.src.data || r.scratch.data == r.dst.data)
        fail("the scratch image must be distinct from source and destination");
    return true;
}

} // namespace

void minimaxErode(const MinimaxRequest& r) {
    if (validate(r)) Erosion::filter(r);
}

void minimaxDilate(const MinimaxRequest& r) {
    if (validate(r)) Dilation::filter(r);
}
