// The draw dialect's paths: arcs of ellipses, Bézier curves, splines through points, and
// the path that the `shape` sub-dialect builds from pen movements. Each is built as the
// draw context's path, in the drawing's user coordinates, and then painted as
// the other shapes are (fill first, then outline), the fill taking the even-odd rule; a
// shape path may become a clip instead, by the winding rule.
#pragma once
#include <span>

#include "view/backend/draw/draw-shapes.h"

namespace zel::gui::draw {

// An arc of the ellipse of centre and radii, from the begin angle over the sweep (degrees,
// clockwise on the screen; angles are the directions seen from the centre): with `closed`
// a pie, filled; otherwise an open, hollow arc. A sweep of a whole turn, either way, draws
// the whole ellipse.
void arc(DrawContext& ctx, Point centre, Point radii, double begin, double sweep, bool closed);
// A Bézier curve: three points are a quadratic one, four a cubic one. Never filled.
void curve(DrawContext& ctx, std::span<const Point> points);
// A Catmull-Rom spline through the points (two are a straight line), open or closed;
// filled when a fill is set.
void spline(DrawContext& ctx, std::span<const Point> points, bool closed);

// A `shape` path: figures of segments drawn from a pen position that starts at 0x0. A
// relative command adds the pen position to its points; a relative line's points chain,
// each from the one before. Curves are taken in whole groups of points (leftover points
// are ignored); a smooth curve's missing first control point is the last curve's last
// control point mirrored through the pen position, or the pen position after any other
// segment.
class ShapePath {
public:
    // Starts a path, given up for the new one.
    explicit ShapePath(DrawContext& ctx);

    void move(Point to, bool relative);
    void line(std::span<const Point> points, bool relative);
    void hline(double x, bool relative);
    void vline(double y, bool relative);
    // An elliptic arc to the end point, its radii, the rotation of its axes in degrees;
    // `sweep` draws it clockwise, `large` takes the longer of the two arcs.
    void arc(Point end, double rx, double ry, double angle, bool sweep, bool large, bool relative);
    // Cubic segments by groups of (control, control, end), or (control, end) when smooth.
    void cubic(std::span<const Point> points, bool relative, bool smooth);
    // Quadratic segments by groups of (control, end), or (end) when smooth.
    void quadratic(std::span<const Point> points, bool relative, bool smooth);
    // Closes the figure; the next one starts at the pen position.
    void close();

    // Fills and outlines the path with the context's fill and pen.
    void draw();
    // Intersects the clip with the path, its last figure closed.
    void clip();

private:
    DrawContext& ctx_;
    Point pen_;
    bool last_curve_ = false;
    Point control_;  // the last curve's last control point

    Point from_pen(Point p, bool relative) const;
    void curve_to(Point c1, Point c2, Point end);
};

}  // namespace zel::gui::draw
