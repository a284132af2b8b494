#include "view/backend/draw/draw-context.h"

#include <cmath>
#include <utility>

#include "platform/display/compositor.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/object.h"
#include "runtime/core/raise.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "view/backend/draw/matrix.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/facets.h"
#include "view/backend/text/font.h"

namespace zel::gui::draw {
namespace {

constexpr double miter_limit = 10.0;

// Cairo takes a matrix only when it has an inverse; the record keeps the one asked for.
void apply_matrix(DrawContext& ctx, const cairo_matrix_t& m) {
    ctx.state.matrix = m;
    const cairo_matrix_t device = device_matrix(ctx);
    ctx.state.singular = !cairo_accepts(device);
    if (!ctx.state.singular) cairo_set_matrix(ctx.cr, &device);
}

// The dash lengths scaled by the line width. Cairo refuses a negative length and a pattern
// of zeros (its context would stop drawing): such a pattern draws a solid line.
void apply_dashes(DrawContext& ctx) {
    std::vector<double> lengths;
    bool any_length = false, valid = true;
    for (const double d : ctx.state.dashes) {
        valid = valid && d >= 0 && std::isfinite(d);
        any_length = any_length || d > 0;
        lengths.push_back(d * ctx.state.line_width);
    }
    if (!valid || !any_length) lengths.clear();
    cairo_set_dash(ctx.cr, lengths.data(), static_cast<int>(lengths.size()), 0);
}

// The state every drawing starts from: identity, a 1-pixel line with miter joins and flat
// caps, anti-aliasing on.
void reset_state(DrawContext& ctx) {
    apply_matrix(ctx, matrix::identity());
    cairo_set_line_width(ctx.cr, 1.0);
    cairo_set_line_join(ctx.cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(ctx.cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_miter_limit(ctx.cr, miter_limit);
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_DEFAULT);
}

}  // namespace

// Cairo refuses a matrix whose determinant is 0 or not finite, and a context that was given
// one draws nothing more.
bool cairo_accepts(const cairo_matrix_t& m) {
    const double det = m.xx * m.yy - m.yx * m.xy;
    return det != 0 && std::isfinite(det) && std::isfinite(m.x0) && std::isfinite(m.y0);
}

Brush::Brush(cairo_pattern_t* pattern, Layout layout) : pattern_(pattern), layout_(layout) {}

Brush::Brush(const Brush& other)
    : base(other.base), transform(other.transform), pattern_(other.pattern_), layout_(other.layout_) {
    if (pattern_) cairo_pattern_reference(pattern_);
}

Brush& Brush::operator=(const Brush& other) {
    if (other.pattern_) cairo_pattern_reference(other.pattern_);
    if (pattern_) cairo_pattern_destroy(pattern_);
    pattern_ = other.pattern_;
    layout_ = other.layout_;
    base = other.base;
    transform = other.transform;
    return *this;
}

Brush::~Brush() {
    if (pattern_) cairo_pattern_destroy(pattern_);
}

void not_done(const char* name) {
    const Cell word = word_cell(Type::word, 0, symbol::intern_cstring(name), context::no_index);
    raise(ErrorId::internal_not_done, &word);
}

void set_source_color(cairo_t* cr, u32 argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

bool begin(DrawContext& ctx, Node image) {
    ctx = DrawContext{};
    const u32 width = imaging::width(image), height = imaging::height(image);
    u8* pixels = imaging::premultiplied_for_drawing(image);
    imaging::mark_source_changed(image);
    ctx.cr = display::CreateDCForPixels(reinterpret_cast<uint32_t*>(pixels), static_cast<int>(width),
                                        static_cast<int>(height), static_cast<int>(width * 4));
    if (!ctx.cr || cairo_status(ctx.cr) != CAIRO_STATUS_SUCCESS) {
        if (ctx.cr) display::DeleteDC(ctx.cr);
        ctx.cr = nullptr;
        return false;
    }
    ctx.image = image;
    ctx.width = width;
    ctx.height = height;
    reset_state(ctx);
    return true;
}

void begin_on(DrawContext& ctx, cairo_t* cr, u32 width, u32 height, double scale) {
    ctx = DrawContext{};
    ctx.cr = cr;
    ctx.width = width;
    ctx.height = height;
    ctx.scale = scale;
    cairo_save(cr);
    reset_state(ctx);
}

void end(DrawContext& ctx) {
    if (!ctx.cr) return;
    if (ctx.image) {
        display::DeleteDC(ctx.cr);
        // Read while drawing, the straight copy may have been rebuilt from a half-made picture.
        imaging::mark_source_changed(ctx.image);
    } else {
        cairo_restore(ctx.cr);
        cairo_surface_flush(cairo_get_target(ctx.cr));
    }
    ctx.cr = nullptr;
    ctx.shadows.clear();
    ctx.path.clear();
}

OtherSurface::OtherSurface(DrawContext& ctx, cairo_surface_t* surface)
    : ctx_(ctx),
      cr_(ctx.cr),
      image_(ctx.image),
      matrix_(ctx.state.matrix),
      scale_(ctx.scale),
      singular_(ctx.state.singular) {
    // what was drawn so far is read from memory by the images drawn meanwhile
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, cairo_get_line_width(cr_));
    cairo_set_line_join(cr, cairo_get_line_join(cr_));
    cairo_set_line_cap(cr, cairo_get_line_cap(cr_));
    cairo_set_miter_limit(cr, cairo_get_miter_limit(cr_));
    cairo_set_antialias(cr, cairo_get_antialias(cr_));
    cairo_set_fill_rule(cr, cairo_get_fill_rule(cr_));
    std::vector<double> dashes(static_cast<size_t>(cairo_get_dash_count(cr_)));
    double offset = 0;
    cairo_get_dash(cr_, dashes.data(), &offset);
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), offset);
    ctx.cr = cr;
    ctx.image = 0;
    ctx.scale = 1;
    cairo_matrix_init_identity(&ctx.state.matrix);
    ctx.state.singular = false;
}

OtherSurface::~OtherSurface() {
    cairo_surface_flush(cairo_get_target(ctx_.cr));
    cairo_destroy(ctx_.cr);
    ctx_.cr = cr_;
    ctx_.image = image_;
    ctx_.state.matrix = matrix_;
    ctx_.scale = scale_;
    ctx_.state.singular = singular_;
}

SavedState::SavedState(DrawContext& ctx) : ctx_(ctx), saved_(ctx.state) { cairo_save(ctx.cr); }

// Cairo's restore pops the clips pushed since the save with the rest of its state; the
// colours are the record's, set as the source at each shape.
SavedState::~SavedState() {
    cairo_restore(ctx_.cr);
    ctx_.state = std::move(saved_);
}

void set_pen(DrawContext& ctx, u32 color) {
    DrawState& s = ctx.state;
    s.pen_brush = Brush{};
    s.pen_brush_kind = brush_solid;
    s.pen_color = color_to_argb(color);
    if (!s.text_color_fixed) s.text_color = s.pen_color;
    if (s.line_width == 0) {
        s.saved_pen_kind = brush_solid;
        s.pen_kind = brush_off;
    } else {
        s.pen_kind = brush_solid;
    }
}

// The brush stays for text.
void set_pen_off(DrawContext& ctx) { ctx.state.pen_kind = ctx.state.saved_pen_kind = brush_off; }

void set_fill(DrawContext& ctx, u32 color) {
    ctx.state.fill_color = color_to_argb(color);
    ctx.state.fill_kind = brush_solid;
    ctx.state.fill_brush = Brush{};
}

void set_fill_off(DrawContext& ctx) {
    ctx.state.fill_kind = brush_off;
    ctx.state.fill_brush = Brush{};
}

void set_line_width(DrawContext& ctx, double width) {
    DrawState& s = ctx.state;
    const float w = static_cast<float>(width);
    if (w == 0) {
        if (s.line_width != 0) s.saved_pen_kind = s.pen_kind;
        s.pen_kind = brush_off;
    } else if (s.line_width == 0) {
        s.pen_kind = s.saved_pen_kind;
    }
    s.line_width = w;
    if (w != 0) cairo_set_line_width(ctx.cr, std::fabs(w));
    apply_dashes(ctx);
}

void set_line_join(DrawContext& ctx, Join join) {
    // cairo's miter turns into a bevel past the miter limit, as miter-or-bevel does
    static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                  CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_join(ctx.cr, joins[static_cast<int>(join)]);
}

void set_line_cap(DrawContext& ctx, Cap cap) {
    static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_CAP_ROUND};
    cairo_set_line_cap(ctx.cr, caps[static_cast<int>(cap)]);
}

void set_dashes(DrawContext& ctx, std::vector<double> dashes) {
    ctx.state.dashes = std::move(dashes);
    apply_dashes(ctx);
}

void set_anti_alias(DrawContext& ctx, bool on) {
    cairo_set_antialias(ctx.cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// A font's `color` tuple fixes the text colour (a later pen no longer changes it);
// otherwise the text colour follows the pen again. Its `style` words give the decorations.
void set_font(DrawContext& ctx, const Cell& font) {
    DrawState& s = ctx.state;
    const u32 count = object::field_count(font);
    const Cell* fields = object::values_head(font);
    const Cell color = font_field::color < count ? fields[font_field::color] : none_cell;
    const Cell style = font_field::style < count ? fields[font_field::style] : none_cell;
    const Cell angle = font_field::angle < count ? fields[font_field::angle] : none_cell;
    s.text_angle = angle.is(Type::integer) || angle.is(Type::float_) ? float_::number_of(angle) : 0;
    s.text_color_fixed = color.is(Type::tuple);
    s.text_color = s.text_color_fixed ? color_to_argb(tuple_to_color(color)) : s.pen_color;
    s.text_decorations = 0;
    const u32 underline = symbol::canonical_id(symbol::intern_cstring("underline"));
    const u32 strike = symbol::canonical_id(symbol::intern_cstring("strike"));
    auto add_style = [&](const Cell& word) {
        if (!word.is(Type::word)) return;
        const u32 id = symbol::canonical_id(as_word(word).symbol);
        if (id == underline) s.text_decorations |= 1;
        if (id == strike) s.text_decorations |= 2;
    };
    if (style.is(Type::block)) {
        const i32 n = block::length(style);
        for (i32 i = 0; i < n; ++i) add_style(*block::cell_at(style, as_series(style).index + static_cast<u32>(i)));
    } else {
        add_style(style);
    }
    s.font = font::base_of_face(none_cell, font);
}

namespace {

// The brush a transformation aimed at the pen or the fill changes: only gradients, image
// and pattern brushes have one; a solid colour or no brush takes none.
Brush* target_brush(DrawContext& ctx, Target target) {
    DrawState& s = ctx.state;
    if (target == Target::pen && s.pen_kind >= brush_gradient) return &s.pen_brush;
    if (target == Target::fill && s.fill_kind >= brush_gradient) return &s.fill_brush;
    return nullptr;
}

}  // namespace

void transform(DrawContext& ctx, Target target, const cairo_matrix_t& m) {
    if (target == Target::drawing) {
        apply_matrix(ctx, matrix::multiply(m, ctx.state.matrix, false));
    } else if (Brush* brush = target_brush(ctx, target)) {
        brush->transform = matrix::multiply(m, brush->transform, false);
    }
}

void reset_matrix(DrawContext& ctx, Target target) {
    if (target == Target::drawing) {
        apply_matrix(ctx, matrix::identity());
    } else if (Brush* brush = target_brush(ctx, target)) {
        brush->transform = matrix::identity();
    }
}

// A matrix without an inverse stays as it is.
void invert_matrix(DrawContext& ctx, Target target) {
    if (target == Target::drawing) {
        cairo_matrix_t inverse = ctx.state.matrix;
        if (cairo_accepts(inverse) && matrix::invert(inverse)) apply_matrix(ctx, inverse);
    } else if (Brush* brush = target_brush(ctx, target)) {
        if (cairo_accepts(brush->transform)) matrix::invert(brush->transform);
    }
}

// Cairo clips any path under any transformation and intersects clips at every depth; a
// clip under a matrix without an inverse leaves nothing to draw on.
void push_clip(DrawContext& ctx, double x1, double y1, double x2, double y2) {
    ++ctx.state.clip_count;
    if (ctx.state.singular) {
        cairo_new_path(ctx.cr);
        cairo_rectangle(ctx.cr, 0, 0, 0, 0);
    } else {
        Geometry rectangle;
        rectangle.rectangle(std::fmin(x1, x2), std::fmin(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
        rectangle.emit(ctx.cr, device_matrix(ctx), 0, true);
    }
    cairo_clip(ctx.cr);
}

cairo_matrix_t device_matrix(const DrawContext& ctx) {
    cairo_matrix_t device;
    cairo_matrix_init_scale(&device, ctx.scale, ctx.scale);
    return matrix::multiply(ctx.state.matrix, device, false);
}

double pen_margin(const DrawContext& ctx) {
    return 2 + std::fabs(ctx.state.line_width) / 2 * stretch(device_matrix(ctx)) * miter_limit;
}

void add_shadow(DrawContext& ctx, const Shadow& shadow) {
    if (!ctx.state.shadow_on) ctx.shadows.clear();
    ctx.state.shadow_on = true;
    ctx.shadows.push_back(shadow);
}

void shadows_off(DrawContext& ctx) {
    ctx.state.shadow_on = false;
    ctx.shadows.clear();
}

}  // namespace zel::gui::draw
