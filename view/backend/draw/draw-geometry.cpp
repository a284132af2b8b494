#include "view/backend/draw/draw-geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::gui::draw {
namespace {

constexpr double pi = std::numbers::pi;
// A path within this many pixels of the clip goes to cairo as it is; one reaching further is
// cut. Cairo's fixed-point pixels hold about eight million either way.
constexpr double slack = 65536;
// The widest margin kept around the clip: a pen wider than that covers the target anyway.
constexpr double widest_margin = 1 << 20;
// How far, in device pixels, the straight pieces of a cut curve stray from it.
constexpr double flatness = 0.05;
// The pieces of an arc stray from it by less than this many device pixels, unless that
// would need more than 64 pieces a turn (cairo's own tolerance).
constexpr double arc_tolerance = 0.1;
// Halvings of one curve: enough to come from the largest double down to a pixel.
constexpr int deepest = 1100;

struct P {
    double x, y;
};
struct Box {
    double left, top, right, bottom;
};

P mid(P a, P b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

bool meets(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Box hull(P a, P b, P c, P d) {
    return {std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}), std::max({a.x, b.x, c.x, d.x}),
            std::max({a.y, b.y, c.y, d.y})};
}

// A cubic as straight pieces, in device pixels. A piece whose hull lies off the box is kept
// as its control polygon, which lies off it too: what shows inside the box is unchanged,
// and only what shows is split finely.
void flatten(P p0, P p1, P p2, P p3, const Box& box, std::vector<P>& out, int depth) {
    if (!meets(hull(p0, p1, p2, p3), box)) {
        out.insert(out.end(), {p1, p2, p3});
        return;
    }
    const double bend = std::max({std::fabs(p1.x - (2 * p0.x + p3.x) / 3), std::fabs(p1.y - (2 * p0.y + p3.y) / 3),
                                  std::fabs(p2.x - (p0.x + 2 * p3.x) / 3), std::fabs(p2.y - (p0.y + 2 * p3.y) / 3)});
    if (bend <= flatness || depth == 0) {
        out.push_back(p3);
        return;
    }
    const P a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    flatten(p0, a, ab, m, box, out, depth - 1);
    flatten(m, bc, c, p3, box, out, depth - 1);
}

// Cuts a polyline (closed or open) to one side of a box's edge: points past it are dropped
// and the crossings put in their place, so that what was past it runs along the edge.
template <class Inside, class Cross>
std::vector<P> cut(const std::vector<P>& in, bool closed, Inside inside, Cross cross) {
    std::vector<P> out;
    if (in.empty()) return out;
    const size_t n = in.size();
    size_t first = 1;
    if (closed) {
        first = 0;
    } else if (inside(in[0])) {
        out.push_back(in[0]);
    }
    for (size_t i = first; i < n; ++i) {
        const P a = in[(i + n - 1) % n], b = in[i];
        if (inside(b)) {
            if (!inside(a)) out.push_back(cross(a, b));
            out.push_back(b);
        } else if (inside(a)) {
            out.push_back(cross(a, b));
        }
    }
    return out;
}

std::vector<P> cut_to(std::vector<P> line, bool closed, const Box& box) {
    const auto at_x = [](double x) {
        return [x](P a, P b) { return P{x, a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y)}; };
    };
    const auto at_y = [](double y) {
        return [y](P a, P b) { return P{a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), y}; };
    };
    line = cut(line, closed, [&](P p) { return p.x >= box.left; }, at_x(box.left));
    line = cut(line, closed, [&](P p) { return p.x <= box.right; }, at_x(box.right));
    line = cut(line, closed, [&](P p) { return p.y >= box.top; }, at_y(box.top));
    return cut(line, closed, [&](P p) { return p.y <= box.bottom; }, at_y(box.bottom));
}

P apply(const cairo_matrix_t& m, double x, double y) { return {m.xx * x + m.xy * y + m.x0, m.yx * x + m.yy * y + m.y0}; }

// The error of one cubic piece over `angle` radians of a unit circle.
double arc_error(double angle) {
    const double s = std::sin(angle / 4), c = std::cos(angle / 4);
    return 2 * std::pow(s, 6) / (27 * c * c);
}

}  // namespace

double stretch(const cairo_matrix_t& m) {
    const double a = m.xx, b = m.yx, c = m.xy, d = m.yy;
    const double mean = (a * a + b * b + c * c + d * d) / 2;
    const double half = (a * a + b * b - c * c - d * d) / 2, cross = a * c + b * d;
    return std::sqrt(mean + std::hypot(half, cross));
}

void Geometry::move_to(double x, double y) {
    ops_.push_back({Kind::move, {x}, {y}});
    x_ = x, y_ = y;
}

void Geometry::line_to(double x, double y) {
    ops_.push_back({Kind::line, {x}, {y}});
    x_ = x, y_ = y;
}

void Geometry::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    ops_.push_back({Kind::curve, {x1, x2, x3}, {y1, y2, y3}});
    x_ = x3, y_ = y3;
}

void Geometry::close() { ops_.push_back({Kind::close, {}, {}}); }

void Geometry::rectangle(double x, double y, double w, double h) {
    move_to(x, y);
    line_to(x + w, y);
    line_to(x + w, y + h);
    line_to(x, y + h);
    close();
}

void Geometry::arc(double cx, double cy, double rx, double ry, double rotation, double a, double b,
                   const cairo_matrix_t& m) {
    cairo_matrix_t unit;
    cairo_matrix_init_translate(&unit, cx, cy);
    cairo_matrix_rotate(&unit, rotation);
    cairo_matrix_scale(&unit, rx, ry);
    const double sweep = b - a;
    // The pieces are laid out as cairo lays out its own arcs, so that an arc drawn here and one
    // drawn by cairo give the same pixels: an arc of more than half a turn is halved until each
    // part is at most half a turn, and each part is cut in equal pieces of the widest pi/n
    // whose error at the arc's size on the device stays within tolerance.
    const double size = stretch(m) * std::max(std::fabs(rx), std::fabs(ry));
    int parts = 1;
    while (std::fabs(sweep) / parts > pi && parts < 4) parts *= 2;
    int n = 1;
    while (n < 32 && size * arc_error(pi / n) >= arc_tolerance) ++n;
    const int per_part = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / parts / (pi / n) - 1e-9)));
    const int pieces = parts * per_part;
    const double step = sweep / pieces, k = 4.0 / 3 * std::tan(step / 4);
    P start = apply(unit, std::cos(a), std::sin(a));
    line_to(start.x, start.y);
    for (int i = 0; i < pieces; ++i) {
        const double t0 = a + step * i, t1 = i + 1 == pieces ? b : t0 + step;
        const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
        const P p1 = apply(unit, c0 - k * s0, s0 + k * c0), p2 = apply(unit, c1 + k * s1, s1 - k * c1);
        const P p3 = apply(unit, c1, s1);
        curve_to(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    }
}

void Geometry::emit(cairo_t* cr, const cairo_matrix_t& m, double margin, bool closed) const {
    cairo_new_path(cr);
    // Device pixels of every point, and their bounds.
    Box reach{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Op& op : ops_) {
        const int n = op.kind == Kind::curve ? 3 : op.kind == Kind::close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            const P p = apply(m, op.x[i], op.y[i]);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            reach = {std::min(reach.left, p.x), std::min(reach.top, p.y), std::max(reach.right, p.x),
                     std::max(reach.bottom, p.y)};
        }
    }
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    Box shown;
    cairo_clip_extents(cr, &shown.left, &shown.top, &shown.right, &shown.bottom);
    const double around = std::clamp(margin, 2.0, widest_margin);
    const Box box{shown.left - around, shown.top - around, shown.right + around, shown.bottom + around};
    const Box near{box.left - slack, box.top - slack, box.right + slack, box.bottom + slack};
    const bool within = reach.left >= near.left && reach.right <= near.right && reach.top >= near.top &&
                        reach.bottom <= near.bottom;
    if (within) {
        cairo_set_matrix(cr, &user);
        for (const Op& op : ops_) {
            switch (op.kind) {
                case Kind::move: cairo_move_to(cr, op.x[0], op.y[0]); break;
                case Kind::line: cairo_line_to(cr, op.x[0], op.y[0]); break;
                case Kind::curve: cairo_curve_to(cr, op.x[0], op.y[0], op.x[1], op.y[1], op.x[2], op.y[2]); break;
                case Kind::close: cairo_close_path(cr); break;
            }
        }
        return;
    }
    // Each figure as straight pieces in device pixels, cut to the box.
    std::vector<P> figure;
    P start{0, 0}, at{0, 0};
    const auto finish = [&](bool figure_closed) {
        if (figure.size() > 1) {
            const std::vector<P> kept = cut_to(figure, closed || figure_closed, box);
            for (size_t i = 0; i < kept.size(); ++i)
                i == 0 ? cairo_move_to(cr, kept[i].x, kept[i].y) : cairo_line_to(cr, kept[i].x, kept[i].y);
            if (!kept.empty() && (closed || figure_closed)) cairo_close_path(cr);
        }
        figure.clear();
    };
    const auto begin_at = [&](P p) {
        if (figure.empty()) figure.push_back(p);
    };
    for (const Op& op : ops_) {
        switch (op.kind) {
            case Kind::move:
                finish(false);
                start = at = apply(m, op.x[0], op.y[0]);
                figure.push_back(at);
                break;
            case Kind::line:
                begin_at(at);
                at = apply(m, op.x[0], op.y[0]);
                figure.push_back(at);
                break;
            case Kind::curve: {
                begin_at(at);
                const P p1 = apply(m, op.x[0], op.y[0]), p2 = apply(m, op.x[1], op.y[1]);
                const P p3 = apply(m, op.x[2], op.y[2]);
                flatten(at, p1, p2, p3, box, figure, deepest);
                at = p3;
                break;
            }
            case Kind::close:
                finish(true);
                at = start;
                break;
        }
    }
    finish(false);
    cairo_set_matrix(cr, &user);
}

}  // namespace zel::gui::draw
