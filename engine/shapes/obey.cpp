// The mask choice between two images by the key record's obey shapes.

#include "engine/composite.h"
#include "engine/memory.h"
#include "engine/shapes.h"

void vekObeyMaskComposite(fixcoef* key, const pixeli* fg, const pixeli* bg, pixeli* out, int width,
                          int height) {
    if (!key || !(key->flags & VEK_OBEY_SHAPES) || !key->obey_shapes) return;
    int count = 0;
    while (key->obey_shapes[count])
        ++count;
    if (count == 0 || !fg || !bg || !out || width <= 0 || height <= 0) return;
    try {
        VekScratch<pixeli> mask(size_t(width) * size_t(height)); // released on every path
        int rect[4];
        renderMaskShape(mask.get(), width, height, key->obey_shapes, count, true, rect);
        doObeyMaskComposite(fg, bg, out, mask.get(), width, height, rect);
    } catch (...) {
        // Out of memory while rendering: the output stays as it was.
    }
}
