#include "view/backend/draw/draw-brushes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/datatypes/image-record.h"
#include "view/backend/draw/matrix.h"
#include "view/backend/faces/colors.h"

namespace zel::gui::draw {
namespace {

// The largest side cairo gives a picture, and the most pixels a tile is made of whole.
constexpr i64 max_tile_side = 32767;
constexpr i64 max_tile_area = i64{1} << 24;
// How many of a brush's own units one device pixel may span at most.
constexpr double most_shrink = 16384;
// The least extent a gradient is laid out over: a shape without width or height still
// takes the gradient's end colours rather than nothing.
constexpr double least_extent = 1e-3;

// Puts a brush in the pen or the fill. A pen hidden by a zero line width keeps its kind
// aside, as a solid pen does.
void install(DrawContext& ctx, bool fill, const Brush& brush, BrushKind kind) {
    DrawState& s = ctx.state;
    if (fill) {
        s.fill_brush = brush;
        s.fill_kind = kind;
        return;
    }
    s.pen_brush = brush;
    s.pen_brush_kind = kind;
    if (s.line_width == 0) {
        s.saved_pen_kind = kind;
        s.pen_kind = brush_off;
    } else {
        s.pen_kind = kind;
    }
}

void turn_off(DrawContext& ctx, bool fill) { fill ? set_fill_off(ctx) : set_pen_off(ctx); }

cairo_matrix_t scaling(double sx, double sy) { return matrix::scale(matrix::identity(), sx, sy, 0, 0, false); }
cairo_matrix_t moving(double x, double y) { return matrix::translate(matrix::identity(), x, y, false); }

// The bounds of the current path (in user coordinates) widened by the pen's width, as the
// path would be stroked without the drawing's transformation; the path is left as it was.
Bounds widened_path_bounds(DrawContext& ctx) {
    cairo_t* cr = ctx.cr;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    cairo_append_path(cr, path);
    Bounds b;
    if (ctx.state.line_width != 0) cairo_stroke_extents(cr, &b.left, &b.top, &b.right, &b.bottom);
    else cairo_path_extents(cr, &b.left, &b.top, &b.right, &b.bottom);
    cairo_new_path(cr);
    cairo_set_matrix(cr, &m);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    return b;
}

// A gradient laid out over a shape: a linear one from its left edge to its right edge, a
// radial one centred in it with a radius of half its smaller side; the brush's own
// transformation acts about the shape's upper-left corner.
cairo_matrix_t laid_out(const Brush& brush, const Bounds& b) {
    const double w = std::max(b.right - b.left, least_extent), h = std::max(b.bottom - b.top, least_extent);
    cairo_matrix_t layout;
    if (brush.layout() == Brush::Layout::linear) {
        layout = scaling(w, w);
    } else {
        const double r = std::max(std::min(w, h) / 2, least_extent);
        layout = matrix::translate(scaling(r, r), w / 2, h / 2, false);
    }
    return matrix::multiply(layout, matrix::multiply(brush.transform, moving(b.left, b.top), false), false);
}

// An image brush over a rectangle of premultiplied pixels (rows of `stride` bytes), its
// tile mirrored beside and below itself for the flips.
void image_brush(DrawContext& ctx, bool fill, const u8* pixels, u32 width, u32 height, u32 stride,
                 std::optional<Point> start, std::optional<Point> end, TileMode mode) {
    const Point from = start.value_or(Point{});
    const Point to = end.value_or(Point{static_cast<float>(width), static_cast<float>(height)});
    const i64 x0 = std::clamp<i64>(std::lround(from.x), 0, width), y0 = std::clamp<i64>(std::lround(from.y), 0, height);
    const i64 x1 = std::clamp<i64>(std::lround(to.x), 0, width), y1 = std::clamp<i64>(std::lround(to.y), 0, height);
    const bool mirror_x = mode == TileMode::flip_x || mode == TileMode::flip_xy;
    const bool mirror_y = mode == TileMode::flip_y || mode == TileMode::flip_xy;
    const i64 tw = x1 - x0, th = y1 - y0;
    const i64 sw = tw * (mirror_x ? 2 : 1), sh = th * (mirror_y ? 2 : 1);
    if (tw <= 0 || th <= 0 || sw > max_tile_side || sh > max_tile_side) return turn_off(ctx, fill);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(sw), static_cast<int>(sh));
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return turn_off(ctx, fill);
    }
    cairo_surface_flush(tile);
    u8* out = cairo_image_surface_get_data(tile);
    const size_t out_stride = static_cast<size_t>(cairo_image_surface_get_stride(tile));
    for (i64 y = 0; y < th; ++y) {
        const u8* row = pixels + static_cast<size_t>(y0 + y) * stride + static_cast<size_t>(x0) * 4;
        const i64 ys[2] = {y, sh - 1 - y};
        for (int my = 0; my < (mirror_y ? 2 : 1); ++my) {
            u8* line = out + static_cast<size_t>(ys[my]) * out_stride;
            std::memcpy(line, row, static_cast<size_t>(tw) * 4);
            if (mirror_x)
                for (i64 x = 0; x < tw; ++x) std::memcpy(line + (sw - 1 - x) * 4, row + x * 4, 4);
        }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, mode == TileMode::clamp ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    Brush brush(pattern, Brush::Layout::none);
    // the tile sits where its rectangle lies in the image
    brush.base = moving(static_cast<double>(x0), static_cast<double>(y0));
    install(ctx, fill, brush, brush_image);
}

}  // namespace

std::vector<double> stop_positions(const std::vector<ColorStop>& stops) {
    std::vector<double> at;
    const double step = stops.size() > 1 ? 1.0 / static_cast<double>(stops.size() - 1) : 0;
    double running = 0;
    for (const ColorStop& stop : stops) {
        if (stop.offset) {
            running = *stop.offset;
            at.push_back(running);
        } else {
            at.push_back(running);
            running += step;
        }
    }
    return at;
}

void set_gradient(DrawContext& ctx, bool fill, const Gradient& g) {
    const bool radial = g.shape != GradientShape::linear;
    cairo_pattern_t* pattern;
    Brush::Layout layout = Brush::Layout::none;
    cairo_matrix_t base = matrix::identity(), transform = matrix::identity();
    if (g.positional) {
        // the ramp along x from the offset; the angle turns it about the origin, then the
        // scales act before it
        if (radial) {
            pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
            const double r = std::max(std::fabs(g.stop - g.start), least_extent);
            base = matrix::translate(scaling(r, r), g.offset.x, g.offset.y, false);
        } else {
            pattern = cairo_pattern_create_linear(g.offset.x + g.start, g.offset.y, g.offset.x + g.stop, g.offset.y);
        }
        if (g.angle != 0) transform = matrix::rotate(transform, g.angle, 0, 0, true);
        if (g.scale_x != 1 || g.scale_y != 1) transform = matrix::scale(transform, g.scale_x, g.scale_y, 0, 0, true);
    } else if (g.points.empty()) {
        layout = radial ? Brush::Layout::radial : Brush::Layout::linear;
        pattern = radial ? cairo_pattern_create_radial(0, 0, 0, 0, 0, 1) : cairo_pattern_create_linear(0, 0, 1, 0);
    } else if (!radial) {
        pattern = cairo_pattern_create_linear(g.points[0].x, g.points[0].y, g.points[1].x, g.points[1].y);
    } else {
        // a unit circle stretched to the radii about the centre; the focal point, kept
        // inside it, is where the first stop sits
        const Point centre = g.points[0];
        double rx = g.radius.value_or(0), ry = rx;
        if (g.shape == GradientShape::diamond) rx = g.points[1].x, ry = g.points[1].y;
        rx = std::max(std::fabs(rx), least_extent), ry = std::max(std::fabs(ry), least_extent);
        const size_t focal_at = g.shape == GradientShape::diamond ? 2 : 1;
        double fx = 0, fy = 0;
        if (g.points.size() > focal_at) {
            fx = (g.points[focal_at].x - centre.x) / rx, fy = (g.points[focal_at].y - centre.y) / ry;
            const double d = std::hypot(fx, fy);
            if (d > 0.999) fx *= 0.999 / d, fy *= 0.999 / d;
        }
        pattern = cairo_pattern_create_radial(fx, fy, 0, 0, 0, 1);
        base = matrix::translate(scaling(rx, ry), centre.x, centre.y, false);
    }
    const std::vector<double> at = stop_positions(g.stops);
    for (size_t i = 0; i < g.stops.size(); ++i) {
        const ColorFloats c = color_to_floats(g.stops[i].color);
        cairo_pattern_add_color_stop_rgba(pattern, at[i], c.red, c.green, c.blue, c.alpha);
    }
    static constexpr cairo_extend_t extends[] = {CAIRO_EXTEND_PAD, CAIRO_EXTEND_REPEAT, CAIRO_EXTEND_REFLECT};
    cairo_pattern_set_extend(pattern, extends[static_cast<int>(g.spread)]);
    Brush brush(pattern, layout);
    brush.base = base;
    brush.transform = transform;
    install(ctx, fill, brush, layout == Brush::Layout::none ? brush_gradient : brush_fitted);
}

void set_bitmap_brush(DrawContext& ctx, bool fill, Node image, std::optional<Point> start, std::optional<Point> end,
                      TileMode mode) {
    if (!image) return turn_off(ctx, fill);
    const u32 width = imaging::width(image), height = imaging::height(image);
    const u8* pixels;
    if (image == ctx.image) {
        // the image drawn into: what is drawn so far
        cairo_surface_t* target = cairo_get_target(ctx.cr);
        cairo_surface_flush(target);
        pixels = cairo_image_surface_get_data(target);
    } else {
        pixels = imaging::premultiplied(image);
    }
    image_brush(ctx, fill, pixels, width, height, width * 4, start, end, mode);
}

namespace {

// A pattern whose tile is too large to be made whole: only what of its repetitions lies in
// the clip's extents (in user space, where the brush stands as it is set) is drawn, each
// repetition walked into its place, mirrored as the tile mode asks; past that the brush is
// transparent. The unit that repeats is the tile's rectangle from `from` to `to`.
void set_partial_pattern(DrawContext& ctx, bool fill, double x0, double y0, double x1, double y1, TileMode mode,
                         const std::function<void()>& walk) {
    Bounds shown;
    cairo_clip_extents(ctx.cr, &shown.left, &shown.top, &shown.right, &shown.bottom);
    const double tw = x1 - x0, th = y1 - y0;
    double a = std::floor(shown.left) - 1, c = std::floor(shown.top) - 1;
    double b = std::ceil(shown.right) + 1, d = std::ceil(shown.bottom) + 1;
    if (mode == TileMode::clamp) {
        // the edges of the one unit stretch out of it: the part beyond needs only them
        a = std::clamp<double>(a, x0, x1 - 1), b = std::clamp<double>(b, a + 1, x1);
        c = std::clamp<double>(c, y0, y1 - 1), d = std::clamp<double>(d, c + 1, y1);
    }
    const double w = b - a, h = d - c;
    if (!(w >= 1 && h >= 1) || w > max_tile_side || h > max_tile_side || w * h > max_tile_area) return turn_off(ctx, fill);
    const i64 first_x = static_cast<i64>(std::floor((a - x0) / tw)), last_x = static_cast<i64>(std::floor((b - x0) / tw));
    const i64 first_y = static_cast<i64>(std::floor((c - y0) / th)), last_y = static_cast<i64>(std::floor((d - y0) / th));
    if ((last_x - first_x + 1) * (last_y - first_y + 1) > 9) return turn_off(ctx, fill);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    struct Release {
        cairo_surface_t* surface;
        ~Release() { cairo_surface_destroy(surface); }
    } release{picture};
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) return turn_off(ctx, fill);
    cairo_surface_set_device_offset(picture, -a, -c);
    const bool mirror_x = mode == TileMode::flip_x || mode == TileMode::flip_xy;
    const bool mirror_y = mode == TileMode::flip_y || mode == TileMode::flip_xy;
    for (i64 ky = first_y; ky <= last_y; ++ky) {
        for (i64 kx = first_x; kx <= last_x; ++kx) {
            SavedState saved(ctx);
            OtherSurface other(ctx, picture);
            const double ux = x0 + static_cast<double>(kx) * tw, uy = y0 + static_cast<double>(ky) * th;
            push_clip(ctx, ux, uy, ux + tw, uy + th);
            // the tile's point t lands at unit + (t - from), or at unit + (to - t) mirrored
            const bool flip_x = mirror_x && (kx & 1), flip_y = mirror_y && (ky & 1);
            cairo_matrix_t place;
            cairo_matrix_init(&place, flip_x ? -1 : 1, 0, 0, flip_y ? -1 : 1,
                              flip_x ? ux + x1 : ux - x0, flip_y ? uy + y1 : uy - y0);
            transform(ctx, Target::drawing, place);
            walk();
        }
    }
    cairo_surface_flush(picture);
    cairo_surface_set_device_offset(picture, 0, 0);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_extend(pattern, mode == TileMode::clamp ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    Brush brush(pattern, Brush::Layout::none);
    brush.base = moving(a, c);
    install(ctx, fill, brush, brush_image);
}

}  // namespace

void set_pattern_brush(DrawContext& ctx, bool fill, Point size, std::optional<Point> start, std::optional<Point> end,
                       TileMode mode, const std::function<void()>& walk) {
    const i64 w = std::lround(size.x), h = std::lround(size.y);
    const bool fits = w >= 1 && h >= 1 && w <= max_tile_side && h <= max_tile_side;
    if (fits && w * h * (mode == TileMode::tile || mode == TileMode::clamp ? 1 : 4) > max_tile_area) {
        // the unit that repeats: the rectangle from start to end, within the tile
        const Point from = start.value_or(Point{});
        const Point to = end.value_or(Point{static_cast<float>(w), static_cast<float>(h)});
        const i64 x0 = std::clamp<i64>(std::lround(from.x), 0, w), y0 = std::clamp<i64>(std::lround(from.y), 0, h);
        const i64 x1 = std::clamp<i64>(std::lround(to.x), 0, w), y1 = std::clamp<i64>(std::lround(to.y), 0, h);
        if (x1 > x0 && y1 > y0)
            return set_partial_pattern(ctx, fill, static_cast<double>(x0), static_cast<double>(y0),
                                       static_cast<double>(x1), static_cast<double>(y1), mode, walk);
    }
    // a tile that cannot be had is still walked, so that the block's faults are reported
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fits ? static_cast<int>(w) : 1,
                                                       fits ? static_cast<int>(h) : 1);
    struct Release {
        cairo_surface_t* surface;
        ~Release() { cairo_surface_destroy(surface); }
    } release{tile};
    {
        SavedState saved(ctx);
        OtherSurface other(ctx, tile);
        walk();
    }
    if (!fits || cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) return turn_off(ctx, fill);
    image_brush(ctx, fill, cairo_image_surface_get_data(tile), static_cast<u32>(w), static_cast<u32>(h),
                static_cast<u32>(cairo_image_surface_get_stride(tile)), start, end, mode);
}

namespace {

// Makes a brush of the kind the source; see use_brush.
bool use(DrawContext& ctx, i32 kind, u32 color, const Brush& brush, const Bounds* bounds) {
    if (kind == brush_off) return false;
    if (kind == brush_solid) {
        set_source_color(ctx.cr, color);
        return true;
    }
    if (!brush.pattern()) return false;
    cairo_matrix_t m;
    if (kind == brush_fitted) m = laid_out(brush, bounds ? *bounds : widened_path_bounds(ctx));
    else m = matrix::multiply(brush.base, brush.transform, false);
    // A brush shrunk on the device past what cairo's pixel transforms hold would stop the
    // context drawing: the shape is left without it.
    cairo_matrix_t from_device = matrix::multiply(m, device_matrix(ctx), false);
    if (!cairo_accepts(from_device) || !matrix::invert(from_device) ||
        std::max({std::fabs(from_device.xx), std::fabs(from_device.xy), std::fabs(from_device.yx),
                  std::fabs(from_device.yy)}) > most_shrink)
        return false;
    // cairo's pattern matrix runs the other way, from user space to the pattern's
    if (!cairo_accepts(m) || !matrix::invert(m)) return false;
    cairo_pattern_set_matrix(brush.pattern(), &m);
    cairo_set_source(ctx.cr, brush.pattern());
    return true;
}

}  // namespace

bool use_brush(DrawContext& ctx, bool fill, const Bounds* bounds) {
    const DrawState& s = ctx.state;
    if (fill) return use(ctx, s.fill_kind, s.fill_color, s.fill_brush, bounds);
    return use(ctx, s.pen_kind, s.pen_color, s.pen_brush, bounds);
}

bool use_text_brush(DrawContext& ctx, const Bounds& box) {
    const DrawState& s = ctx.state;
    return use(ctx, s.pen_brush_kind, s.pen_color, s.pen_brush, &box);
}

}  // namespace zel::gui::draw
