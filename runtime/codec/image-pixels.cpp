#include "runtime/codec/image-pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zel::image_pixels {

void scale(const u8* src, u32 sw, u32 sh, u8* dst, u32 w, u32 h) {
    for (u32 y = 0; y < h; ++y) {
        const u8* row = src + (u64{y} * sh / h) * sw * 4;
        for (u32 x = 0; x < w; ++x) std::memcpy(dst + (u64{y} * w + x) * 4, row + (u64{x} * sw / w) * 4, 4);
    }
}

void flip_vertical(const u8* src, u32 w, u32 h, u8* dst) {
    for (u32 y = 0; y < h; ++y) std::memcpy(dst + u64{y} * w * 4, src + u64{h - 1 - y} * w * 4, u64{w} * 4);
}

void premultiply(const u8* src, u8* dst, u64 pixels) {
    for (u64 i = 0; i < pixels * 4; i += 4) {
        const u32 a = src[i + 3];
        for (u32 k = 0; k < 3; ++k) dst[i + k] = static_cast<u8>((src[i + k] * a + 127) / 255);
        dst[i + 3] = static_cast<u8>(a);
    }
}

void unpremultiply(const u8* src, u8* dst, u64 pixels) {
    for (u64 i = 0; i < pixels * 4; i += 4) {
        const u32 a = src[i + 3];
        for (u32 k = 0; k < 3; ++k)
            dst[i + k] = a ? static_cast<u8>(std::min<u32>(255, (src[i + k] * 255 + a / 2) / a)) : 0;
        dst[i + 3] = static_cast<u8>(a);
    }
}

Rect clip(Rect r, u32 width, u32 height) {
    const i64 x0 = std::max<i64>(r.x, 0), y0 = std::max<i64>(r.y, 0);
    const i64 x1 = std::min<i64>(r.x + std::max<i64>(r.w, 0), width);
    const i64 y1 = std::min<i64>(r.y + std::max<i64>(r.h, 0), height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect crop(const u8* src, u32 width, u32 height, Rect r, u8* dst) {
    const Rect c = clip(r, width, height);
    for (i64 row = 0; row < c.h; ++row)
        std::memcpy(dst + static_cast<u64>(row * c.w * 4), src + static_cast<u64>(((c.y + row) * width + c.x) * 4),
                    static_cast<u64>(c.w * 4));
    return c;
}

namespace {

struct Vec {
    double x, y;
};

double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

}  // namespace

std::optional<Mapped> map_to_quad(const u8* src, u32 width, u32 height, const Quad& q) {
    if (width < 1 || height < 1) return std::nullopt;
    float min_x = 3.4028235e38f, min_y = 3.4028235e38f, max_x = -3.4028235e38f, max_y = -3.4028235e38f;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(q.x[k]) || !std::isfinite(q.y[k])) return std::nullopt;
        min_x = std::min(min_x, q.x[k]), max_x = std::max(max_x, q.x[k]);
        min_y = std::min(min_y, q.y[k]), max_y = std::max(max_y, q.y[k]);
    }
    const double bw = std::trunc(static_cast<double>(max_x) - min_x), bh = std::trunc(static_cast<double>(max_y) - min_y);
    if (bw < 1 || bh < 1 || bw > image_codec::max_side || bh > image_codec::max_side) return std::nullopt;
    Mapped m;
    m.x = static_cast<i64>(min_x), m.y = static_cast<i64>(min_y);
    m.w = static_cast<u32>(bw), m.h = static_cast<u32>(bh);
    Vec p[4], e[4];
    for (int k = 0; k < 4; ++k) p[k] = {q.x[k], q.y[k]};
    for (int k = 0; k < 4; ++k) {
        const Vec d{p[(k + 1) % 4].x - p[k].x, p[(k + 1) % 4].y - p[k].y};
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        if (length == 0) return std::nullopt;
        e[k] = {d.x / length, d.y / length};
    }
    m.pixels.assign(u64{m.w} * m.h * 4, 0);
    for (u32 j = 0; j < m.h; ++j)
        for (u32 i = 0; i < m.w; ++i) {
            const Vec pt{static_cast<double>(m.x + i), static_cast<double>(m.y + j)};
            double d[4];
            bool inside = true;
            for (int k = 0; k < 4; ++k) {
                const double c = cross({pt.x - p[k].x, pt.y - p[k].y}, e[k]);
                if (c > 0) inside = false;  // right of the edge
                d[k] = std::fabs(c);
            }
            // A point on two opposite edges at once (a quadrilateral pinched to a line)
            // has no place in the source.
            if (!inside || d[3] + d[1] == 0 || d[0] + d[2] == 0) continue;
            const double u = d[3] / (d[3] + d[1]) * width, v = d[0] / (d[0] + d[2]) * height;
            const auto iu = static_cast<i64>(u), iv = static_cast<i64>(v);
            if (iu < 0 || iu >= width || iv < 0 || iv >= height) continue;
            const i64 iu1 = iu + 1 == width ? iu : iu + 1, iv1 = iv + 1 == height ? iv : iv + 1;
            const double fu = std::max(0.0, u - static_cast<double>(iu)), fv = std::max(0.0, v - static_cast<double>(iv));
            const double w00 = (1 - fu) * (1 - fv), w10 = fu * (1 - fv), w01 = (1 - fu) * fv, w11 = fu * fv;
            const u8* s00 = src + static_cast<u64>((iv * width + iu) * 4);
            const u8* s10 = src + static_cast<u64>((iv * width + iu1) * 4);
            const u8* s01 = src + static_cast<u64>((iv1 * width + iu) * 4);
            const u8* s11 = src + static_cast<u64>((iv1 * width + iu1) * 4);
            u8* out = &m.pixels[(u64{j} * m.w + i) * 4];
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<u8>(std::min(255.0, s00[k] * w00 + s10[k] * w10 + s01[k] * w01 + s11[k] * w11));
        }
    return m;
}

std::optional<Projective> square_to_quad(const Quad& q) {
    double x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(q.x[k]) || !std::isfinite(q.y[k])) return std::nullopt;
        x[k] = q.x[k], y[k] = q.y[k];
    }
    // How far the corners spread, so that "no area" does not depend on the unit.
    double extent = 0;
    for (int k = 1; k < 4; ++k) extent = std::max({extent, std::fabs(x[k] - x[0]), std::fabs(y[k] - y[0])});
    const double tiny = 1e-9 * extent * extent;
    const double sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
    // The edges that meet at the bottom-right corner in a line: no mapping takes the
    // square's three other corners there.
    const double den = dx1 * dy2 - dx2 * dy1;
    if (extent == 0 || std::fabs(den) <= tiny) return std::nullopt;
    const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
    const Projective p{{x[1] - x[0] + g * x[1], x[3] - x[0] + h * x[3], x[0],  //
                        y[1] - y[0] + g * y[1], y[3] - y[0] + h * y[3], y[0],  //
                        g, h, 1}};
    const double* m = p.m;
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::fabs(det) <= tiny) return std::nullopt;
    return p;
}

namespace {

// The inverse of a mapping whose determinant is not 0.
Projective inverse(const Projective& p) {
    const double* m = p.m;
    const double adjugate[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                                m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                                m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const double det = m[0] * adjugate[0] + m[1] * adjugate[3] + m[2] * adjugate[6];
    Projective out;
    for (int k = 0; k < 9; ++k) out.m[k] = adjugate[k] / det;
    return out;
}

// Where a point of the destination comes from in the unit square; false when it does not
// come from the square (or from the part of the plane that the mapping sends to the
// other side of the line at infinity).
bool unit_point(const Projective& back, double x, double y, double& u, double& v) {
    const double* m = back.m;
    // the homogeneous weight has the sign of the forward mapping's at the source point
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(w > 0)) return false;
    u = (m[0] * x + m[1] * y + m[2]) / w;
    v = (m[3] * x + m[4] * y + m[5]) / w;
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

}  // namespace

std::optional<Mapped> map_perspective(const u8* src, u32 width, u32 height, Rect from, const Quad& q, Rect window) {
    const Rect cut = clip(from, width, height);
    if (cut.empty() || window.empty()) return std::nullopt;
    const std::optional<Projective> forward = square_to_quad(q);
    if (!forward) return std::nullopt;
    const Projective back = inverse(*forward);
    // A convex quadrilateral is the whole picture of the square; a concave or crossed one
    // sends part of the square to infinity, and only the window bounds what it covers.
    const double g = forward->m[6], h = forward->m[7];
    Rect box = window;
    if (1 + g > 0 && 1 + h > 0 && 1 + g + h > 0) {
        const float min_x = std::min({q.x[0], q.x[1], q.x[2], q.x[3]}), max_x = std::max({q.x[0], q.x[1], q.x[2], q.x[3]});
        const float min_y = std::min({q.y[0], q.y[1], q.y[2], q.y[3]}), max_y = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
        // cut to the window as doubles: a far corner is no integer
        const auto within = [](double c, i64 low, i64 size) {
            return std::clamp(c, static_cast<double>(low), static_cast<double>(low + size));
        };
        const auto x0 = static_cast<i64>(std::floor(within(min_x, window.x, window.w)));
        const auto y0 = static_cast<i64>(std::floor(within(min_y, window.y, window.h)));
        const auto x1 = static_cast<i64>(std::ceil(within(max_x, window.x, window.w)));
        const auto y1 = static_cast<i64>(std::ceil(within(max_y, window.y, window.h)));
        box = {x0, y0, x1 - x0, y1 - y0};
    }
    if (box.empty()) return std::nullopt;
    Mapped out;
    out.x = box.x, out.y = box.y;
    out.w = static_cast<u32>(box.w), out.h = static_cast<u32>(box.h);
    out.pixels.assign(u64{out.w} * out.h * 4, 0);
    // The source's colour at a point of the unit square, added to `sum` with a weight;
    // the part of the source rectangle outside the image adds nothing.
    const auto add_sample = [&](double u, double v, double weight, double* sum) {
        const double px = static_cast<double>(from.x) + u * static_cast<double>(from.w);
        const double py = static_cast<double>(from.y) + v * static_cast<double>(from.h);
        if (px < static_cast<double>(cut.x) || px > static_cast<double>(cut.x + cut.w) ||
            py < static_cast<double>(cut.y) || py > static_cast<double>(cut.y + cut.h))
            return;
        const double sx = px - 0.5, sy = py - 0.5;
        const double fx0 = std::floor(sx), fy0 = std::floor(sy);
        const double fu = sx - fx0, fv = sy - fy0;
        const auto at = [&](double c, i64 low, i64 count) {
            return std::clamp(static_cast<i64>(c), low, low + count - 1);
        };
        const i64 ix0 = at(fx0, cut.x, cut.w), ix1 = at(fx0 + 1, cut.x, cut.w);
        const i64 iy0 = at(fy0, cut.y, cut.h), iy1 = at(fy0 + 1, cut.y, cut.h);
        const u8* s00 = src + static_cast<u64>((iy0 * width + ix0) * 4);
        const u8* s10 = src + static_cast<u64>((iy0 * width + ix1) * 4);
        const u8* s01 = src + static_cast<u64>((iy1 * width + ix0) * 4);
        const u8* s11 = src + static_cast<u64>((iy1 * width + ix1) * 4);
        for (int k = 0; k < 4; ++k)
            sum[k] += weight * ((s00[k] * (1 - fu) + s10[k] * fu) * (1 - fv) + (s01[k] * (1 - fu) + s11[k] * fu) * fv);
    };
    constexpr int grid = 4;  // sub-samples a side where the edge crosses a pixel
    for (u32 j = 0; j < out.h; ++j)
        for (u32 i = 0; i < out.w; ++i) {
            const double x = static_cast<double>(box.x + i), y = static_cast<double>(box.y + j);
            double sum[4] = {0, 0, 0, 0}, u, v;
            int corners = 0;
            for (int c = 0; c < 4; ++c) corners += unit_point(back, x + (c & 1), y + (c >> 1), u, v);
            if (corners == 4 && unit_point(back, x + 0.5, y + 0.5, u, v)) {
                add_sample(u, v, 1, sum);
            } else {
                for (int sy = 0; sy < grid; ++sy)
                    for (int sx = 0; sx < grid; ++sx)
                        if (unit_point(back, x + (sx + 0.5) / grid, y + (sy + 0.5) / grid, u, v))
                            add_sample(u, v, 1.0 / (grid * grid), sum);
            }
            u8* pixel = &out.pixels[(u64{j} * out.w + i) * 4];
            for (int k = 0; k < 4; ++k) pixel[k] = static_cast<u8>(std::clamp(std::lround(sum[k]), 0L, 255L));
        }
    return out;
}

namespace {

// BT.601 in 16.16 fixed point: Y' = (Y - y_offset) x y; R = Y' + v_r V; G = Y' - u_g U - v_g V;
// B = Y' + u_b U, with U and V centred on 128, each sum rounded to the nearest.
struct YuvToRgb {
    std::int32_t y_offset, y, v_r, u_g, v_g, u_b;
};
constexpr YuvToRgb full_range{0, 65536, 91881, 22553, 46802, 116130};
// Y over 16..235 and U, V over 16..240, stretched to the full 0..255.
constexpr YuvToRgb limited_range{16, 76309, 104597, 25675, 53279, 132201};

void yuy2_to_bgra(const YuvToRgb& k, u32 width, u32 rows, const u8* src, u8* dst) {
    using i32 = std::int32_t;
    auto clamp = [](i32 v) { return static_cast<u8>(std::clamp(v >> 16, 0, 255)); };
    for (u32 row = 0; row < rows; ++row)
        for (u32 x = 0; x + 1 < width; x += 2, src += 4, dst += 8) {
            const i32 u = src[1] - 128, v = src[3] - 128;
            const i32 r = v * k.v_r, g = u * k.u_g + v * k.v_g, b = u * k.u_b;
            for (u32 n = 0; n < 2; ++n) {
                const i32 y = (src[n * 2] - k.y_offset) * k.y + 32768;
                u8* px = dst + n * 4;
                px[0] = clamp(y + b), px[1] = clamp(y - g), px[2] = clamp(y + r), px[3] = 255;
            }
        }
}

}  // namespace

void yuy2_to_bgra(u32 width, u32 rows, const u8* src, u8* dst) { yuy2_to_bgra(full_range, width, rows, src, dst); }

void yuy2_limited_to_bgra(u32 width, u32 rows, const u8* src, u8* dst) {
    yuy2_to_bgra(limited_range, width, rows, src, dst);
}

namespace {

// Below this sigma the blur is a sampled Gaussian kernel; above it, where such a kernel grows
// costly, three box passes approach it within 2 of 255.
constexpr double box_sigma = 4;

bool blurs(double sigma) { return sigma >= 1.0 / 3 && std::isfinite(sigma); }

// The radii of the three boxes whose widths approximate a Gaussian: boxes of odd widths wl
// and wl + 2, as many of the smaller as brings the sum of their variances (w^2 - 1) / 12
// nearest sigma squared.
// A blur wider than this spreads a picture as far as any surface reaches (cairo's are at
// most 32767 pixels a side): a wider one is taken as this one, whose boxes' widths and
// their squares the arithmetic below holds.
constexpr double widest_sigma = 1 << 16;

std::array<u32, 3> box_radii(double sigma) {
    constexpr i64 n = 3;
    std::array<u32, 3> radii{};
    sigma = std::min(sigma, widest_sigma);
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    i64 wl = static_cast<i64>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const double m_ideal = (12 * sigma * sigma - static_cast<double>(n * wl * wl) - 4.0 * n * static_cast<double>(wl) -
                            3.0 * n) / (-4.0 * static_cast<double>(wl) - 4);
    const i64 m = std::llround(m_ideal);
    for (i64 i = 0; i < n; ++i) radii[static_cast<size_t>(i)] = static_cast<u32>(((i < m ? wl : wl + 2) - 1) / 2);
    return radii;
}

// The passes run down the columns of a plane of `width` x `height` floats, a whole row at
// a time (which the compiler turns into vector code); the rows then are the plane turned
// on its side for the horizontal passes. Values beyond the first and the last row are 0.

// Four floats at a time, in the compiler's vector type (one SSE register on x86-64), so that
// the row loops below are vector code at every optimisation level that vectorises at all.
using Floats4 = float __attribute__((vector_size(16)));

// y += a x over a row of n values.
void add_scaled(float* y, const float* x, float a, u32 n) {
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
        Floats4 vy, vx;
        std::memcpy(&vy, y + i, sizeof vy);
        std::memcpy(&vx, x + i, sizeof vx);
        vy += a * vx;
        std::memcpy(y + i, &vy, sizeof vy);
    }
    for (; i < n; ++i) y[i] += a * x[i];
}

// Each value becomes the mean of the 2r + 1 around it in its column: a running sum per
// column takes in the row r below and gives up the row r above. `room` holds at least twice
// `width` values: the sums, then zeros standing for the rows beyond the plane.
void box_down(const float* in, float* out, u32 width, u32 height, u32 r, std::vector<float>& room) {
    float* acc = room.data();
    const float* zeros = acc + width;
    std::fill(acc, acc + 2 * u64{width}, 0.0f);
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (u32 y = 0; y < std::min(r, height); ++y) add_scaled(acc, in + u64{y} * width, 1, width);
    for (u32 y = 0; y < height; ++y) {
        const float* add = y + r < height ? in + u64{y + r} * width : zeros;
        const float* drop = y >= r ? in + u64{y - r} * width : zeros;
        float* row = out + u64{y} * width;
        u32 i = 0;
        for (; i + 4 <= width; i += 4) {
            Floats4 va, vadd, vdrop;
            std::memcpy(&va, acc + i, sizeof va);
            std::memcpy(&vadd, add + i, sizeof vadd);
            std::memcpy(&vdrop, drop + i, sizeof vdrop);
            va += vadd;
            const Floats4 mean = va * scale;
            std::memcpy(row + i, &mean, sizeof mean);
            va -= vdrop;
            std::memcpy(acc + i, &va, sizeof va);
        }
        for (; i < width; ++i) {
            acc[i] += add[i];
            row[i] = acc[i] * scale;
            acc[i] -= drop[i];
        }
    }
}

// The same with the weights of a kernel of 2r + 1 values.
void kernel_down(const float* in, float* out, u32 width, u32 height, const std::vector<float>& kernel) {
    const i64 r = static_cast<i64>(kernel.size() / 2);
    for (i64 y = 0; y < height; ++y) {
        float* row = out + static_cast<u64>(y) * width;
        std::fill(row, row + width, 0.0f);
        const i64 from = std::max<i64>(0, y - r), to = std::min<i64>(height - 1, y + r);
        for (i64 j = from; j <= to; ++j)
            add_scaled(row, in + static_cast<u64>(j) * width, kernel[static_cast<u64>(j - y + r)], width);
    }
}

// The side of the blocks a plane is turned by, which stay in the cache while they are read
// across and written down.
constexpr u32 turn_block = 16;

// `in` (height rows of width) turned on its side into `out` (width rows of height).
void turn(const float* in, float* out, u32 width, u32 height) {
    for (u32 y0 = 0; y0 < height; y0 += turn_block)
        for (u32 x0 = 0; x0 < width; x0 += turn_block)
            for (u32 y = y0; y < std::min(height, y0 + turn_block); ++y)
                for (u32 x = x0; x < std::min(width, x0 + turn_block); ++x)
                    out[u64{x} * height + y] = in[u64{y} * width + x];
}

}  // namespace

u32 blur_reach(double sigma) {
    if (!blurs(sigma)) return 0;
    if (sigma < box_sigma) return static_cast<u32>(std::ceil(3 * sigma));
    const std::array<u32, 3> radii = box_radii(sigma);
    return radii[0] + radii[1] + radii[2];
}

void blur_plane(u8* plane, u32 width, u32 height, u32 stride, double sigma) {
    if (!blurs(sigma) || width == 0 || height == 0) return;
    const u64 count = u64{width} * height;
    // room reused from one call to the next (drawing blurs a shadow per shape)
    static thread_local std::vector<float> a, b, room;
    if (a.size() < count) a.resize(count), b.resize(count);
    if (room.size() < 2 * u64{std::max(width, height)}) room.resize(2 * u64{std::max(width, height)});
    std::vector<float> kernel;
    if (sigma < box_sigma) {
        const u32 r = blur_reach(sigma);
        kernel.resize(2 * r + 1);
        double total = 0;
        for (u32 i = 0; i < kernel.size(); ++i) {
            const double d = static_cast<double>(i) - r;
            total += kernel[i] = static_cast<float>(std::exp(-d * d / (2 * sigma * sigma)));
        }
        for (float& k : kernel) k = static_cast<float>(k / total);
    }
    // the passes down the columns of `a` (rows `across` long), leaving the result in `a`
    auto passes = [&](u32 across, u32 down) {
        if (!kernel.empty()) {
            kernel_down(a.data(), b.data(), across, down, kernel);
        } else {
            const std::array<u32, 3> radii = box_radii(sigma);
            box_down(a.data(), b.data(), across, down, radii[0], room);
            box_down(b.data(), a.data(), across, down, radii[1], room);
            box_down(a.data(), b.data(), across, down, radii[2], room);
        }
        a.swap(b);
    };
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) a[u64{y} * width + x] = plane[u64{y} * stride + x];
    passes(width, height);
    // on its side, the rows' passes run down columns too
    turn(a.data(), b.data(), width, height);
    a.swap(b);
    passes(height, width);
    // turned back as it is stored, a square block at a time
    for (u32 y0 = 0; y0 < height; y0 += turn_block)
        for (u32 x0 = 0; x0 < width; x0 += turn_block)
            for (u32 y = y0; y < std::min(height, y0 + turn_block); ++y)
                for (u32 x = x0; x < std::min(width, x0 + turn_block); ++x) {
                    const float v = a[u64{x} * height + y];
                    plane[u64{y} * stride + x] = static_cast<u8>(v <= 0 ? 0 : v >= 255 ? 255 : static_cast<u32>(v + 0.5f));
                }
}

}  // namespace zel::image_pixels
