// The drawing's 3x2 matrices: products in the order of row vectors, transforms about a
// centre, and inversion.
#include <gtest/gtest.h>

#include <cmath>

#include "view/backend/draw/matrix.h"

namespace zel::gui::matrix {
namespace {

// Arguments go row by row, (m11 m12; m21 m22; dx dy), so a point maps to x' = x*m11 + y*m21 + dx
// and y' = x*m12 + y*m22 + dy. In cairo's fields m12 is yx and m21 is xy.
cairo_matrix_t of(double m11, double m12, double m21, double m22, double dx, double dy) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, m11, m12, m21, m22, dx, dy);
    return m;
}

// A `within` of 0 demands exactly equal elements; only results that carry rounding need a
// tolerance.
void expect_near(const cairo_matrix_t& got, const cairo_matrix_t& want, double within, const char* what) {
    EXPECT_NEAR(got.xx, want.xx, within) << what;
    EXPECT_NEAR(got.yx, want.yx, within) << what;
    EXPECT_NEAR(got.xy, want.xy, within) << what;
    EXPECT_NEAR(got.yy, want.yy, within) << what;
    EXPECT_NEAR(got.x0, want.x0, within) << what;
    EXPECT_NEAR(got.y0, want.y0, within) << what;
}

void expect_point(const Point& got, double x, double y, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-9) << what;
    EXPECT_NEAR(got.y, y, 1e-9) << what;
}

// Each has a non-zero determinant (6, 4.5, 1 and 4), which the inversion test relies on; a
// singular one added here would fail its ASSERT_TRUE.
const cairo_matrix_t samples[] = {
    of(2, 0, 0, 3, 10, -4),
    of(0.5, 1.25, -2, 4, 7, 9),
    of(0, 1, -1, 0, 100, 50),
    of(1e3, 2, 3, 1e-2, -1e4, 5e3),
};

TEST(ViewMatrixTest, ProductsRunInRowVectorOrder) {
    // the first matrix acts first: scale by 2, then move by 10
    const cairo_matrix_t doubled = scale(identity(), 2, 2, 0, 0, false);
    // (1, 1) scales to (2, 2) and moves to (12, 2); reversed, it moves to (11, 1) first and then
    // scales to (22, 2).
    expect_point(transform_point(translate(doubled, 10, 0, false), 1, 1), 12, 2, "scaled, then moved");
    expect_point(transform_point(translate(doubled, 10, 0, true), 1, 1), 22, 2, "reversed: moved, then scaled");

    // the product as rows: (1 2; 3 4; 5 6) x (0 1; 1 0; 7 8)
    expect_near(multiply(of(1, 2, 3, 4, 5, 6), of(0, 1, 1, 0, 7, 8), false), of(2, 1, 4, 3, 13, 13), 0, "a x b");
    // The last row shows the order best: (7 8) x (1 2; 3 4) = (31 46), plus a's own translation (5
    // 6), gives (36 52).
    expect_near(multiply(of(1, 2, 3, 4, 5, 6), of(0, 1, 1, 0, 7, 8), true), of(3, 4, 1, 2, 36, 52), 0, "b x a");

    for (const cairo_matrix_t& m : samples) {
        expect_near(multiply(m, identity(), false), m, 0, "times the identity");
        expect_near(multiply(m, identity(), true), m, 0, "the identity times");
    }

    cairo_matrix_t moved = samples[1];
    set_translation(moved, -3, 8);
    expect_near(moved, of(0.5, 1.25, -2, 4, -3, 8), 0, "translation replaced");
}

TEST(ViewMatrixTest, TransformsAboutACentreKeepTheCentre) {
    struct Centre {
        double x, y;
    };
    // The centres off the origin catch a transform that ignores its centre, which {0, 0} alone
    // would let pass.
    for (const Centre c : {Centre{0, 0}, Centre{50, 20}, Centre{-7.5, 300}}) {
        for (double degrees : {30.0, 90.0, -45.0, 180.0}) {
            const cairo_matrix_t r = rotate(identity(), degrees, c.x, c.y, false);
            expect_point(transform_point(r, c.x, c.y), c.x, c.y, "rotation");
            // The offset (3, 4) has length 5, so a rotation that also scaled or sheared would
            // change the distance.
            const Point p = transform_point(r, c.x + 3, c.y + 4);
            EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), 5, 1e-9) << "distance kept at " << degrees;
        }
        // clockwise on the screen: a quarter turn takes the right-hand neighbour below
        expect_point(transform_point(rotate(identity(), 90, c.x, c.y, false), c.x + 1, c.y), c.x, c.y + 1,
                     "quarter turn");
        const cairo_matrix_t s = scale(identity(), 2, 3, c.x, c.y, false);
        expect_point(transform_point(s, c.x, c.y), c.x, c.y, "scale");
        expect_point(transform_point(s, c.x + 1, c.y + 1), c.x + 2, c.y + 3, "scale");
        // tan 45° is 1, so a point one unit below the centre shifts one unit along x.
        const cairo_matrix_t k = skew(identity(), 45, 0, c.x, c.y, false);
        expect_point(transform_point(k, c.x, c.y), c.x, c.y, "skew");
        expect_point(transform_point(k, c.x, c.y + 1), c.x + 1, c.y + 1, "skew along x");
        expect_point(transform_point(skew(identity(), 0, 45, c.x, c.y, false), c.x + 1, c.y), c.x + 1, c.y + 1,
                     "skew along y");
    }
    // applied after an existing matrix, the centre is taken where that matrix put things
    const cairo_matrix_t moved = translate(identity(), 100, 0, false);
    // The move takes (1, 0) to (101, 0), one unit right of the centre, and the quarter turn puts
    // it at (100, 1). Rotating before the move would give (200, -99) instead.
    expect_point(transform_point(rotate(moved, 90, 100, 0, false), 1, 0), 100, 1, "after a move");
}

TEST(ViewMatrixTest, AMatrixTimesItsInverseIsTheIdentity) {
    for (const cairo_matrix_t& m : samples) {
        // invert works in place, so a copy is inverted and m stays available for both products.
        cairo_matrix_t inverse = m;
        ASSERT_TRUE(invert(inverse));
        expect_near(multiply(m, inverse, false), identity(), 1e-9, "m x inverse");
        expect_near(multiply(m, inverse, true), identity(), 1e-9, "inverse x m");
    }
    // no inverse: the matrix stays as it was
    for (const cairo_matrix_t& singular : {of(0, 0, 0, 0, 5, 5), of(1, 2, 2, 4, 3, 3), of(0, 0, 1, 1, 0, 0)}) {
        cairo_matrix_t m = singular;
        EXPECT_FALSE(invert(m));
        // Compared exactly, so a failed invert that had already overwritten some elements would
        // show.
        expect_near(m, singular, 0, "singular");
    }
}

}  // namespace
}  // namespace zel::gui::matrix
