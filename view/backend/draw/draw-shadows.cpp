#include "view/backend/draw/draw-shadows.h"

#include <cmath>

#include "runtime/codec/image-pixels.h"
#include "view/backend/faces/colors.h"

namespace zel::gui::draw {
namespace {

// The largest side cairo gives a picture, and the most pixels a shadow's picture or mask
// may take (shapes larger than that on the target draw without their shadows).
constexpr double max_side = 32767;
constexpr double max_area = 1 << 26;
// A blur's standard deviation for each unit of the shadow's blur.
constexpr double blur_per_sigma = 1.8799711;

// The shape's coverage, scaled by (sx, sy) and blurred, on an alpha surface `reach` wider
// than the scaled picture on each side; null when there is no room for it.
cairo_surface_t* shadow_mask(cairo_surface_t* picture, double sx, double sy, double sigma, u32 reach) {
    const double w = std::ceil(cairo_image_surface_get_width(picture) * sx) + 2.0 * reach;
    const double h = std::ceil(cairo_image_surface_get_height(picture) * sy) + 2.0 * reach;
    if (w > max_side || h > max_side || w * h > max_area) return nullptr;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(w), static_cast<int>(h));
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_t* cr = cairo_create(mask);
    cairo_translate(cr, reach, reach);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    image_pixels::blur_plane(cairo_image_surface_get_data(mask), static_cast<u32>(w), static_cast<u32>(h),
                             static_cast<u32>(cairo_image_surface_get_stride(mask)), sigma);
    cairo_surface_mark_dirty(mask);
    return mask;
}

}  // namespace

void cast_shadows(DrawContext& ctx, const Bounds& shape, const std::function<void()>& draw) {
    // under a matrix without an inverse nothing is drawn
    if (ctx.state.singular) return;
    // the shape's picture: its bounds and half the line width around them, on whole pixels
    const double half = std::fabs(ctx.state.line_width) / 2;
    const double x0 = std::floor(shape.left - half), y0 = std::floor(shape.top - half);
    const double w = std::ceil(shape.right + half) - x0, h = std::ceil(shape.bottom + half) - y0;
    if (!(w >= 1 && h >= 1 && std::isfinite(w) && std::isfinite(h))) return draw();
    // Only the part of the picture that shows is made: what lies in the clip's extents, and
    // what each shadow brings into them from its offset, spread and blur.
    cairo_t* cr = ctx.cr;
    Bounds shown;
    cairo_clip_extents(cr, &shown.left, &shown.top, &shown.right, &shown.bottom);
    Bounds needed{shown.left - 1, shown.top - 1, shown.right + 1, shown.bottom + 1};
    for (const Shadow& shadow : ctx.shadows) {
        const double sx = (w + 2 * shadow.spread) / w, sy = (h + 2 * shadow.spread) / h;
        if (!(sx > 0 && sy > 0)) continue;
        const double reach = image_pixels::blur_reach(shadow.blur / blur_per_sigma) + 1.0;
        // a point X of the picture casts its shadow at x0 - spread + (X - x0) sx + offset
        const auto back_x = [&](double at) { return x0 + (at - shadow.x - x0 + shadow.spread) / sx; };
        const auto back_y = [&](double at) { return y0 + (at - shadow.y - y0 + shadow.spread) / sy; };
        needed = {std::min(needed.left, back_x(shown.left - reach)), std::min(needed.top, back_y(shown.top - reach)),
                  std::max(needed.right, back_x(shown.right + reach)),
                  std::max(needed.bottom, back_y(shown.bottom + reach))};
    }
    const double px = std::max(x0, std::floor(needed.left)), py = std::max(y0, std::floor(needed.top));
    const double pw = std::min(x0 + w, std::ceil(needed.right)) - px, ph = std::min(y0 + h, std::ceil(needed.bottom)) - py;
    if (!(pw >= 1 && ph >= 1)) return;
    if (pw > max_side || ph > max_side || pw * ph > max_area) return draw();
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return draw();
    }
    {
        cairo_surface_set_device_offset(picture, -px, -py);
        OtherSurface other(ctx, picture);
        draw();
    }
    cairo_surface_set_device_offset(picture, 0, 0);

    for (const Shadow& shadow : ctx.shadows) {
        const double sx = (w + 2 * shadow.spread) / w, sy = (h + 2 * shadow.spread) / h;
        if (!(sx > 0 && sy > 0)) continue;
        const double sigma = shadow.blur / blur_per_sigma;
        const u32 reach = image_pixels::blur_reach(sigma);
        cairo_surface_t* mask = shadow_mask(picture, sx, sy, sigma, reach);
        if (!mask) continue;
        cairo_save(cr);
        set_source_color(cr, color_to_argb(shadow.color));
        cairo_mask_surface(cr, mask, x0 - shadow.spread + (px - x0) * sx + shadow.x - reach,
                           y0 - shadow.spread + (py - y0) * sy + shadow.y - reach);
        cairo_restore(cr);
        cairo_surface_destroy(mask);
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, picture, px, py);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

}  // namespace zel::gui::draw
