#include "view/backend/draw/draw-walker.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/io/print-hooks.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/cycle.h"
#include "view/backend/draw/draw-brushes.h"
#include "view/backend/draw/draw-paths.h"
#include "view/backend/draw/draw-shapes.h"
#include "view/backend/draw/matrix.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/dialect-faults.h"
#include "view/backend/faces/facets.h"
#include "view/backend/text/font.h"

namespace zel::gui::draw {
namespace {

// Thrown to leave a walk quietly (system/view/silent?, or an error printed in catch mode);
// run_draw absorbs it after closing the drawing.
struct Abandon {};

u32 canonical(const char* name) { return symbol::canonical_id(symbol::intern_cstring(name)); }

// The keywords of the dialect by canonical symbol, interned on first use.
struct Keywords {
    u32 off = canonical("off"), linear = canonical("linear"), radial = canonical("radial"),
        diamond = canonical("diamond"), bitmap = canonical("bitmap"), pattern = canonical("pattern"),
        pad = canonical("pad"), repeat = canonical("repeat"), reflect = canonical("reflect"), tile = canonical("tile"),
        flip_x = canonical("flip-x"), flip_y = canonical("flip-y"), flip_xy = canonical("flip-xy"),
        clamp = canonical("clamp"), closed = canonical("closed"), border = canonical("border"),
        crop = canonical("crop"), inset = canonical("inset"), miter = canonical("miter"),
        miter_bevel = canonical("miter-bevel"), round = canonical("round"), bevel = canonical("bevel"),
        flat = canonical("flat"), square = canonical("square"), replace = canonical("replace"),
        intersect = canonical("intersect"), union_ = canonical("union"), xor_ = canonical("xor"),
        exclude = canonical("exclude"), pen = canonical("pen"), fill_pen = canonical("fill-pen"),
        sweep = canonical("sweep"), large = canonical("large");
};
const Keywords& kw() {
    static const Keywords keywords;
    return keywords;
}

u32 canonical_of(const Cell& word) { return symbol::canonical_id(as_word(word).symbol); }

// Points and numbers as the commands take them: a NaN or an infinity is none, so that it is
// refused where it stands instead of reaching the drawing, which it would stop.
bool is_point(const Cell& c) {
    if (c.is(Type::pair)) return true;
    return c.is(Type::point2d) && std::isfinite(point::get(c, 1)) && std::isfinite(point::get(c, 2));
}
bool is_finite_of(const Cell& c, std::initializer_list<Type> types) {
    for (const Type t : types)
        if (c.is(t)) return t == Type::integer || std::isfinite(float_::number_of(c));
    return false;
}
bool is_number(const Cell& c) { return is_finite_of(c, {Type::integer, Type::float_}); }
bool is_scale(const Cell& c) { return is_finite_of(c, {Type::integer, Type::float_, Type::percent}); }
bool is_word_of(const Cell& c, u32 id) { return c.is(Type::word) && canonical_of(c) == id; }
bool is_word_in(const Cell& c, std::initializer_list<u32> ids) {
    if (!c.is(Type::word)) return false;
    const u32 id = canonical_of(c);
    for (const u32 k : ids)
        if (k == id) return true;
    return false;
}

Point point_of(const Cell& c) {
    if (c.is(Type::pair)) return {static_cast<float>(as_pair(c).x), static_cast<float>(as_pair(c).y)};
    return {point::get(c, 1), point::get(c, 2)};
}

// A colour: a tuple of 3 or 4 bytes, or a word holding one.
std::optional<u32> color_of(const Cell& c) {
    if (is_color_tuple(c)) return tuple_to_color(c);
    if (c.is(Type::word)) {
        const Cell value = value_of_word(c);
        if (is_color_tuple(value)) return tuple_to_color(value);
    }
    return std::nullopt;
}

// Reports a bad draw block: the cycle guard is emptied first; with silent? true the walk
// stops quietly, in catch mode the error is printed and the walk stopped, else it is raised.
[[noreturn]] void report(ErrorId id, const Cell& argument, bool catch_mode) {
    cycle::reset();
    if (silent()) throw Abandon{};
    if (catch_mode) {
        print_error(id, argument);
        throw Abandon{};
    }
    raise(id, &argument);
}

// A walk over one block: its cells from the position to the tail, read afresh at each
// step (as node and index) so that nothing points into the series across a call.
class Walker {
public:
    Walker(DrawContext& ctx, const Cell& block, bool catch_mode)
        : ctx_(ctx), block_(block), pos_(as_series(block).index), catch_(catch_mode) {}

    void walk_draw();
    // Adds the block's commands to the path.
    void walk_shape(ShapePath& path);

    using Command = void (*)(Walker&);
    struct Entry {
        const char* name;
        Command run;
    };
    static const Entry commands[];

private:
    DrawContext& ctx_;
    Cell block_;
    u32 pos_;
    bool catch_;

    u32 tail() const {
        const i32 length = block::length(block_);
        return as_series(block_).index + static_cast<u32>(length > 0 ? length : 0);
    }
    bool more() const { return pos_ < tail(); }
    Cell peek() const { return more() ? *block::cell_at(block_, pos_) : unset_cell; }
    Cell take() { return *block::cell_at(block_, pos_++); }

    // draw-invalid at a cell (or past the last one).
    [[noreturn]] void fail(u32 at) const { report(ErrorId::script_draw_invalid, block_cell(as_series(block_).node, at), catch_); }
    [[noreturn]] void fail_here() const { fail(pos_); }

    bool next_is_point() const { return is_point(peek()); }
    bool next_is_number() const { return is_number(peek()); }
    bool next_is_block() const { return peek().is(Type::block); }
    bool next_is_word(u32 id) const { return is_word_of(peek(), id); }
    // Takes the next value when it is the keyword.
    bool take_word(u32 id) {
        if (!next_is_word(id)) return false;
        ++pos_;
        return true;
    }

    Point point() {
        if (!next_is_point()) fail_here();
        return point_of(take());
    }
    double number() {
        if (!next_is_number()) fail_here();
        return float_::number_of(take());
    }
    double scale() {
        if (!is_scale(peek())) fail_here();
        return float_::number_of(take());
    }
    i32 integer() {
        if (!peek().is(Type::integer)) fail_here();
        return as_integer(take()).value;
    }
    u32 color() {
        const std::optional<u32> c = color_of(peek());
        if (!c) fail_here();
        ++pos_;
        return *c;
    }
    u32 word() {
        if (!peek().is(Type::word)) fail_here();
        return canonical_of(take());
    }
    // At least `least` points (and at most `most`): too few is an error at the last point
    // read, or at the next value when there is none.
    std::vector<Point> points(size_t least, size_t most = SIZE_MAX) {
        std::vector<Point> found;
        while (found.size() < most && next_is_point()) found.push_back(point_of(take()));
        if (found.size() < least) fail(found.empty() ? pos_ : pos_ - 1);
        return found;
    }
    std::optional<double> optional_number() {
        if (!next_is_number()) return std::nullopt;
        return float_::number_of(take());
    }
    std::optional<Point> optional_point() {
        if (!next_is_point()) return std::nullopt;
        return point_of(take());
    }
    // A trailing block, or an error at the value in its place.
    Cell block() {
        if (!next_is_block()) fail_here();
        return take();
    }

    // A nested draw block, walked with the state saved around it and restored however
    // the walk ends.
    void walk_saved(const Cell& nested, const auto& before) {
        SavedState saved(ctx_);
        before();
        parse_draw(ctx_, nested, catch_);
    }
    // A transformation with its optional target and trailing block.
    Target target();
    void transformation(Target target, const cairo_matrix_t& m);

    void pen_spec(bool fill);
    Gradient gradient(u32 kind);
    std::vector<ColorStop> color_stops();
    struct BrushTail {
        std::optional<Point> start, end;
        TileMode mode = TileMode::tile;
    };
    BrushTail brush_tail();

    void cmd_pen() { pen_spec(false); }
    void cmd_fill_pen() { pen_spec(true); }
    void cmd_box();
    void cmd_line();
    void cmd_line_width() { set_line_width(ctx_, number()); }
    void cmd_line_join();
    void cmd_line_cap();
    void cmd_line_pattern();
    void cmd_triangle();
    void cmd_polygon();
    void cmd_circle();
    void cmd_ellipse();
    void cmd_anti_alias() { set_anti_alias(ctx_, word() != kw().off); }
    void cmd_font();
    void cmd_text();
    void cmd_arc();
    void cmd_curve();
    void cmd_spline();
    void cmd_image();
    void cmd_shadow();
    void cmd_clip();
    void cmd_shape();
    void cmd_rotate();
    void cmd_scale();
    void cmd_translate();
    void cmd_skew();
    void cmd_transform();
    void cmd_push();
    void cmd_matrix();
    void cmd_reset_matrix() { reset_matrix(ctx_, target()); }
    void cmd_invert_matrix() { invert_matrix(ctx_, target()); }

    void shape_command(u32 id, bool relative, ShapePath& path);
    void set_word_or_nested(const Cell& c, const auto& nested);
};

// Walks a shape block into the path (the blocks nested in it continue the same path).
void parse_shape(DrawContext& ctx, const Cell& block, bool catch_mode, ShapePath& path) {
    const Node node = as_series(block).node;
    if (cycle::find(node)) report(ErrorId::script_draw_infinite, block, catch_mode);
    const cycle::Entry guard(node);
    Walker(ctx, block, catch_mode).walk_shape(path);
}

// The commands in the order the walker tests them.
const Walker::Entry Walker::commands[] = {
    {"pen", [](Walker& w) { w.cmd_pen(); }},
    {"fill-pen", [](Walker& w) { w.cmd_fill_pen(); }},
    {"box", [](Walker& w) { w.cmd_box(); }},
    {"line", [](Walker& w) { w.cmd_line(); }},
    {"line-width", [](Walker& w) { w.cmd_line_width(); }},
    {"line-join", [](Walker& w) { w.cmd_line_join(); }},
    {"line-cap", [](Walker& w) { w.cmd_line_cap(); }},
    {"line-pattern", [](Walker& w) { w.cmd_line_pattern(); }},
    {"triangle", [](Walker& w) { w.cmd_triangle(); }},
    {"polygon", [](Walker& w) { w.cmd_polygon(); }},
    {"circle", [](Walker& w) { w.cmd_circle(); }},
    {"ellipse", [](Walker& w) { w.cmd_ellipse(); }},
    {"anti-alias", [](Walker& w) { w.cmd_anti_alias(); }},
    {"font", [](Walker& w) { w.cmd_font(); }},
    {"text", [](Walker& w) { w.cmd_text(); }},
    {"arc", [](Walker& w) { w.cmd_arc(); }},
    {"curve", [](Walker& w) { w.cmd_curve(); }},
    {"spline", [](Walker& w) { w.cmd_spline(); }},
    {"image", [](Walker& w) { w.cmd_image(); }},
    {"shadow", [](Walker& w) { w.cmd_shadow(); }},
    {"clip", [](Walker& w) { w.cmd_clip(); }},
    {"shape", [](Walker& w) { w.cmd_shape(); }},
    {"rotate", [](Walker& w) { w.cmd_rotate(); }},
    {"scale", [](Walker& w) { w.cmd_scale(); }},
    {"translate", [](Walker& w) { w.cmd_translate(); }},
    {"skew", [](Walker& w) { w.cmd_skew(); }},
    {"transform", [](Walker& w) { w.cmd_transform(); }},
    {"push", [](Walker& w) { w.cmd_push(); }},
    {"matrix", [](Walker& w) { w.cmd_matrix(); }},
    {"reset-matrix", [](Walker& w) { w.cmd_reset_matrix(); }},
    {"invert-matrix", [](Walker& w) { w.cmd_invert_matrix(); }},
};
constexpr size_t command_count = std::size(Walker::commands);

// The commands' canonical symbols, in the table's order.
const std::vector<u32>& command_ids() {
    static const std::vector<u32> ids = [] {
        std::vector<u32> list;
        for (const auto& entry : Walker::commands) list.push_back(canonical(entry.name));
        return list;
    }();
    return ids;
}

void Walker::walk_draw() {
    const std::vector<u32>& ids = command_ids();
    while (more()) {
        const Cell c = peek();
        if (c.is(Type::word)) {
            const u32 id = canonical_of(c);
            size_t k = 0;
            while (k < command_count && ids[k] != id) ++k;
            if (k == command_count) fail_here();
            ++pos_;
            commands[k].run(*this);
        } else {
            set_word_or_nested(c, [&](const Cell& nested) { parse_draw(ctx_, nested, catch_); });
        }
    }
}

// What draw and shape blocks share: a set-word is set to the block at the value that
// follows it (so that the script can change the arguments there), a nested block is walked
// in place; any other value is an error.
void Walker::set_word_or_nested(const Cell& c, const auto& nested) {
    if (c.is(Type::set_word)) {
        Cell word = c;
        ++pos_;
        context::set_word(word, block_cell(as_series(block_).node, pos_));
    } else if (c.is(Type::block)) {
        ++pos_;
        nested(c);
    } else {
        fail_here();
    }
}

// The shape sub-dialect: commands are words (absolute points) or lit-words (relative).
void Walker::walk_shape(ShapePath& path) {
    while (more()) {
        const Cell c = peek();
        if (c.is(Type::word) || c.is(Type::lit_word)) {
            shape_command(canonical_of(c), c.is(Type::lit_word), path);
        } else {
            set_word_or_nested(c, [&](const Cell& nested) { parse_shape(ctx_, nested, catch_, path); });
        }
    }
}

void Walker::shape_command(u32 id, bool relative, ShapePath& path) {
    static const struct {
        u32 move = canonical("move"), line = canonical("line"), hline = canonical("hline"),
            vline = canonical("vline"), arc = canonical("arc"), curve = canonical("curve"), curv = canonical("curv"),
            qcurve = canonical("qcurve"), qcurv = canonical("qcurv"), close = canonical("close");
    } k;
    const u32 at = pos_++;
    if (id == k.move) {
        path.move(point(), relative);
    } else if (id == k.line) {
        path.line(points(1), relative);
    } else if (id == k.hline || id == k.vline) {
        const double to = number();
        id == k.hline ? path.hline(to, relative) : path.vline(to, relative);
    } else if (id == k.arc) {
        const Point end = point();
        const double rx = number(), ry = number(), angle = number();
        // the flags in either order
        bool sweep = false, large = false;
        for (int i = 0; i < 2; ++i) {
            if (take_word(kw().sweep)) sweep = true;
            else if (take_word(kw().large)) large = true;
        }
        path.arc(end, rx, ry, angle, sweep, large, relative);
    } else if (id == k.curve || id == k.curv) {
        path.cubic(points(id == k.curve ? 3 : 2), relative, id == k.curv);
    } else if (id == k.qcurve || id == k.qcurv) {
        path.quadratic(points(id == k.qcurve ? 2 : 1), relative, id == k.qcurv);
    } else if (id == k.close) {
        path.close();
    } else {
        fail(at);
    }
}

// Pen forms: off, a colour, a gradient (positional or by its stops), an image
// brush or a pattern.
void Walker::pen_spec(bool fill) {
    const Keywords& k = kw();
    const Cell c = peek();
    if (is_word_of(c, k.off)) {
        ++pos_;
        fill ? set_fill_off(ctx_) : set_pen_off(ctx_);
    } else if (const std::optional<u32> colour = color_of(c)) {
        ++pos_;
        fill ? set_fill(ctx_, *colour) : set_pen(ctx_, *colour);
    } else if (is_word_in(c, {k.linear, k.radial, k.diamond})) {
        ++pos_;
        set_gradient(ctx_, fill, gradient(canonical_of(c)));
    } else if (is_word_of(c, k.bitmap)) {
        ++pos_;
        // a word holding an image (a literal image is refused)
        if (!peek().is(Type::word) || !value_of_word(peek()).is(Type::image)) fail_here();
        const Node image = as_series(value_of_word(take())).node;
        const BrushTail tail = brush_tail();
        set_bitmap_brush(ctx_, fill, image, tail.start, tail.end, tail.mode);
    } else if (is_word_of(c, k.pattern)) {
        ++pos_;
        const Point size = point();
        const BrushTail tail = brush_tail();
        const Cell tile = block();
        set_pattern_brush(ctx_, fill, size, tail.start, tail.end, tail.mode, [&] { parse_draw(ctx_, tile, catch_); });
    } else {
        fail_here();
    }
}

// An image or pattern brush's [start [end]] and tile mode.
Walker::BrushTail Walker::brush_tail() {
    const Keywords& k = kw();
    BrushTail tail;
    tail.start = optional_point();
    if (tail.start) tail.end = optional_point();
    const Cell c = peek();
    if (is_word_in(c, {k.tile, k.flip_x, k.flip_y, k.flip_xy, k.clamp})) {
        ++pos_;
        const u32 id = canonical_of(c);
        tail.mode = id == k.flip_x    ? TileMode::flip_x
                    : id == k.flip_y  ? TileMode::flip_y
                    : id == k.flip_xy ? TileMode::flip_xy
                    : id == k.clamp   ? TileMode::clamp
                                      : TileMode::tile;
    }
    return tail;
}

// Colour stops: at least two colours, each optionally followed by a float! offset; at most
// 256 of them (the 257th is refused).
std::vector<ColorStop> Walker::color_stops() {
    constexpr size_t max_stops = 256;
    std::vector<ColorStop> stops;
    while (const std::optional<u32> colour = color_of(peek())) {
        if (stops.size() == max_stops) fail_here();
        ++pos_;
        ColorStop& stop = stops.emplace_back();
        stop.color = *colour;
        if (peek().is(Type::float_)) {
            if (!is_number(peek())) fail_here();
            stop.offset = float_::get(take());
        }
    }
    if (stops.size() < 2) fail_here();
    return stops;
}

Gradient Walker::gradient(u32 kind) {
    const Keywords& k = kw();
    Gradient g;
    g.shape = kind == k.linear ? GradientShape::linear : kind == k.radial ? GradientShape::radial : GradientShape::diamond;
    if (next_is_point()) {
        // positional: offset, start and stop of the ramp, [angle [scale x [scale y]]], stops
        g.positional = true;
        g.offset = point_of(take());
        g.start = integer();
        g.stop = integer();
        double* optional[] = {&g.angle, &g.scale_x, &g.scale_y};
        for (double* value : optional) {
            const std::optional<double> n = optional_number();
            if (!n) break;
            *value = *n;
        }
        g.stops = color_stops();
        return g;
    }
    g.stops = color_stops();
    if (const std::optional<Point> first = optional_point()) {
        g.points.push_back(*first);
        if (g.shape == GradientShape::linear) {
            g.points.push_back(point());
        } else if (g.shape == GradientShape::radial) {
            g.radius = number();
            if (const std::optional<Point> focal = optional_point()) g.points.push_back(*focal);
        } else {
            g.points.push_back(point());
            if (const std::optional<Point> focal = optional_point()) g.points.push_back(*focal);
        }
    }
    const Cell c = peek();
    if (is_word_in(c, {k.pad, k.repeat, k.reflect})) {
        ++pos_;
        const u32 id = canonical_of(c);
        g.spread = id == k.repeat ? Spread::repeat : id == k.reflect ? Spread::reflect : Spread::pad;
    }
    return g;
}

void Walker::cmd_box() {
    const Point a = point(), b = point();
    box(ctx_, a, b, optional_number().value_or(0));
}

void Walker::cmd_line() {
    const std::vector<Point> p = points(2);
    line(ctx_, p);
}

void Walker::cmd_line_join() {
    const Keywords& k = kw();
    const u32 id = word();
    set_line_join(ctx_, id == k.miter_bevel ? Join::miter_bevel
                        : id == k.round     ? Join::round
                        : id == k.bevel     ? Join::bevel
                                            : Join::miter);
}

void Walker::cmd_line_cap() {
    const Keywords& k = kw();
    const u32 id = word();
    set_line_cap(ctx_, id == k.square ? Cap::square : id == k.round ? Cap::round : Cap::flat);
}

void Walker::cmd_line_pattern() {
    std::vector<double> dashes;
    while (peek().is(Type::integer)) dashes.push_back(as_integer(take()).value);
    set_dashes(ctx_, std::move(dashes));
}

void Walker::cmd_triangle() {
    const std::vector<Point> p = points(3, 3);
    polygon(ctx_, p);
}

void Walker::cmd_polygon() {
    const std::vector<Point> p = points(3);
    polygon(ctx_, p);
}

void Walker::cmd_circle() {
    const Point centre = point();
    const double rx = number();
    const double ry = optional_number().value_or(rx);
    ellipse(ctx_, centre, rx, ry);
}

void Walker::cmd_ellipse() {
    const Point corner = point(), size = point();
    ellipse(ctx_, {corner.x + size.x / 2, corner.y + size.y / 2}, size.x / 2.0, size.y / 2.0);
}

// font: a font! (or a word holding one); another object would have its fields taken for
// the font's state. A font whose angle is no number is refused too.
void Walker::cmd_font() {
    Cell font = peek();
    if (font.is(Type::word)) font = value_of_word(font);
    if (!font::is_font(font)) fail_here();
    const Cell angle = object_field(font, font_field::angle);
    if (angle.is(Type::float_) && !is_number(angle)) fail_here();
    ++pos_;
    set_font(ctx_, font);
}

void Walker::cmd_text() {
    const Point at = point();
    // A string or a face, or a word that holds one, as fonts and images are read.
    Cell value = peek();
    if (value.is(Type::word)) value = value_of_word(value);
    if (!value.is(Type::string) && !value.is(Type::object)) fail_here();
    ++pos_;
    // A face's styles that fail were reported as the walk's own faults: the walk ends.
    if (!text(ctx_, at, value, catch_)) throw Abandon{};
}

void Walker::cmd_arc() {
    const Point centre = point(), radii = point();
    const double begin = number(), sweep = number();
    arc(ctx_, centre, radii, begin, sweep, take_word(kw().closed));
}

void Walker::cmd_curve() {
    const std::vector<Point> p = points(3, 4);
    curve(ctx_, p);
}

void Walker::cmd_spline() {
    const std::vector<Point> p = points(2);
    spline(ctx_, p, take_word(kw().closed));
}

// image: the image (or a word holding one), up to four points, an optional colour, then
// `border`, or `crop` with the source rectangle's corner and size. The colour and `border`
// are taken without effect.
void Walker::cmd_image() {
    const Keywords& k = kw();
    Cell source = peek();
    if (source.is(Type::word)) source = value_of_word(source);
    if (!source.is(Type::image)) fail_here();
    ++pos_;
    const std::vector<Point> at = points(0, 4);
    if (color_of(peek())) ++pos_;
    std::optional<Crop> crop;
    if (!take_word(k.border) && take_word(k.crop)) {
        const Point corner = point(), size = point();
        crop = Crop{corner.x, corner.y, size.x, size.y};
    }
    const Node record = as_series(source).node;
    if (record) image(ctx_, record, at, crop);
}

// shadow off, or shadow offset [blur [spread]] [colour [inset]]: the offset is a pair!, and
// a word after the numbers is always read as a colour.
void Walker::cmd_shadow() {
    if (peek().is(Type::word)) {
        if (!next_is_word(kw().off)) fail_here();
        ++pos_;
        shadows_off(ctx_);
        return;
    }
    if (!peek().is(Type::pair)) fail_here();
    Shadow shadow;
    const Cell offset = take();
    shadow.x = static_cast<float>(as_pair(offset).x);
    shadow.y = static_cast<float>(as_pair(offset).y);
    if (peek().is(Type::integer)) {
        shadow.blur = static_cast<float>(as_integer(take()).value);
        if (peek().is(Type::integer)) shadow.spread = static_cast<float>(as_integer(take()).value);
    }
    if (peek().is(Type::word) || peek().is(Type::tuple)) {
        shadow.color = color();
        shadow.inset = take_word(kw().inset);
    }
    add_shadow(ctx_, shadow);
}

// clip by a rectangle or a shape block, an optional mode word (every clip intersects), an
// optional block drawn inside the clip.
void Walker::cmd_clip() {
    const Keywords& k = kw();
    // The shape's path stays the context's path until the clip takes it.
    std::optional<ShapePath> shape;
    Point a, b;
    if (next_is_block()) {
        shape.emplace(ctx_);
        parse_shape(ctx_, take(), catch_, *shape);
    } else {
        a = point();
        b = point();
    }
    if (is_word_in(peek(), {k.replace, k.intersect, k.union_, k.xor_, k.exclude})) ++pos_;
    std::optional<Cell> nested;
    if (next_is_block()) nested = take();
    const auto push = [&] { shape ? shape->clip() : push_clip(ctx_, a.x, a.y, b.x, b.y); };
    if (nested)
        walk_saved(*nested, push);
    else
        push();
}

void Walker::cmd_shape() {
    const Cell shape = block();
    ShapePath path(ctx_);
    parse_shape(ctx_, shape, catch_, path);
    path.draw();
}

// An optional 'pen or 'fill-pen; another lit-word is left for the next check to refuse.
Target Walker::target() {
    const Cell c = peek();
    if (!c.is(Type::lit_word)) return Target::drawing;
    const u32 id = canonical_of(c);
    if (id == kw().pen) return ++pos_, Target::pen;
    if (id == kw().fill_pen) return ++pos_, Target::fill;
    return Target::drawing;
}

void Walker::transformation(Target target, const cairo_matrix_t& m) {
    if (next_is_block())
        walk_saved(take(), [&] { transform(ctx_, target, m); });
    else
        transform(ctx_, target, m);
}

void Walker::cmd_rotate() {
    const Target t = target();
    const double angle = number();
    const Point centre = optional_point().value_or(Point{});
    transformation(t, matrix::rotate(matrix::identity(), angle, centre.x, centre.y, false));
}

void Walker::cmd_scale() {
    const Target t = target();
    const double sx = scale(), sy = scale();
    const Point centre = optional_point().value_or(Point{});
    transformation(t, matrix::scale(matrix::identity(), sx, sy, centre.x, centre.y, false));
}

void Walker::cmd_translate() {
    const Target t = target();
    const Point by = point();
    transformation(t, matrix::translate(matrix::identity(), by.x, by.y, false));
}

void Walker::cmd_skew() {
    const Target t = target();
    const double ax = number();
    const double ay = optional_number().value_or(0);
    const Point centre = optional_point().value_or(Point{});
    transformation(t, matrix::skew(matrix::identity(), ax, ay, centre.x, centre.y, false));
}

// Rotation and scaling about the centre, then the translation, in one matrix.
void Walker::cmd_transform() {
    const Target t = target();
    const Point centre = optional_point().value_or(Point{});
    const double angle = number();
    const double sx = scale(), sy = scale();
    const Point by = point();
    const cairo_matrix_t rotated = matrix::rotate(matrix::identity(), angle, centre.x, centre.y, false);
    const cairo_matrix_t scaled = matrix::scale(rotated, sx, sy, centre.x, centre.y, false);
    transformation(t, matrix::translate(scaled, by.x, by.y, false));
}

void Walker::cmd_push() {
    walk_saved(block(), [] {});
}

// matrix [a b c d e f]: exactly six numbers, else an error at the block.
void Walker::cmd_matrix() {
    const Target t = target();
    const u32 at = pos_;
    const Cell numbers = block();
    if (block::length(numbers) != 6) fail(at);
    double v[6];
    for (u32 i = 0; i < 6; ++i) {
        const Cell n = *block::cell_at(numbers, as_series(numbers).index + i);
        if (!is_number(n)) fail(at);
        v[i] = float_::number_of(n);
    }
    cairo_matrix_t m;
    cairo_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
    transform(ctx_, t, m);
}

}  // namespace

void parse_draw(DrawContext& ctx, const Cell& block, bool catch_mode) {
    const Node node = as_series(block).node;
    if (cycle::find(node)) report(ErrorId::script_draw_infinite, block, catch_mode);
    const cycle::Entry guard(node);
    Walker(ctx, block, catch_mode).walk_draw();
}

void walk(DrawContext& ctx, const Cell& commands, bool catch_mode) {
    if (!commands.is(Type::block)) return;
    // a shape left half-built by a walk abandoned before is no part of this one
    ctx.path.clear();
    try {
        parse_draw(ctx, commands, catch_mode);
    } catch (const Abandon&) {
    }
}

void run_draw(Node image, const Cell& commands, bool catch_mode) {
    if (!commands.is(Type::block) || block::length(commands) <= 0) return;
    DrawContext ctx;
    if (!begin(ctx, image)) raise(ErrorId::internal_no_memory);
    struct Closer {
        DrawContext& ctx;
        ~Closer() { end(ctx); }
    } closer{ctx};
    walk(ctx, commands, catch_mode);
}

}  // namespace zel::gui::draw

namespace zel::gui {

void OS_do_draw(const Cell& image, const Cell& commands) {
    draw::run_draw(as_series(image).node, commands, false);
}

void draw_image(const Cell&, const Cell* args, Cell& result) {
    const Cell image = args[0], commands = args[1];
    result = unset_cell;
    if (image::width(image) == 0 || image::height(image) == 0) return;
    OS_do_draw(image, commands);
    // after the change, so the owner records it
    const Cell action = word_cell(Type::word, 0, symbol::intern_cstring("poked"), context::no_index);
    ownership::notify(image, &action, none_cell, -1, -1);
}

}  // namespace zel::gui
