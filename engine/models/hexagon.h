#pragma once
// Hexagon: a height field over a regular hexagon. A centre vertex and six corners, each with a
// fixed plane position and a height in [0, 1], form six triangular facets around the centre
// (facet k: centre, corner k+1, corner k+2, corner 7 meaning 1). convergence raises or lowers
// the facet under a point until the surface passes through it, changing the volume under the
// surface as little as it can.

#include <array>
#include <cstdint>

enum HexDir { HexInclude = 0, HexExclude = 1 }; // surface may only rise / only sink

class Hexagon {
  public:
    Hexagon();
    virtual ~Hexagon() = default;

    // Pending height of vertex i (0..6; others ignored), marking its facets dirty.
    void Zshift(int i, double z);
    void applyZshift();  // pending heights become the heights
    void cancelZshift(); // heights become the pending heights
    // Height z clamped to [0, 1] (NaN as 0), made pending and applied with all others.
    void setVertexZ(int i, double z);
    std::array<double, 3> vertex(int i) const; // x, y, height; zeros for i outside 0..6
    double vertexZ(int i) const;               // 0 for i outside 0..6

    // Volume under a facet of plan area 1/2 with corner heights a, b, c.
    static double getRawVolume(double a, double b, double c);
    // Absolute volume change the pending heights would make over the dirty facets.
    double getVolumeDiff() const;
    // Slopes of facet k's plane z = a - sx (x - x0) - sy (y - y0) through the centre at height
    // a and its corners at b and c; zeros for k outside 0..5.
    void getNormal(int k, double a, double b, double c, double* sx, double* sy) const;
    // Moves the surface through p = (x, y, height); a non-finite point changes nothing.
    void convergence(const double (&p)[3], HexDir dir);
    void includePoint(const double (&p)[3]) { convergence(p, HexInclude); }
    void excludePoint(const double (&p)[3]) { convergence(p, HexExclude); }

    // Facet under the plane point (x, y); NaN coordinates still give a facet in 0..5.
    static int facet(double x, double y) {
        if (y > 0) return 2 * x > y ? 0 : y > -2 * x ? 1 : 2;
        return y > 2 * x ? 3 : -2 * x > y ? 4 : 5;
    }

    double vertices[7][3]; // vertex 0 is the centre; [2] is the height
    double zshift[7];      // pending heights
    uint8_t dirty;         // bit k: facet k has pending changes
};
