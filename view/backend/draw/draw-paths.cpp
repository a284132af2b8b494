#include "view/backend/draw/draw-paths.h"

#include <cmath>
#include <numbers>

namespace zel::gui::draw {
namespace {

constexpr double pi = std::numbers::pi;
double radians(double degrees) { return degrees * pi / 180; }

// An elliptic arc from the current point `from` to `to`, given as its end points: the
// centre is found as an SVG path finds it. Radii too small to join the points grow until
// they do; a radius of 0 makes the arc a line; equal end points make no arc. Radii so large
// that the centre cannot be found (its terms leave the doubles' range) make a line too.
void arc_to(DrawContext& ctx, Point from, Point to, double rx, double ry, double degrees, bool sweep, bool large) {
    Geometry& path = ctx.path;
    if (from.x == to.x && from.y == to.y) return;
    rx = std::fabs(rx), ry = std::fabs(ry);
    if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) {
        path.line_to(to.x, to.y);
        return;
    }
    const double phi = radians(degrees), c = std::cos(phi), s = std::sin(phi);
    // the half chord in the ellipse's axes
    const double hx = (from.x - to.x) / 2.0, hy = (from.y - to.y) / 2.0;
    const double x1 = c * hx + s * hy, y1 = -s * hx + c * hy;
    const double grow = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (grow > 1) rx *= std::sqrt(grow), ry *= std::sqrt(grow);
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double spread = rx2 * y1 * y1 + ry2 * x1 * x1;
    double k = std::sqrt(std::fmax(0.0, (rx2 * ry2 - spread) / spread));
    if (large == sweep) k = -k;
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (from.x + to.x) / 2.0;
    const double cy = s * cx1 + c * cy1 + (from.y + to.y) / 2.0;
    // the angles of the end points on the unit circle the ellipse is drawn from
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double start = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(start) || !std::isfinite(delta)) {
        path.line_to(to.x, to.y);
        return;
    }
    if (sweep && delta < 0) delta += 2 * pi;
    if (!sweep && delta > 0) delta -= 2 * pi;
    path.arc(cx, cy, rx, ry, phi, start, start + delta, device_matrix(ctx));
    path.line_to(to.x, to.y);
}

Point catmull_rom_point(Point p0, Point p1, Point p2, Point p3, double t) {
    const auto at = [t](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * (b - c) + d - a) * t * t * t);
    };
    return {static_cast<float>(at(p0.x, p1.x, p2.x, p3.x)), static_cast<float>(at(p0.y, p1.y, p2.y, p3.y))};
}

// The spline's piece from p1 to p2 of the window p0 p1 p2 p3, as 25 straight lines.
void catmull_rom(Geometry& path, Point p0, Point p1, Point p2, Point p3) {
    constexpr int pieces = 25;
    for (int i = 1; i <= pieces; ++i) {
        const Point p = catmull_rom_point(p0, p1, p2, p3, static_cast<double>(i) / pieces);
        path.line_to(p.x, p.y);
    }
}

Point mirrored(Point control, Point through) { return {2 * through.x - control.x, 2 * through.y - control.y}; }

}  // namespace

void arc(DrawContext& ctx, Point centre, Point radii, double begin, double sweep, bool closed) {
    const double rx = std::fabs(radii.x), ry = std::fabs(radii.y);
    if (sweep >= 359.999 || sweep <= -359.999) {
        ellipse(ctx, centre, rx, ry);
        return;
    }
    // The angles are directions from the centre; on an ellipse of unequal radii the point in
    // a direction is at another angle of its parametric form (x = rx cos t, y = ry sin t).
    double a = radians(begin), b = radians(begin + sweep);
    if (rx != ry) {
        a = std::atan2(rx * std::sin(a), ry * std::cos(a));
        b = std::atan2(rx * std::sin(b), ry * std::cos(b));
    }
    const Point from{static_cast<float>(centre.x + rx * std::cos(a)), static_cast<float>(centre.y + ry * std::sin(a))};
    const Point to{static_cast<float>(centre.x + rx * std::cos(b)), static_cast<float>(centre.y + ry * std::sin(b))};
    Geometry& path = ctx.path;
    if (closed) {
        path.move_to(centre.x, centre.y);
        path.line_to(from.x, from.y);
    } else {
        path.move_to(from.x, from.y);
    }
    arc_to(ctx, from, to, rx, ry, 0, sweep >= 0, sweep >= 180 || sweep <= -180);
    if (closed) path.close();
    paint_path(ctx, closed);
}

void curve(DrawContext& ctx, std::span<const Point> points) {
    Geometry& path = ctx.path;
    const Point p0 = points[0], p1 = points[1], p2 = points[2];
    path.move_to(p0.x, p0.y);
    if (points.size() == 3) {
        // the quadratic's control point raised to the cubic's two
        path.curve_to((p0.x + 2.0 * p1.x) / 3, (p0.y + 2.0 * p1.y) / 3, (p2.x + 2.0 * p1.x) / 3,
                      (p2.y + 2.0 * p1.y) / 3, p2.x, p2.y);
    } else {
        path.curve_to(p1.x, p1.y, p2.x, p2.y, points[3].x, points[3].y);
    }
    paint_path(ctx, false);
}

void spline(DrawContext& ctx, std::span<const Point> p, bool closed) {
    if (p.size() == 2) {
        line(ctx, p);
        return;
    }
    Geometry& path = ctx.path;
    const size_t n = p.size() - 1;  // the last point's index
    path.move_to(p[0].x, p[0].y);
    catmull_rom(path, closed ? p[n] : p[0], p[0], p[1], p[2]);
    for (size_t i = 0; i + 3 <= n; ++i) catmull_rom(path, p[i], p[i + 1], p[i + 2], p[i + 3]);
    if (closed) {
        catmull_rom(path, p[n - 2], p[n - 1], p[n], p[0]);
        catmull_rom(path, p[n - 1], p[n], p[0], p[1]);
        path.close();
    } else {
        catmull_rom(path, p[n - 2], p[n - 1], p[n], p[n]);
    }
    paint_path(ctx, true);
}

ShapePath::ShapePath(DrawContext& ctx) : ctx_(ctx) {
    ctx.path.clear();
    ctx.path.move_to(0, 0);
}

Point ShapePath::from_pen(Point p, bool relative) const {
    return relative ? Point{pen_.x + p.x, pen_.y + p.y} : p;
}

void ShapePath::move(Point to, bool relative) {
    pen_ = from_pen(to, relative);
    ctx_.path.move_to(pen_.x, pen_.y);
    last_curve_ = false;
}

void ShapePath::line(std::span<const Point> points, bool relative) {
    for (const Point p : points) {
        pen_ = from_pen(p, relative);
        ctx_.path.line_to(pen_.x, pen_.y);
    }
    last_curve_ = false;
}

void ShapePath::hline(double x, bool relative) {
    pen_.x = static_cast<float>(relative ? pen_.x + x : x);
    ctx_.path.line_to(pen_.x, pen_.y);
    last_curve_ = false;
}

void ShapePath::vline(double y, bool relative) {
    pen_.y = static_cast<float>(relative ? pen_.y + y : y);
    ctx_.path.line_to(pen_.x, pen_.y);
    last_curve_ = false;
}

void ShapePath::arc(Point end, double rx, double ry, double angle, bool sweep, bool large, bool relative) {
    const Point to = from_pen(end, relative);
    arc_to(ctx_, pen_, to, rx, ry, angle, sweep, large);
    pen_ = to;
    last_curve_ = false;
}

void ShapePath::curve_to(Point c1, Point c2, Point end) {
    ctx_.path.curve_to(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    pen_ = end;
    last_curve_ = true;
}

void ShapePath::cubic(std::span<const Point> points, bool relative, bool smooth) {
    const size_t group = smooth ? 2 : 3;
    for (size_t i = 0; i + group <= points.size(); i += group) {
        const Point* g = &points[i];
        const Point first = smooth ? (last_curve_ ? mirrored(control_, pen_) : pen_) : from_pen(g[0], relative);
        const Point second = from_pen(g[group - 2], relative), end = from_pen(g[group - 1], relative);
        control_ = second;
        curve_to(first, second, end);
    }
}

// A quadratic segment is drawn as the cubic of the same curve: its control points lie two
// thirds of the way from each end to the quadratic's one.
void ShapePath::quadratic(std::span<const Point> points, bool relative, bool smooth) {
    const size_t group = smooth ? 1 : 2;
    for (size_t i = 0; i + group <= points.size(); i += group) {
        const Point* g = &points[i];
        const Point control = smooth ? (last_curve_ ? mirrored(control_, pen_) : pen_) : from_pen(g[0], relative);
        const Point start = pen_, end = from_pen(g[group - 1], relative);
        control_ = control;
        curve_to({static_cast<float>(start.x + 2.0 * (control.x - start.x) / 3),
                  static_cast<float>(start.y + 2.0 * (control.y - start.y) / 3)},
                 {static_cast<float>(end.x + 2.0 * (control.x - end.x) / 3),
                  static_cast<float>(end.y + 2.0 * (control.y - end.y) / 3)},
                 end);
    }
}

void ShapePath::close() {
    ctx_.path.close();
    ctx_.path.move_to(pen_.x, pen_.y);
    last_curve_ = false;
}

void ShapePath::draw() { paint_path(ctx_, true); }

// Under a matrix without an inverse the clip leaves nothing to draw on, as a rectangle's does.
void ShapePath::clip() {
    cairo_t* cr = ctx_.cr;
    ++ctx_.state.clip_count;
    if (ctx_.state.singular) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
    } else {
        ctx_.path.emit(cr, device_matrix(ctx_), 0, true);
    }
    ctx_.path.clear();
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

}  // namespace zel::gui::draw
