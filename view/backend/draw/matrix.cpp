/*
 * Each operation builds its own cairo matrix and hands it with the caller's to multiply, the one
 * place where the order of the two is settled. Scale, rotation and skew first pass through about,
 * which fixes their centre. Results are new matrices; only set_translation and invert write to the
 * caller's.
 */
#include "view/backend/draw/matrix.h"

#include <cmath>
#include <numbers>

namespace zel::gui::matrix {
namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The transform about a centre: move the centre to the origin, transform, move it back.
cairo_matrix_t about(const cairo_matrix_t& transform, double cx, double cy) {
    // With the centre at the origin both moves would be identities, so their products are skipped.
    if (cx == 0 && cy == 0) return transform;
    cairo_matrix_t to_origin, back;
    // Scaling x by 2 about (10, 0) takes the point (15, 0) to (5, 0), then (10, 0), then back to
    // (20, 0), while (10, 0) itself stays put.
    cairo_matrix_init_translate(&to_origin, -cx, -cy);
    cairo_matrix_init_translate(&back, cx, cy);
    return multiply(multiply(to_origin, transform, false), back, false);
}

}  // namespace

cairo_matrix_t identity() {
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    return m;
}

cairo_matrix_t multiply(const cairo_matrix_t& a, const cairo_matrix_t& b, bool reverse) {
    cairo_matrix_t out;
    // cairo's product applies its first matrix first.
    if (reverse) cairo_matrix_multiply(&out, &b, &a);
    else cairo_matrix_multiply(&out, &a, &b);
    return out;
}

cairo_matrix_t translate(const cairo_matrix_t& m, double x, double y, bool reverse) {
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, x, y);
    // With m doubling x and a shift of 5, the point x = 1 goes to 7; with reverse the shift comes
    // first and is doubled too, giving 12.
    return multiply(m, t, reverse);
}

cairo_matrix_t scale(const cairo_matrix_t& m, double sx, double sy, double cx, double cy, bool reverse) {
    cairo_matrix_t s;
    cairo_matrix_init_scale(&s, sx, sy);
    return multiply(m, about(s, cx, cy), reverse);
}

cairo_matrix_t rotate(const cairo_matrix_t& m, double degrees, double cx, double cy, bool reverse) {
    cairo_matrix_t r;
    cairo_matrix_init_rotate(&r, radians(degrees));
    return multiply(m, about(r, cx, cy), reverse);
}

cairo_matrix_t skew(const cairo_matrix_t& m, double degrees_x, double degrees_y, double cx, double cy,
                    bool reverse) {
    cairo_matrix_t k;
    // cairo takes xx, yx, xy, yy, so the y angle's tangent comes before the x angle's. An x angle
    // of 45 takes (0, 10) to (10, 10).
    cairo_matrix_init(&k, 1, std::tan(radians(degrees_y)), std::tan(radians(degrees_x)), 1, 0, 0);
    return multiply(m, about(k, cx, cy), reverse);
}

void set_translation(cairo_matrix_t& m, double x, double y) {
    m.x0 = x;
    m.y0 = y;
}

Point transform_point(const cairo_matrix_t& m, double x, double y) {
    cairo_matrix_transform_point(&m, &x, &y);
    return {x, y};
}

bool invert(cairo_matrix_t& m) {
    // The inversion runs on a copy, so a failure leaves the caller's matrix as it was.
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
    m = inverse;
    return true;
}

}  // namespace zel::gui::matrix
