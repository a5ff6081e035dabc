#pragma once
// Mask shapes: closed outlines drawn over the image (garbage and hold-out mattes), kept as
// VelkeyShapeImpl records behind a C interface, and rendered into 16-bit RGBA masks with
// anti-aliasing, feathering and per-shape combination modes.
//
// A shape is a closed list of points, x and y as fractions of the image width and height, each
// of kind 1 (smooth), 2 (doubled) or 3 (corner): the control points of a closed uniform cubic
// B-spline, each repeated as many times as its kind. A shape holds at most VEK_SHAPE_MAX_POINTS
// points: longer point lists are cut there and the reader refuses larger counts. Every
// operation accepts a null shape and then does nothing or returns 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/types.h"

class VekLineSource; // engine/line_source.h

inline constexpr int VEK_SHAPE_MAX_POINTS = 10000;
inline constexpr size_t VEK_SHAPE_LINE_MAX = 256; // a shape text line: 255 characters and NUL

// ---- Shape records -------------------------------------------------------------------------

// A new shape: not inverted, alpha 0, no feather, no points, mode 0 (add).
VelkeyShapeImpl* allocateShape();
void freeShape(VelkeyShapeImpl* shape);
void copyShape(const VelkeyShapeImpl* src, VelkeyShapeImpl* dst); // dst becomes a copy of src
// out = a, with alpha = a.alpha*t + b.alpha*(1-t) and, when a and b have the same non-zero
// point count, each x and y interpolated the same way. out may be a or b.
void animateShape(const VelkeyShapeImpl* a, const VelkeyShapeImpl* b, VelkeyShapeImpl* out,
                  float t);

// An index within the point count overwrites that point (kind 3 when corner, else 1); any other
// index appends a point, unless the shape is full.
void addPoint(VelkeyShapeImpl* shape, int index, bool corner, float x, float y);
// Truncates or extends the point list to n, clamped to 0..VEK_SHAPE_MAX_POINTS; new points are
// (0, 0) of kind 0, which the outline leaves out.
void setNumPoints(VelkeyShapeImpl* shape, int n);
int getNumPoints(const VelkeyShapeImpl* shape);
// Writes the point's fields to the non-null outputs; an index out of range writes nothing.
void getPoint(const VelkeyShapeImpl* shape, int index, float* x, float* y, bool* corner);
float getAlpha(const VelkeyShapeImpl* shape); // coverage of the filled area, 0..1
void setAlpha(VelkeyShapeImpl* shape, float alpha);
float getBlurRadius(const VelkeyShapeImpl* shape); // feather: trunc(r * width * 0.1 + 0.5) px
void setBlurRadius(VelkeyShapeImpl* shape, float radius);
int getCompMode(const VelkeyShapeImpl* shape); // 0 add, 1 subtract, 2 minimum, 3 maximum
void setCompMode(VelkeyShapeImpl* shape, int mode);
int isInverted(const VelkeyShapeImpl* shape); // 1 when the outside of the outline is filled
void setInverted(VelkeyShapeImpl* shape, int inverted);

// ---- Shape text ----------------------------------------------------------------------------
// One line each: inverted ("%i", non-zero is true), alpha ("%f"), blurRadius ("%f"), compMode
// ("%i"), point count n ("%i"), then n lines "x y kind" ("%f %f %d"). Numbers are written and
// read in the C locale's notation whatever the process locale; integers are decimal.

// Writes the shape's lines; write errors stay on the stream for the caller to check.
void saveShape(const VelkeyShapeImpl* shape, FILE* file);

// Reads one shape: a new shape (marks false), or null. The reader takes exactly the shape's
// lines, one at a time, so it can be called in the middle of a longer text (a key file's
// "EXTSHAPE" section) and leaves the input on the line after the shape:
//  - lines 1-5 are always read (fewer at the end of the input); the n point lines only when
//    the header is sound, and then up to the first point line that fails;
//  - the result is null when a line is missing, when a line does not begin with its numbers
//    (each must parse completely, fit its type and be finite; text after them is ignored),
//    or when n is not in 1..VEK_SHAPE_MAX_POINTS;
//  - a line holds at most VEK_SHAPE_LINE_MAX - 1 characters; the FILE* form skips the rest of
//    a longer line, so the lines after it keep their places.
// The FILE* form reads byte by byte up to each line feed: the stream ends positioned just after
// the last line the reader took.
VelkeyShapeImpl* loadShape(FILE* file);
VelkeyShapeImpl* loadShape(VekLineSource& lines);

// ---- Outline -------------------------------------------------------------------------------

// Receives a shape's outline, coordinates as fractions of the image.
class ShapeVisitor {
  public:
    virtual ~ShapeVisitor() = default;
    virtual void beginPolygon() = 0;
    virtual void addPoint(double x, double y) = 0;
    virtual void addBezier(double x0, double y0, double x1, double y1, double x2, double y2,
                           double x3, double y3) = 0;
    virtual void endPolygon(int blur, int compMode) = 0;
    virtual void setInvert() = 0;
    virtual void setAlpha(float alpha) = 0;
};

// Delivers the shape's closed B-spline as one cubic Bezier per control point (addBezier only);
// nothing for fewer than three points.
void acceptVelkeyShapeVisitor(const VelkeyShapeImpl* shape, ShapeVisitor* visitor);

// ---- Rendering -----------------------------------------------------------------------------
// Each listed shape is rasterised with non-zero winding into a coverage plane of value
// trunc(alpha * 65535 + 0.5) (alpha clamped to 0..1), complemented when inverted, feathered by
// a stack blur, and combined into the target inside its own bounding rectangle, the same value
// in all four channels. The first shape that has an outline copies its coverage; later ones
// combine with the target's green channel by their mode: 0 add, 1 subtract, 2 minimum,
// 3 maximum, other values add. Shapes with fewer than three points render nothing, inverted or
// not. The bounding rectangle of a shape is its outline's vertex range, truncated, widened by
// the feather and clamped to the frame (the whole frame when inverted); outside it the target
// keeps its values. Points more than four image sizes outside the frame are clamped to that
// distance, and the feather to 65534 pixels. Targets wider or taller than VEK_SHAPE_MAX_SIDE
// pixels are left untouched. The coverage plane comes from gVekCB: std::bad_alloc when it
// cannot be had.

inline constexpr int VEK_SHAPE_MAX_SIDE = 1 << 22;

struct VelkeyShapesRenderObject;

// A render object for shapes placed in a width x height frame (their fractions times these
// sizes, the feather from this width); its bounding rectangle starts empty as (0, 0, -1, -1).
VelkeyShapesRenderObject* render_begin(int width, int height);
void render_addShape(VelkeyShapesRenderObject* ro, const VelkeyShapeImpl* shape); // null ignored
// Renders the listed shapes in order into RGBA rows of `stride` bytes (at least width * 8).
void render_RGBA16(VelkeyShapesRenderObject* ro, uint16_t* buffer, int width, int height,
                   int stride);
// Union of the rectangles rendered into, (x0, y0, x1, y1) inclusive, inside the frame.
void getBoundingBox(const VelkeyShapesRenderObject* ro, int rect[4]);
void render_finish(VelkeyShapesRenderObject* ro); // frees the object, not the shapes

// Renders `count` shapes of the list (nulls skipped) into a dense width x height image, cleared
// to zero first when asked. When rect is given it receives the bounding rectangle, empty
// (0, 0, -1, -1) when nothing was rendered.
void renderMaskShape(pixeli* buffer, int width, int height, VelkeyShapeImpl* const* shapes,
                     int count, bool clear, int* rect);

// ---- Mask choice ---------------------------------------------------------------------------

// With VEK_OBEY_SHAPES and a non-empty obey_shapes list: renders those shapes into a scratch
// mask and, inside their bounding rectangle, sets out from fg where the mask is 65535, from bg
// where it is 0 and blends between (doObeyMaskComposite). Otherwise, or when the scratch
// memory cannot be had, nothing is written.
void vekObeyMaskComposite(fixcoef* key, const pixeli* fg, const pixeli* bg, pixeli* out, int width,
                          int height);
