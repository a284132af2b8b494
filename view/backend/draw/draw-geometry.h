// The path a shape builds, kept in the drawing's user coordinates until it is painted or
// clipped. Cairo holds paths in fixed-point device pixels and splits arcs by their size, so
// geometry reaching far beyond the target would be spoiled or take unbounded time: such a
// path is cut, in device pixels, to what the target shows plus a margin before cairo gets it.
#pragma once
#include <vector>

#include <cairo.h>

namespace zel::gui::draw {

class Geometry {
public:
    void move_to(double x, double y);
    void line_to(double x, double y);
    void curve_to(double x1, double y1, double x2, double y2, double x3, double y3);
    void close();
    void rectangle(double x, double y, double w, double h);
    // An elliptic arc about a centre, its axes turned by `rotation` (radians), from angle a to
    // angle b of its parametric form (radians; b < a runs the other way), joined to the
    // current point by a line. Made of cubic pieces, as many as the size the arc has under
    // the matrix asks for, and never more than 64 a turn.
    void arc(double cx, double cy, double rx, double ry, double rotation, double a, double b, const cairo_matrix_t& m);
    void clear() { ops_.clear(); }
    bool empty() const { return ops_.empty(); }

    // Makes the geometry cairo's current path (in place of what was there), under the
    // matrix `m` that cairo's context also holds. `margin` is how far past the clip's extents
    // in device pixels a shape can still show (the pen's reach). With `closed` every figure
    // is closed, as filling and clipping take it. A path holding a value that is not finite
    // under the matrix is no path.
    void emit(cairo_t* cr, const cairo_matrix_t& m, double margin, bool closed) const;

private:
    enum class Kind { move, line, curve, close };
    struct Op {
        Kind kind;
        double x[3], y[3];
    };
    std::vector<Op> ops_;
    double x_ = 0, y_ = 0;  // the current point
};

// How far the matrix stretches any length at most (its larger singular value).
double stretch(const cairo_matrix_t& m);

}  // namespace zel::gui::draw
