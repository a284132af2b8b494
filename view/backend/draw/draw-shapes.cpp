#include "view/backend/draw/draw-shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "runtime/codec/image-pixels.h"
#include "runtime/core/cell-views.h"
#include "platform/display/text.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/draw/draw-brushes.h"
#include "view/backend/draw/draw-shadows.h"
#include "view/backend/draw/matrix.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/text/rich-text.h"

namespace zel::gui::draw {

// The fill takes every figure closed, by the even-odd rule (where figures or a figure's own
// edges overlap, every other crossing leaves a hole); the pen takes them as they were built.
// Each is cut to what it can reach of the target.
void paint_path(DrawContext& ctx, bool fillable, const Bounds* bounds) {
    cairo_t* cr = ctx.cr;
    const DrawState& s = ctx.state;
    if (!s.singular) {
        const double margin = pen_margin(ctx);
        const cairo_matrix_t device = device_matrix(ctx);
        if (fillable && s.fill_kind != brush_off) {
            ctx.path.emit(cr, device, margin, true);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            if (use_brush(ctx, true, bounds)) cairo_fill(cr);
        }
        if (s.pen_kind != brush_off) {
            ctx.path.emit(cr, device, margin, false);
            if (use_brush(ctx, false, bounds)) cairo_stroke(cr);
        }
    }
    cairo_new_path(cr);
    ctx.path.clear();
}

namespace {

// Draws a box or an ellipse, casting the shadows in force.
void with_shadows(DrawContext& ctx, const Bounds& bounds, const std::function<void()>& draw) {
    if (ctx.state.shadow_on) cast_shadows(ctx, bounds, draw);
    else draw();
}

void ellipse_path(Geometry& path, double cx, double cy, double rx, double ry) {
    // four cubic quarters; the control distance k r makes each a near-exact quarter ellipse
    constexpr double k = 0.5522847498307936;
    path.move_to(cx + rx, cy);
    path.curve_to(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    path.curve_to(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    path.curve_to(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    path.curve_to(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    path.close();
}

// A rectangle, its corners rounded by a radius other than 0, filled and outlined.
void paint_box(DrawContext& ctx, const Bounds& bounds, double radius) {
    const double left = bounds.left, right = bounds.right, top = bounds.top, bottom = bounds.bottom;
    Geometry& path = ctx.path;
    // A radius is at most half the side it rounds.
    const double r = std::min({std::fabs(radius), (right - left) / 2, (bottom - top) / 2});
    if (radius == 0 || r <= 0) {
        path.rectangle(left, top, right - left, bottom - top);
    } else {
        constexpr double k = 0.5522847498307936;
        const double c = r * (1 - k);
        path.move_to(left + r, top);
        path.line_to(right - r, top);
        path.curve_to(right - c, top, right, top + c, right, top + r);
        path.line_to(right, bottom - r);
        path.curve_to(right, bottom - c, right - c, bottom, right - r, bottom);
        path.line_to(left + r, bottom);
        path.curve_to(left + c, bottom, left, bottom - c, left, bottom - r);
        path.line_to(left, top + r);
        path.curve_to(left, top + c, left + c, top, left + r, top);
        path.close();
    }
    paint_path(ctx, true, &bounds);
}

// The source rectangle mapped by perspective onto the quadrilateral of three or four
// points (upper-left, upper-right, lower-right, lower-left; three leave the lower-left
// corner below the first point, level with the third), in the drawing's coordinates.
// The picture is made in device pixels over the target and painted through the clips.
void image_on_quad(DrawContext& ctx, const u8* pixels, u32 sw, u32 sh, const image_pixels::Rect& from,
                   std::span<const Point> points) {
    const Point lower_left = points.size() == 4 ? points[3] : Point{points[0].x, points[2].y};
    const Point corners[4] = {points[0], points[1], points[2], lower_left};
    image_pixels::Quad quad;
    const cairo_matrix_t device = device_matrix(ctx);
    for (int k = 0; k < 4; ++k) {
        const matrix::Point p = matrix::transform_point(device, corners[k].x, corners[k].y);
        quad.x[k] = static_cast<float>(p.x), quad.y[k] = static_cast<float>(p.y);
    }
    const std::optional<image_pixels::Mapped> mapped =
        image_pixels::map_perspective(pixels, sw, sh, from, quad, {0, 0, ctx.width, ctx.height});
    if (!mapped) return;
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        const_cast<u8*>(mapped->pixels.data()), CAIRO_FORMAT_ARGB32, static_cast<int>(mapped->w),
        static_cast<int>(mapped->h), static_cast<int>(mapped->w * 4));
    cairo_t* cr = ctx.cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, picture, static_cast<double>(mapped->x), static_cast<double>(mapped->y));
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

}  // namespace

void box(DrawContext& ctx, Point a, Point b, double radius) {
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    const Bounds bounds{left, top, right, bottom};
    with_shadows(ctx, bounds, [&] { paint_box(ctx, bounds, radius); });
}

void line(DrawContext& ctx, std::span<const Point> points) {
    ctx.path.move_to(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) ctx.path.line_to(points[i].x, points[i].y);
    if (points.size() > 2) return paint_path(ctx, true);
    // a single segment is no path: a gradient is laid out between its ends
    const Bounds ends{std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y),
                      std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y)};
    paint_path(ctx, false, &ends);
}

void polygon(DrawContext& ctx, std::span<const Point> points) {
    ctx.path.move_to(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) ctx.path.line_to(points[i].x, points[i].y);
    ctx.path.close();
    paint_path(ctx, true);
}

void ellipse(DrawContext& ctx, Point centre, double rx, double ry) {
    rx = std::fabs(rx), ry = std::fabs(ry);
    const Bounds bounds{centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry};
    with_shadows(ctx, bounds, [&] {
        ellipse_path(ctx.path, centre.x, centre.y, rx, ry);
        paint_path(ctx, true, &bounds);
    });
}

void image(DrawContext& ctx, Node source, std::span<const Point> points, const std::optional<Crop>& crop) {
    if (ctx.state.singular) return;
    const u32 sw = imaging::width(source), sh = imaging::height(source);
    // The source rectangle, ordered; what of it lies on the image is drawn.
    Crop from{0, 0, static_cast<double>(sw), static_cast<double>(sh)};
    if (crop) {
        from = *crop;
        if (from.w < 0) from.x += from.w, from.w = -from.w;
        if (from.h < 0) from.y += from.h, from.h = -from.h;
    }
    const image_pixels::Rect rounded{std::lround(from.x), std::lround(from.y), std::lround(from.w), std::lround(from.h)};
    const image_pixels::Rect cut = image_pixels::clip(rounded, sw, sh);
    if (cut.empty() || from.w <= 0 || from.h <= 0) return;
    cairo_t* cr = ctx.cr;
    cairo_surface_t* target = cairo_get_target(cr);
    std::vector<u8> copy;
    const u8* pixels;
    if (source == ctx.image) {
        // drawn into itself: from a copy of what is drawn so far
        cairo_surface_flush(target);
        const u8* drawn = cairo_image_surface_get_data(target);
        copy.assign(drawn, drawn + size_t{sw} * sh * 4);
        pixels = copy.data();
    } else {
        pixels = imaging::premultiplied(source);
    }
    if (points.size() > 2) {
        image_on_quad(ctx, pixels, sw, sh, rounded, points);
        return;
    }
    // The destination of the whole source rectangle.
    double dx = 0, dy = 0, dw = from.w, dh = from.h;
    if (!points.empty()) dx = points[0].x, dy = points[0].y;
    if (points.size() == 2) dw = points[1].x - dx, dh = points[1].y - dy;
    // The source rectangle mapped onto the destination, in the drawing's coordinates; a
    // placement too small for cairo to invert draws nothing (cairo would stop drawing).
    cairo_matrix_t placed;
    cairo_matrix_init(&placed, dw / from.w, 0, 0, dh / from.h, dx - from.x * dw / from.w, dy - from.y * dh / from.h);
    placed = matrix::multiply(placed, device_matrix(ctx), false);
    if (!cairo_accepts(placed)) return;

    cairo_surface_t* picture = cairo_image_surface_create_for_data(const_cast<u8*>(pixels), CAIRO_FORMAT_ARGB32,
                                                                   static_cast<int>(sw), static_cast<int>(sh),
                                                                   static_cast<int>(sw * 4));
    cairo_save(cr);
    cairo_set_matrix(cr, &placed);
    cairo_rectangle(cr, static_cast<double>(cut.x), static_cast<double>(cut.y), static_cast<double>(cut.w),
                    static_cast<double>(cut.h));
    cairo_clip(cr);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

namespace {

// Sets the source of text in a box: the font's colour when it set one, else the pen's colour
// or brush (also while `pen off` or a zero line width hides it). False when that brush
// draws nothing here.
bool text_ink(DrawContext& ctx, const Bounds& box) {
    if (!ctx.state.text_color_fixed) return use_text_brush(ctx, box);
    set_source_color(ctx.cr, ctx.state.text_color);
    return true;
}

}  // namespace

bool text(DrawContext& ctx, Point at, const Cell& value, bool catch_mode) {
    const DrawState& s = ctx.state;
    cairo_t* cr = ctx.cr;
    if (value.is(Type::object)) {
        // The colour box first, then the face's text laid out as the face shows it.
        const Cell color = object_field(value, face_field::color);
        const std::optional<Extent> size = extent_of(object_field(value, face_field::size));
        if (!s.singular && color.is(Type::tuple) && size) {
            set_source_color(cr, tuple_to_argb(color));
            cairo_rectangle(cr, at.x, at.y, size->width, size->height);
            cairo_fill(cr);
        }
        const Extent box = size.value_or(Extent{});
        const bool ink = !s.singular && text_ink(ctx, {at.x, at.y, at.x + box.width, at.y + box.height});
        // Without ink the layout is still made, so that its style faults are reported.
        if (!ink) cairo_push_group(cr);
        const bool drawn = rich_text::paint_face(cr, value, at.x, at.y, catch_mode);
        if (!ink) cairo_pattern_destroy(cairo_pop_group(cr));
        return drawn;
    }
    if (s.singular) return true;
    display::TextLayout layout(unicode::utf8_of(value), s.font ? s.font : display::GetStockFont());
    if (s.text_decorations) {
        display::TextLayout::Run run;
        run.start = 0;
        run.end = layout.length();
        if (s.text_decorations & 1) run.underline = true;
        if (s.text_decorations & 2) run.strike = true;
        layout.add_run(run);
    }
    cairo_save(cr);
    // The layer applies no escapement: a font's angle turns the drawing about the text's
    // position instead.
    if (s.text_angle != 0) {
        cairo_translate(cr, at.x, at.y);
        cairo_rotate(cr, s.text_angle * std::numbers::pi / 180);
        cairo_translate(cr, -at.x, -at.y);
    }
    const display::TextLayout::Box e = layout.extent();
    if (text_ink(ctx, {at.x + e.x, at.y + e.y, at.x + e.x + e.width, at.y + e.y + e.height})) layout.draw(cr, at.x, at.y);
    cairo_restore(cr);
    return true;
}

}  // namespace zel::gui::draw
