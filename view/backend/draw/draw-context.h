// The drawing state behind the draw dialect: one record per drawing, over a cairo context
// that draws on an image's premultiplied pixels. The pen and the fill are kept here as
// colours and set as cairo's source at each shape; the line attributes, the anti-aliasing,
// the transformation and the clips live in cairo's own state, which a push saves with the
// record's fields.
#pragma once
#include <vector>

#include <cairo.h>

#include "platform/display/types.h"
#include "view/backend/draw/draw-geometry.h"
#include "runtime/core/cell.h"

namespace zel::gui::draw {

// Brush kinds of the pen and the fill: off, a solid colour, a gradient with its own
// geometry, a gradient laid out over each shape, an image or pattern brush.
enum BrushKind : i32 { brush_off = 0, brush_solid = 1, brush_gradient = 2, brush_fitted = 3, brush_image = 4 };

// A brush other than a solid colour: a cairo pattern, shared by the states that hold it (a
// push keeps the one before it), with the brush's transformation from its own space to the
// drawing's user space. A gradient laid out over each shape keeps what it is laid out as.
class Brush {
public:
    enum class Layout { none, linear, radial };

    Brush() = default;
    // Takes the pattern's reference.
    Brush(cairo_pattern_t* pattern, Layout layout);
    Brush(const Brush& other);
    Brush& operator=(const Brush& other);
    ~Brush();

    cairo_pattern_t* pattern() const { return pattern_; }
    Layout layout() const { return layout_; }
    // The pattern's own space to the brush's (a tile's place, a gradient's radii).
    cairo_matrix_t base{1, 0, 0, 1, 0, 0};
    // The brush's space to user space: what transformations aimed at the brush change.
    cairo_matrix_t transform{1, 0, 0, 1, 0, 0};

private:
    cairo_pattern_t* pattern_ = nullptr;
    Layout layout_ = Layout::none;
};

// A drop shadow that the following shapes cast.
struct Shadow {
    float x = 0, y = 0, blur = 0, spread = 0;
    u32 color = 0;
    bool inset = false;
};

// The part of the record that a push saves and its pop puts back.
struct DrawState {
    i32 pen_kind = brush_solid;
    i32 fill_kind = brush_off;
    u32 pen_color = 0xFF000000u;  // ARGB, not premultiplied
    u32 fill_color = 0xFF000000u;
    u32 text_color = 0xFF000000u;
    i32 text_decorations = 0;  // bit 0 underline, bit 1 strike
    // The font of `font` (its 96-DPI one, as drawing counts in logical units), 0 for the
    // default font; the font object stays in the draw block while the walk runs.
    display::HFONT font = 0;
    double text_angle = 0;  // degrees, the font's `angle`
    i32 saved_pen_kind = brush_solid;  // the pen kind while a zero line width hides the pen
    // The kind of brush the pen holds, kept while `pen off` or a zero line width hides the
    // pen: text is drawn with that brush.
    i32 pen_brush_kind = brush_solid;
    Brush pen_brush, fill_brush;       // of a pen or fill of kind gradient or above
    float line_width = 1.0f;
    std::vector<double> dashes;  // line-pattern's lengths, in multiples of the line width
    // The transformation, kept here because cairo refuses a matrix without an inverse:
    // while it has none, shapes draw nothing and cairo keeps the last invertible one.
    cairo_matrix_t matrix;
    bool singular = false;
    i32 clip_count = 0;
    bool text_color_fixed = false;
    bool shadow_on = false;
};

// A point of a shape in user coordinates.
struct Point {
    float x = 0, y = 0;
};

// A shape's bounds in user coordinates, ordered.
struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct DrawContext {
    cairo_t* cr = nullptr;
    Node image = 0;  // the image drawn into; 0 on a context the caller owns
    u32 width = 0, height = 0;
    // Device pixels to a unit of the drawing: a window's DPI / 96 (faces are laid out in
    // logical units), 1 into an image. It acts after the transformation, which no
    // transformation command can undo.
    double scale = 1;
    DrawState state;
    std::vector<Shadow> shadows;  // the shadows cast while state.shadow_on
    Geometry path;                // the shape being built, until it is painted or clips
};

// Opens a drawing into an image of at least one pixel: a cairo context on its
// premultiplied pixels, which are marked changed. False when no context can be made.
bool begin(DrawContext& ctx, Node image);
// Opens a drawing on a cairo context that stays the caller's (a window's paint, an
// off-screen surface) of width x height pixels, `scale` pixels to a unit of the drawing;
// its state is saved and put back at the end.
void begin_on(DrawContext& ctx, cairo_t* cr, u32 width, u32 height, double scale);
// Closes the drawing: an image's pixels are flushed into it and marked changed; a caller's
// context gets its own state back.
void end(DrawContext& ctx);

// The whole drawing state saved around a nested block: the record's fields and cairo's
// state (line attributes, anti-aliasing, transformation, clips). Restored when it goes out
// of scope, however the block was left.
class SavedState {
public:
    explicit SavedState(DrawContext& ctx);
    ~SavedState();
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    DrawContext& ctx_;
    DrawState saved_;
};

// Pen and fill: a solid colour (a tuple's colour word) or off.
void set_pen(DrawContext& ctx, u32 color);
void set_pen_off(DrawContext& ctx);
void set_fill(DrawContext& ctx, u32 color);
void set_fill_off(DrawContext& ctx);

// Line attributes. A width of 0 hides the pen until a later non-zero width brings it back.
enum class Join { miter, miter_bevel, round, bevel };
enum class Cap { flat, square, round };
void set_line_width(DrawContext& ctx, double width);
void set_line_join(DrawContext& ctx, Join join);
void set_line_cap(DrawContext& ctx, Cap cap);
void set_dashes(DrawContext& ctx, std::vector<double> dashes);
void set_anti_alias(DrawContext& ctx, bool on);

// The font, text colour, decorations and angle a font object gives.
void set_font(DrawContext& ctx, const Cell& font);

// Transformations of the drawing, or of the pen's or the fill's brush (which only
// gradients, image and pattern brushes have): the new matrix acts before the current one,
// in the current user coordinates.
enum class Target { drawing, pen, fill };
void transform(DrawContext& ctx, Target target, const cairo_matrix_t& m);
void reset_matrix(DrawContext& ctx, Target target);
void invert_matrix(DrawContext& ctx, Target target);

// The drawing's transformation followed by the scale to device pixels: the matrix cairo's
// context holds.
cairo_matrix_t device_matrix(const DrawContext& ctx);

// How far past its path, in device pixels, a shape painted with the pen can show.
double pen_margin(const DrawContext& ctx);

// Intersects the clip with a rectangle given by two corners in user coordinates.
void push_clip(DrawContext& ctx, double x1, double y1, double x2, double y2);

// Adds a shadow to the list (shadows on); `shadow off` empties it.
void add_shadow(DrawContext& ctx, const Shadow& shadow);
void shadows_off(DrawContext& ctx);

// Draws on another surface for a while (a pattern's tile, a shape's picture for its
// shadows): a cairo context on it takes the line attributes, anti-aliasing and fill rule of
// the one it stands in for, with an identity transformation, a scale of 1 and no clip; the image drawn
// into reads as none meanwhile, so that an image drawn there is read from its own pixels.
// All is put back when it goes out of scope.
class OtherSurface {
public:
    OtherSurface(DrawContext& ctx, cairo_surface_t* surface);
    ~OtherSurface();
    OtherSurface(const OtherSurface&) = delete;
    OtherSurface& operator=(const OtherSurface&) = delete;

private:
    DrawContext& ctx_;
    cairo_t* cr_;
    Node image_;
    cairo_matrix_t matrix_;
    double scale_;
    bool singular_;
};

// Whether cairo takes the matrix: one without an inverse would stop the context drawing.
bool cairo_accepts(const cairo_matrix_t& m);

// Raises internal/not-done naming what the backend cannot draw yet.
[[noreturn]] void not_done(const char* name);

// Sets cairo's source to an ARGB colour.
void set_source_color(cairo_t* cr, u32 argb);

}  // namespace zel::gui::draw
