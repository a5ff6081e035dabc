// Render objects: lists of shapes drawn in order into an RGBA16 target, and the mask helper
// used by the drivers and the mask composite.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/shapes/shape_impl.h"
#include "engine/shapes/shape_raster.h"

// Holds borrowed shapes in draw order, the frame size used to scale their fractional coordinates,
// and the union of the rectangles drawn into.
struct VelkeyShapesRenderObject {
    std::vector<const VelkeyShapeImpl*> shapes; // not owned
    double width, height;
    // {0, 0, -1, -1} is the empty marker: merge_bounds replaces any rectangle with x1 < x0, and
    // getBoundingBox returns it unchanged when nothing was drawn.
    int rect[4] = {0, 0, -1, -1};
};

namespace {

// The feather in pixels, trunc(r * width * 0.1 + 0.5), kept within int (NaN gives 0).
int blur_pixels(float radius, double width) {
    // Example: radius 0.02 at width 1000 gives 0.02 * 1000 * 0.1 + 0.5 = 2.5, so 2 pixels;
    // negative radii fall below 1 and give 0.
    const double b = radius * width * 0.1 + 0.5;
    return b >= 1.0 ? int(std::min(b, 1e9)) : 0;
}

// Lets unique_ptr free the render object on every exit from renderMaskShape, exceptions included.
struct RenderFinisher {
    void operator()(VelkeyShapesRenderObject* ro) const { render_finish(ro); }
};

} // namespace

VelkeyShapesRenderObject* render_begin(int width, int height) {
    return new VelkeyShapesRenderObject{{}, double(width), double(height)};
}

void render_addShape(VelkeyShapesRenderObject* ro, const VelkeyShapeImpl* shape) {
    if (ro && shape) ro->shapes.push_back(shape);
}

void render_RGBA16(VelkeyShapesRenderObject* ro, uint16_t* buffer, int width, int height,
                   int stride) {
    // Each pixel takes four 16-bit channels, so a row needs at least width * 8 bytes; the product
    // is taken in 64 bits.
    if (!ro || !buffer || width <= 0 || height <= 0 || width > VEK_SHAPE_MAX_SIDE ||
        height > VEK_SHAPE_MAX_SIDE || stride < int64_t(width) * 8)
        return;
    // A fresh visitor per call makes the first shape copy its coverage, while ro->rect is not
    // reset, so repeated calls widen the same bounds.
    ShapeVisitorImpl visitor(ro->width, ro->height, buffer, width, height, stride, ro->rect);
    for (const VelkeyShapeImpl* shape : ro->shapes) {
        visitor.beginPolygon();
        acceptVelkeyShapeVisitor(shape, &visitor);
        // Must follow beginPolygon, which clears the flag; a shape with fewer than 3 points adds
        // no path and draws nothing, even inverted.
        if (shape->inverted) visitor.setInvert();
        visitor.setAlpha(shape->alpha);
        visitor.endPolygon(blur_pixels(shape->blurRadius, ro->width), shape->compMode);
    }
}

void getBoundingBox(const VelkeyShapesRenderObject* ro, int rect[4]) {
    if (ro && rect) std::memcpy(rect, ro->rect, sizeof ro->rect);
}

void render_finish(VelkeyShapesRenderObject* ro) {
    delete ro;
}

void renderMaskShape(pixeli* buffer, int width, int height, VelkeyShapeImpl* const* shapes,
                     int count, bool clear, int* rect) {
    // Set before any return, so every early exit still reports an empty rectangle.
    if (rect) rect[0] = 0, rect[1] = 0, rect[2] = -1, rect[3] = -1;
    if (!buffer || width <= 0 || height <= 0) return;
    // Clearing happens before the count check, so zero shapes still leave a zeroed buffer.
    if (clear) std::memset(buffer, 0, size_t(width) * size_t(height) * sizeof(pixeli));
    if (count <= 0 || !shapes || width > VEK_SHAPE_MAX_SIDE || height > VEK_SHAPE_MAX_SIDE) return;
    std::unique_ptr<VelkeyShapesRenderObject, RenderFinisher> ro(render_begin(width, height));
    for (int i = 0; i < count; ++i)
        render_addShape(ro.get(), shapes[i]);
    // The buffer is written as rows of four 16-bit channels, width * 8 bytes apart.
    render_RGBA16(ro.get(), reinterpret_cast<uint16_t*>(buffer), width, height, width * 8);
    getBoundingBox(ro.get(), rect);
}
