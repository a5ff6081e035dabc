#pragma once
// ShapeVisitorImpl: rasterises shape outlines into an RGBA16 target through a gray16 coverage
// plane (Anti-Grain Geometry), one shape per beginPolygon ... endPolygon.

#include <agg_path_storage.h>

#include "engine/memory.h"
#include "engine/shapes.h"

class ShapeVisitorImpl final : public ShapeVisitor {
  public:
    // Outlines are scaled by (scaleX, scaleY) into a frame of width x height pixels (at most
    // VEK_SHAPE_MAX_SIDE each), the target's RGBA rows being `stride` bytes apart. `bounds`
    // (x0, y0, x1, y1) receives the union of the rectangles rendered into.
    ShapeVisitorImpl(double scaleX, double scaleY, uint16_t* target, int width, int height,
                     int stride, int* bounds);

    void beginPolygon() override;
    void addPoint(double x, double y) override;
    void addBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                   double y3) override;
    // Rasterises, feathers by `blur` pixels and combines the polygon by compMode.
    void endPolygon(int blur, int compMode) override;
    void setInvert() override;
    void setAlpha(float alpha) override;

  private:
    struct Rect {
        int x0, y0, x1, y1;
    };

    double px(double x) const; // frame coordinates, kept within the guard band
    double py(double y) const;
    Rect outline_rect(int blur);
    void rasterise(const Rect& r);
    void feather(const Rect& r, int blur);
    void combine(const Rect& r, int compMode);
    void merge_bounds(const Rect& r);

    double sx_, sy_;
    uint16_t* target_;
    int width_, height_, stride_;
    int* bounds_;
    VekScratch<uint16_t> coverage_; // width x height gray16
    agg::path_storage path_;
    bool inverted_ = false;
    float alpha_ = 1;
    bool first_ = true; // no shape combined yet: the next one copies its coverage
};
