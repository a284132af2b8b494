// Pixel operations on plain BGRA memory: cropping (clamped, reporting the real size),
// nearest-neighbour scaling, flipping, premultiplying, mapping onto a quadrilateral (by
// edge distances and by perspective) and YUY2 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/codec/image-pixels.h"

using namespace zel::image_pixels;
using Bytes = std::vector<zel::image_pixels::u8>;

namespace {

// w x h pixels whose B byte is the pixel's index, G its column, R its row, opaque.
Bytes numbered(u32 w, u32 h) {
    Bytes b(u64{w} * h * 4);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            u8* p = &b[(u64{y} * w + x) * 4];
            p[0] = static_cast<u8>(y * w + x), p[1] = static_cast<u8>(x), p[2] = static_cast<u8>(y), p[3] = 255;
        }
    return b;
}

u8 index_at(const Bytes& b, u32 w, u32 x, u32 y) { return b[(u64{y} * w + x) * 4]; }

TEST(ImagePixels, CropClampsAndReportsTheRealSize) {
    const Bytes src = numbered(4, 3);
    const struct {
        Rect asked, got;
    } cases[] = {
        {{1, 1, 2, 2}, {1, 1, 2, 2}},
        {{2, 1, 5, 5}, {2, 1, 2, 2}},   // past the right and bottom edges
        {{-1, -1, 2, 2}, {0, 0, 1, 1}},  // before the top-left corner
        {{4, 0, 1, 1}, {0, 0, 0, 0}},    // x at the width: nothing
        {{0, 0, -2, 2}, {0, 0, 0, 0}},   // a negative size
        {{0, 3, 1, 1}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bytes dst(src.size(), 0xEE);
        const Rect r = crop(src.data(), 4, 3, c.asked, dst.data());
        EXPECT_EQ(r.x, c.got.x);
        EXPECT_EQ(r.y, c.got.y);
        EXPECT_EQ(r.w, c.got.w);
        EXPECT_EQ(r.h, c.got.h);
        // Rows are packed at the clipped width.
        for (i64 y = 0; y < r.h; ++y)
            for (i64 x = 0; x < r.w; ++x)
                EXPECT_EQ(dst[static_cast<u64>((y * r.w + x) * 4)], index_at(src, 4, static_cast<u32>(r.x + x), static_cast<u32>(r.y + y)));
        EXPECT_EQ(dst[static_cast<u64>(r.w * r.h * 4)], 0xEE) << "nothing written past the crop";
    }
}

TEST(ImagePixels, ScaleTakesTheNearestPixelAndFlipReversesRows) {
    const Bytes src = numbered(4, 2);
    Bytes up(8 * 4 * 4), down(2 * 1 * 4), flipped(src.size());
    scale(src.data(), 4, 2, up.data(), 8, 4);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x) EXPECT_EQ(index_at(up, 8, x, y), index_at(src, 4, x / 2, y / 2));
    scale(src.data(), 4, 2, down.data(), 2, 1);
    EXPECT_EQ(index_at(down, 2, 0, 0), 0);
    EXPECT_EQ(index_at(down, 2, 1, 0), 2);
    flip_vertical(src.data(), 4, 2, flipped.data());
    EXPECT_EQ(index_at(flipped, 4, 3, 0), index_at(src, 4, 3, 1));
}

TEST(ImagePixels, PremultiplyingAndBack) {
    const Bytes straight = {200, 100, 50, 128, 10, 20, 30, 0, 1, 2, 3, 255};
    Bytes pre(straight.size()), back(straight.size());
    premultiply(straight.data(), pre.data(), 3);
    EXPECT_EQ(pre, (Bytes{100, 50, 25, 128, 0, 0, 0, 0, 1, 2, 3, 255}));
    unpremultiply(pre.data(), back.data(), 3);
    EXPECT_EQ(back, (Bytes{199, 100, 50, 128, 0, 0, 0, 0, 1, 2, 3, 255}));
}

TEST(ImagePixels, MapOntoQuadrilaterals) {
    const Bytes src = numbered(8, 8);
    // The image's own rectangle gives the image back, placed where the corners say.
    const auto same = map_to_quad(src.data(), 8, 8, {{10, 18, 18, 10}, {20, 20, 28, 28}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->x, 10);
    EXPECT_EQ(same->y, 20);
    EXPECT_EQ(same->w, 8u);
    EXPECT_EQ(same->h, 8u);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) EXPECT_NEAR(index_at(same->pixels, 8, x, y), index_at(src, 8, x, y), 1);
    // A trapezoid narrower at the top leaves the corners outside it transparent black.
    const auto narrow = map_to_quad(src.data(), 8, 8, {{2, 6, 8, 0}, {0, 0, 8, 8}});
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->pixels[3], 0) << "top-left corner is outside";
    // Quadrilaterals without area, or with non-finite corners, give nothing, never NaN
    // turned into an index.
    EXPECT_FALSE(map_to_quad(src.data(), 8, 8, {{0, 8, 8, 0}, {0, 0, 0, 0}}));
    EXPECT_FALSE(map_to_quad(src.data(), 8, 8, {{0, 0, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_FALSE(map_to_quad(src.data(), 8, 8, {{0, 4, 4, 4}, {0, 0, 4, 4}}));
    EXPECT_FALSE(map_to_quad(src.data(), 8, 8, {{0, 1e30f, 8, 0}, {0, 0, 8, 8}}));
    EXPECT_FALSE(map_to_quad(src.data(), 0, 8, {{0, 8, 8, 0}, {0, 0, 8, 8}}));
}

// Where a mapping takes a point.
std::pair<double, double> apply(const Projective& p, double x, double y) {
    const double* m = p.m;
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

TEST(ImagePixels, TheSquareMapsOntoTheQuadrilateralByPerspective) {
    const Quad quads[] = {
        {{10, 30, 30, 10}, {5, 5, 25, 25}},   // a square
        {{0, 40, 30, 10}, {0, 0, 20, 20}},    // a trapezoid
        {{3, 50, 41, -2}, {7, -4, 33, 60}},   // four corners anywhere, in the screen's clockwise order
        {{30, 0, 0, 30}, {0, 0, 20, 20}},     // mirrored
    };
    for (const Quad& q : quads) {
        const auto p = square_to_quad(q);
        ASSERT_TRUE(p);
        const double unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const auto [x, y] = apply(*p, unit[k][0], unit[k][1]);
            EXPECT_NEAR(x, q.x[k], 1e-9) << k;
            EXPECT_NEAR(y, q.y[k], 1e-9) << k;
        }
        // A perspective keeps lines straight: the square's centre, where its diagonals
        // cross, lands where the quadrilateral's diagonals cross.
        const double dx1 = q.x[2] - q.x[0], dy1 = q.y[2] - q.y[0], dx2 = q.x[3] - q.x[1], dy2 = q.y[3] - q.y[1];
        const double t = ((q.x[1] - q.x[0]) * dy2 - (q.y[1] - q.y[0]) * dx2) / (dx1 * dy2 - dy1 * dx2);
        const auto [cx, cy] = apply(*p, 0.5, 0.5);
        EXPECT_NEAR(cx, q.x[0] + t * dx1, 1e-9);
        EXPECT_NEAR(cy, q.y[0] + t * dy1, 1e-9);
    }
    // Corners that enclose no area, or are not finite, have no mapping.
    const Quad none[] = {
        {{0, 10, 20, 30}, {0, 0, 0, 0}},          // all in a line
        {{0, 10, 20, 0}, {0, 10, 20, 20}},        // three in a line
        {{5, 5, 5, 5}, {5, 5, 5, 5}},             // one point
        {{0, 10, 10, 10}, {0, 0, 10, 10}},        // the bottom edge shrunk to a point
        {{0, NAN, 10, 0}, {0, 0, 10, 10}},
        {{0, INFINITY, 10, 0}, {0, 0, 10, 10}},
    };
    for (const Quad& q : none) EXPECT_FALSE(square_to_quad(q)) << q.x[0] << " " << q.x[1] << " " << q.x[2];
}

TEST(ImagePixels, MapByPerspective) {
    const Bytes src = numbered(8, 8);
    const Rect whole{0, 0, 8, 8}, window{0, 0, 100, 100};
    // The image's own rectangle gives the image back where the corners say.
    const auto same = map_perspective(src.data(), 8, 8, whole, {{10, 18, 18, 10}, {20, 20, 28, 28}}, window);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->x, 10);
    EXPECT_EQ(same->y, 20);
    EXPECT_EQ(same->w, 8u);
    EXPECT_EQ(same->h, 8u);
    EXPECT_EQ(same->pixels, src);
    // Twice the size: each source pixel covers four, blended with its neighbours between.
    const auto twice = map_perspective(src.data(), 8, 8, whole, {{0, 16, 16, 0}, {0, 0, 16, 16}}, window);
    ASSERT_TRUE(twice);
    EXPECT_EQ(index_at(twice->pixels, 16, 0, 0), index_at(src, 8, 0, 0));
    EXPECT_EQ(index_at(twice->pixels, 16, 15, 15), index_at(src, 8, 7, 7));
    EXPECT_EQ(twice->pixels[(5 * 16 + 6) * 4 + 1], 3) << "column 3 of the source at 6.5";
    // A part of the source rectangle that lies outside the image stays transparent.
    const auto part = map_perspective(src.data(), 8, 8, {-4, 0, 8, 8}, {{0, 8, 8, 0}, {0, 0, 8, 8}}, window);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->pixels[(2 * 8 + 1) * 4 + 3], 0);
    EXPECT_EQ(index_at(part->pixels, 8, 5, 2), index_at(src, 8, 1, 2));
    // Only the window is made; an edge that cuts a pixel covers it in part.
    const auto cut = map_perspective(src.data(), 8, 8, whole, {{-50, 50.5f, 50.5f, -50}, {-50, -50, 50, 50}}, {0, 0, 60, 10});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->x, 0);
    EXPECT_EQ(cut->w, 51u);
    EXPECT_EQ(cut->h, 10u);
    EXPECT_EQ(cut->pixels[(5 * 51 + 49) * 4 + 3], 255);
    EXPECT_EQ(cut->pixels[(5 * 51 + 50) * 4 + 3], 128);
    // A concave quadrilateral has no picture of the square inside it: the mapping sends the
    // part of the square near the first corner away from the window, and the rest through
    // infinity, which is not drawn; the window bounds the work.
    const auto concave = map_perspective(src.data(), 8, 8, whole, {{0, 40, 10, 0}, {0, 0, 10, 40}}, {0, 0, 50, 50});
    ASSERT_TRUE(concave);
    EXPECT_EQ(concave->w, 50u);
    EXPECT_EQ(concave->pixels, Bytes(50 * 50 * 4, 0));
    // Nothing without a mapping, a source or a window.
    EXPECT_FALSE(map_perspective(src.data(), 8, 8, whole, {{0, 10, 20, 30}, {0, 0, 0, 0}}, window));
    EXPECT_FALSE(map_perspective(src.data(), 8, 8, {8, 8, 4, 4}, {{0, 8, 8, 0}, {0, 0, 8, 8}}, window));
    EXPECT_FALSE(map_perspective(src.data(), 8, 8, whole, {{0, 8, 8, 0}, {0, 0, 8, 8}}, {20, 20, 10, 10}));
}

TEST(ImagePixels, Yuy2PutsRedInTheRedByte) {
    const struct {
        u8 yuyv[4];
        u8 b, g, r;
    } cases[] = {
        {{128, 128, 128, 128}, 128, 128, 128},
        {{76, 85, 76, 255}, 0, 0, 254},    // BT.601 red
        {{29, 255, 29, 107}, 254, 0, 0},   // BT.601 blue
        {{0, 128, 255, 128}, 0, 0, 0},     // clamped at both ends: Y0 black...
    };
    for (const auto& c : cases) {
        u8 out[8];
        yuy2_to_bgra(2, 1, c.yuyv, out);
        EXPECT_NEAR(out[0], c.b, 2);
        EXPECT_NEAR(out[1], c.g, 2);
        EXPECT_NEAR(out[2], c.r, 2);
        EXPECT_EQ(out[3], 255);
    }
    const u8 white[4] = {0, 128, 255, 128};
    u8 out[8];
    yuy2_to_bgra(2, 1, white, out);
    EXPECT_EQ(out[4], 255) << "...and Y1 white";
}

// A straight edge blurred takes the profile of the Gaussian's integral across it, within 3
// of 255, whatever the sigma; what lies farther than the reach from the edge is left alone,
// and the reach is about three sigmas.
TEST(ImagePixels, BlurGivesAStraightEdgeTheGaussianProfile) {
    for (const double sigma : {1.5, 3.9, 4.0, 5.32, 12.0}) {
        constexpr u32 w = 200, h = 9, stride = 204, edge = 100;
        Bytes plane(u64{stride} * h, 7);  // the padding at each row's end is left as it is
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) plane[u64{y} * stride + x] = x < edge ? 255 : 0;
        const u32 reach = blur_reach(sigma);
        EXPECT_GE(reach, 3 * sigma - 2) << sigma;
        EXPECT_LE(reach, 3 * sigma + 1) << sigma;
        // rows all alike: blur them as a column of 9 would lose weight at the top and the
        // bottom, so the middle row is read
        Bytes tall(u64{stride} * 200, 0);
        for (u32 y = 0; y < 200; ++y)
            for (u32 x = 0; x < w; ++x) tall[u64{y} * stride + x] = x < edge ? 255 : 0;
        blur_plane(tall.data(), w, 200, stride, sigma);
        for (u32 x = 0; x < w; ++x) {
            const double expected = 255 * 0.5 * std::erfc((x + 0.5 - edge) / (sigma * std::sqrt(2.0)));
            const int got = tall[u64{100} * stride + x];
            if (x < reach) continue;  // the plane's own left edge counts zeros beyond it
            if (x + reach < edge || x > edge + reach) {
                EXPECT_EQ(got, x < edge ? 255 : 0) << "sigma " << sigma << " x " << x;
            } else {
                EXPECT_NEAR(got, expected, 3) << "sigma " << sigma << " x " << x;
            }
        }
        for (u32 y = 0; y < 200; ++y) EXPECT_EQ(tall[u64{y} * stride + w], 0) << "padding, row " << y;
        blur_plane(plane.data(), w, h, stride, sigma);
        for (u32 y = 0; y < h; ++y) EXPECT_EQ(plane[u64{y} * stride + w], 7) << "padding, row " << y;
    }
}

// The reach grows with the sigma up to the widest blur, which the largest ones reach too:
// beyond any picture's side, never wrapped round to a small or a negative width.
TEST(ImagePixels, BlurReachGrowsUpToTheWidestBlur) {
    u32 previous = 0;
    for (const double sigma : {4.0, 100.0, 30000.0, 65536.0, 1e6, 2147483647 / 1.8799711, 1e300}) {
        const u32 reach = blur_reach(sigma);
        EXPECT_GE(reach, previous) << sigma;
        EXPECT_GE(reach, std::min(3 * sigma - 2, 3 * 65536.0 - 2)) << sigma;
        previous = reach;
    }
    // a plane blurred by the widest blur is only spread, evenly
    Bytes plane(8 * 8, 0);
    plane[27] = 255;
    blur_plane(plane.data(), 8, 8, 8, 2147483647 / 1.8799711);
    for (const u8 v : plane) EXPECT_LE(v, 1);
}

// Beyond the edges counts as 0: a full plane keeps its middle and loses weight at its
// corners; a sigma too small to spread anything leaves the plane as it was.
TEST(ImagePixels, BlurCountsZerosBeyondTheEdges) {
    Bytes full(40 * 40, 200);
    blur_plane(full.data(), 40, 40, 40, 3);
    EXPECT_EQ(full[20 * 40 + 20], 200);
    // about a quarter of the weight is left in a corner, a half along a side
    EXPECT_GT(full[0], 40);
    EXPECT_LT(full[0], 80);
    EXPECT_NEAR(full[20], 2 * full[0], 40);
    Bytes dots(10 * 10, 0);
    dots[55] = 255;
    const Bytes before = dots;
    blur_plane(dots.data(), 10, 10, 10, 0.2);
    EXPECT_EQ(dots, before);
    blur_plane(dots.data(), 10, 10, 10, std::nan(""));
    EXPECT_EQ(dots, before);
}

}  // namespace
