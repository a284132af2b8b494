// Operations on BGRA pixel memory (rows of width x 4 bytes, no padding) that images are
// made from: nearest-neighbour scaling, vertical flip, premultiplying and its inverse,
// cropping, mapping onto a quadrilateral (by edge distances or by perspective) and YUY2
// camera frames. Every rectangle is cut to the pixels that exist and its real size
// reported; no operation reads or writes outside the buffers it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/codec/image-codecs.h"

namespace zel::image_pixels {

using image_codec::u32;
using image_codec::u64;
using image_codec::u8;
using i64 = std::int64_t;

// Nearest-neighbour: output pixel (x, y) takes source pixel (x * sw / w, y * sh / h).
void scale(const u8* src, u32 sw, u32 sh, u8* dst, u32 w, u32 h);
// Rows in the opposite order.
void flip_vertical(const u8* src, u32 w, u32 h, u8* dst);
// Straight BGRA to premultiplied (each colour byte times alpha / 255, rounded) and back.
void premultiply(const u8* src, u8* dst, u64 pixels);
void unpremultiply(const u8* src, u8* dst, u64 pixels);

struct Rect {
    i64 x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};
// The rectangle cut to a width x height image: nothing (w and h 0) when no pixel of it is
// inside, negative sizes included.
Rect clip(Rect r, u32 width, u32 height);
// Copies the clipped rectangle's rows into dst (rows of the clipped width) and answers the
// clipped rectangle.
Rect crop(const u8* src, u32 width, u32 height, Rect r, u8* dst);

// A quadrilateral's corners in order (top-left, top-right, bottom-right, bottom-left).
struct Quad {
    float x[4];
    float y[4];
};
struct Mapped {
    i64 x = 0, y = 0;
    u32 w = 0, h = 0;
    std::vector<u8> pixels;  // w x h BGRA, transparent black outside the quadrilateral
};
// The source stretched onto the quadrilateral over its bounding box, each output pixel
// the bilinear blend of the four source pixels around the point whose distances to the
// edges give its place. A quadrilateral without area (or larger than an image may be)
// gives nothing.
std::optional<Mapped> map_to_quad(const u8* src, u32 width, u32 height, const Quad& q);

// A projective mapping of the plane, the 3x3 matrix of homogeneous coordinates by rows:
// (x, y) goes to ((m[0] x + m[1] y + m[2]) / w, (m[3] x + m[4] y + m[5]) / w) with
// w = m[6] x + m[7] y + m[8].
struct Projective {
    double m[9];
};
// The mapping of the unit square onto the quadrilateral: (0,0), (1,0), (0,1) affinely onto
// its top-left, top-right and bottom-left corners, and the projective terms solved so that
// (1,1) lands on its bottom-right corner. None for corners that enclose no area (an edge
// shrunk to a point, three corners in a line) or that are not finite.
std::optional<Projective> square_to_quad(const Quad& q);
// The source rectangle `from` of the image (its part outside the image transparent) drawn
// onto the quadrilateral through that mapping, over the pixels of `window` that the
// quadrilateral covers: each output pixel takes the bilinear blend of the four source
// pixels around the point that maps onto its centre, times the share of the pixel inside
// the quadrilateral. Channels are blended as they are given (premultiplied stay so).
// Nothing when the mapping does not exist or no pixel of the window is covered.
std::optional<Mapped> map_perspective(const u8* src, u32 width, u32 height, Rect from, const Quad& q, Rect window);

// YUY2 (Y0 U Y1 V per pixel pair) to opaque BGRA with the BT.601 coefficients: red goes
// to byte 2 of each pixel, where BGRA keeps it. Values over the full range 0..255, or the
// limited range that video mostly uses (Y 16..235, U and V 16..240).
void yuy2_to_bgra(u32 width, u32 rows, const u8* src, u8* dst);
void yuy2_limited_to_bgra(u32 width, u32 rows, const u8* src, u8* dst);

// Blurs a plane of one byte per pixel (rows of `stride` bytes) by a Gaussian of standard
// deviation `sigma`, separably: a sampled kernel out to three sigmas, or for a wide one
// three box passes in each direction whose variances add up to sigma squared. Values beyond
// the edges count as 0, so what is within blur_reach(sigma) of an edge loses some of its
// weight there. A sigma below a third of a pixel leaves the plane as it is.
void blur_plane(u8* plane, u32 width, u32 height, u32 stride, double sigma);
// How far blur_plane spreads a value, in pixels.
u32 blur_reach(double sigma);

}  // namespace zel::image_pixels
