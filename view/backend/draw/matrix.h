// The drawing's 3x2 matrices, held as cairo matrices (xx yx xy yy x0 y0 standing for the
// rows m11 m12, m21 m22, dx dy) and applied to row vectors: a point (x, y) becomes
// (x m11 + y m21 + dx, x m12 + y m22 + dy), and the product a x b applies a, then b. Each
// operation that combines takes a reverse flag, which puts its second matrix first.
// Angles are in degrees, clockwise on the screen (whose y axis points down).
#pragma once
#include <cairo.h>

namespace zel::gui::matrix {

struct Point {
    double x, y;
};

cairo_matrix_t identity();
// a x b, or b x a with `reverse`.
cairo_matrix_t multiply(const cairo_matrix_t& a, const cairo_matrix_t& b, bool reverse);
// The matrix combined with a translation, a scale, a rotation or a skew; the last three
// keep the centre (cx, cy) in place.
cairo_matrix_t translate(const cairo_matrix_t& m, double x, double y, bool reverse);
cairo_matrix_t scale(const cairo_matrix_t& m, double sx, double sy, double cx, double cy, bool reverse);
cairo_matrix_t rotate(const cairo_matrix_t& m, double degrees, double cx, double cy, bool reverse);
cairo_matrix_t skew(const cairo_matrix_t& m, double degrees_x, double degrees_y, double cx, double cy,
                    bool reverse);
// Replaces the translation (dx, dy).
void set_translation(cairo_matrix_t& m, double x, double y);
Point transform_point(const cairo_matrix_t& m, double x, double y);
// Replaces the matrix by its inverse; a singular matrix has none and stays as it is (false).
bool invert(cairo_matrix_t& m);

}  // namespace zel::gui::matrix
