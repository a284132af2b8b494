// Scenes drawn by `draw` into images (through the GUI module on its headless display, as
// zel loads it), in solid colours and with gradients and brushes, and by the same cairo calls
// written by hand: the two pictures agree within 2 per channel on at least 99.5% of the
// pixels. Both start white and opaque.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <utility>

#include "runtime/core/cell-views.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "tests/support/evaluator.h"

namespace zel::test {
namespace {

// Each scene here is a string of draw commands paired with a callback of cairo calls meant to give
// the same picture. The string goes through the interpreter and its image's pixels are copied out;
// the callback paints on a prepared surface of the same size; a third step scores how many pixels
// agree, and each test loops over its table and checks that score. The runtime starts once for the
// suite, so the scenes share its globals: the `tile` picture that image scenes read, and `scene`,
// which each run assigns anew. The pattern helpers further down pass cairo references along, each
// releasing what it was handed once something else holds it.
constexpr int side = 100;

// The fixture keeps nothing in the object: its members are static, and what lasts between tests
// lives in the interpreter's globals. A scene must therefore leave `tile` as the setup made it, or
// later image scenes would compare against other colours.
class DrawScenes : public ::testing::Test {
 protected:
    // The display is chosen before the runtime starts, so that whatever reads the variable from
    // then on finds it. In the script the arithmetic runs left to right without precedence: for y
    // = 2, `y - 1 * 4 + 1` is (2 - 1) * 4 + 1 = 5, the first pixel of the second row.
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        start_runtime();
        // a 4x4 picture for the image scenes: red, green, blue and black columns
        ASSERT_EQ(run("tile: make image! 4x4 repeat y 4 [poke tile y - 1 * 4 + 1 255.0.0 poke tile y - 1 * 4 + 2 "
                      "0.255.0 poke tile y - 1 * 4 + 3 0.0.255 poke tile y * 4 0.0.0] tile/size"),
                  "4x4");
    }

    // The straight BGRA pixels of `draw 100x100 <commands>`.
    static std::vector<u8> drawn(const std::string& commands) {
        // The script ends in `scene/size`, so its printed result doubles as a check that the
        // commands ran; anything but 100x100 fails with the commands in the message.
        const std::string result = run("scene: draw " + std::to_string(side) + "x" + std::to_string(side) + " [" +
                                       commands + "] scene/size");
        EXPECT_EQ(result, "100x100") << commands;
        // `scene` is a global word of the script, so the image is fetched by name from the global
        // context rather than from the printed result.
        const Cell* image = context::global_value_cell(symbol::intern("scene"));
        // Without an image the vector stays empty, which `agreement` scores as 0, so the scene
        // fails instead of reading a missing picture.
        if (!image || !image->is(Type::image)) return {};
        const u8* pixels = imaging::pixels(as_series(*image).node);
        // Copies 100 * 100 * 4 = 40000 bytes, so the result no longer depends on the image once
        // the next scene is assigned to the same word.
        return std::vector<u8>(pixels, pixels + side * side * 4);
    }

    // The same scene by cairo calls on a white picture, unpremultiplied.
    static std::vector<u8> by_hand(const std::function<void(cairo_t*)>& paint) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_miter_limit(cr, 10);
        cairo_set_line_width(cr, 1);
        paint(cr);
        cairo_destroy(cr);
        // Cairo asks for a flush before the pixels are read directly, so that pending drawing has
        // reached the memory.
        cairo_surface_flush(surface);
        const u8* data = cairo_image_surface_get_data(surface);
        // Taking the bytes in one run works because an ARGB32 row 100 pixels wide is exactly 400
        // bytes, with no padding between rows.
        std::vector<u8> pixels(data, data + side * side * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const u8 alpha = pixels[i + 3];
            // Cairo stores colours multiplied by alpha, while the image side is straight. A
            // channel of 64 under alpha 128 becomes 64 * 255 / 128 = 127.5, rounded to 128. Alpha
            // 0 is skipped to avoid dividing by zero, and 255 needs no change.
            for (size_t c = 0; c < 3 && alpha && alpha < 255; ++c)
                pixels[i + c] = static_cast<u8>(std::lround(pixels[i + c] * 255.0 / alpha));
        }
        cairo_surface_destroy(surface);
        return pixels;
    }

    // The share of pixels whose four channels are all within 2.
    static double agreement(const std::vector<u8>& a, const std::vector<u8>& b) {
        // Pictures of different sizes, or an empty one from a failed run, score 0; this also keeps
        // the division at the end from being 0 / 0.
        if (a.size() != b.size() || a.empty()) return 0;
        size_t same = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            bool close = true;
            // One channel off by 3 is enough to make the whole pixel count as different, alpha
            // included.
            for (size_t c = 0; c < 4; ++c) close = close && std::abs(int{a[i + c]} - int{b[i + c]}) <= 2;
            same += close;
        }
        // With 10000 pixels, the 0.995 the tests ask for lets at most 50 of them differ.
        return static_cast<double>(same) / static_cast<double>(a.size() / 4);
    }
};

// Takes channels on the 0 to 255 scale used in the draw commands. The parameters are doubles so
// that the division keeps its fraction; with integers, everything under 255 would become 0.
void rgb(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r / 255, g / 255, b / 255); }
// Multiplies degrees, which the draw commands use, into the radians cairo takes.
constexpr double deg = std::numbers::pi / 180;

// The fill keeps the path so that the stroke can use it again, and the stroke then consumes it.
// The order shows: a stroke is centred on the edge, so a pen 4 wide covers 2 pixels of the fill,
// which would hide them if it came second.
void fill_then_stroke(cairo_t* cr, double fr, double fg, double fb, double pr, double pg, double pb) {
    rgb(cr, fr, fg, fb);
    cairo_fill_preserve(cr);
    rgb(cr, pr, pg, pb);
    cairo_stroke(cr);
}

// Goes clockwise from the top right corner, as angles grow clockwise with y pointing down and -90
// degrees is up. Cairo joins each arc to the one before with a straight line, which makes the
// sides. The new sub-path keeps a line from an earlier current point out. For the box 10x10 to
// 90x60 with radius 12, the first centre is (78, 22).
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -90 * deg, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 90 * deg);
    cairo_arc(cr, x + r, y + h - r, r, 90 * deg, 180 * deg);
    cairo_arc(cr, x + r, y + r, r, 180 * deg, 270 * deg);
    cairo_close_path(cr);
}

// A path through points, closed or open.
void through(cairo_t* cr, std::initializer_list<std::pair<double, double>> points, bool closed) {
    // With no current point cairo treats a line-to as a move-to, so the first point starts the
    // path. The path must be empty on entry, or a line would lead in from the old point.
    for (const auto& [x, y] : points) cairo_line_to(cr, x, y);
    // Closing gives the first corner a proper join; merely returning to it would leave two line
    // ends there.
    if (closed) cairo_close_path(cr);
}

// `commands` is what goes between the brackets of the draw block, `paint` gets the context as
// `by_hand` prepared it, and `name` is used only in the failure message.
struct Scene {
    const char* name;
    const char* commands;
    std::function<void(cairo_t*)> paint;
};

// The commands give a box by two corners while cairo wants a corner and a size, so the numbers on
// the two sides differ: 10x20 90x70 becomes a rectangle at (10, 20), 80 wide and 50 high.
TEST_F(DrawScenes, DrawAgreesWithTheSameCairoCallsWrittenByHand) {
    const Scene scenes[] = {
        {"filled box", "pen off fill-pen 200.30.40 box 10x20 90x70",
         [](cairo_t* cr) {
             rgb(cr, 200, 30, 40);
             cairo_rectangle(cr, 10, 20, 80, 50);
             cairo_fill(cr);
         }},
        {"outlined box, corners reversed", "line-width 3 pen 0.0.255 fill-pen 255.255.0 box 90x80 10x15",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 3);
             // The corners come in the wrong order, so the smaller of each coordinate is the
             // origin: (10, 15), with 90 - 10 = 80 by 80 - 15 = 65.
             cairo_rectangle(cr, 10, 15, 80, 65);
             fill_then_stroke(cr, 255, 255, 0, 0, 0, 255);
         }},
        {"rounded box", "line-width 2 pen 0.128.0 fill-pen 255.200.200 box 10x10 90x60 12",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 2);
             rounded(cr, 10, 10, 80, 50, 12);
             fill_then_stroke(cr, 255, 200, 200, 0, 128, 0);
         }},
        {"segment with round caps", "line-width 9 line-cap round pen 120.0.120 fill-pen red line 15x20 80x85",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 9);
             cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
             // A single segment encloses no area, so the red fill pen must leave no trace and only
             // the stroke is drawn.
             rgb(cr, 120, 0, 120);
             cairo_move_to(cr, 15, 20);
             cairo_line_to(cr, 80, 85);
             cairo_stroke(cr);
         }},
        {"filled polyline, bevel joins", "line-width 6 line-join bevel fill-pen 0.200.200 line 10x90 50x10 90x90 60x60",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 6);
             cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
             // Left open on purpose: the fill closes the area by itself from (60, 60) back to (10,
             // 90), but the outline must not draw that side.
             through(cr, {{10, 90}, {50, 10}, {90, 90}, {60, 60}}, false);
             fill_then_stroke(cr, 0, 200, 200, 0, 0, 0);
         }},
        {"triangle", "pen 255.0.0 line-width 4 fill-pen 0.0.128 triangle 50x5 95x95 5x95",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 4);
             through(cr, {{50, 5}, {95, 95}, {5, 95}}, true);
             fill_then_stroke(cr, 0, 0, 128, 255, 0, 0);
         }},
        {"polygon with miter joins", "line-width 5 line-join miter fill-pen 250.150.0 polygon 50x5 95x40 78x95 22x95 5x40",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 5);
             through(cr, {{50, 5}, {95, 40}, {78, 95}, {22, 95}, {5, 40}}, true);
             fill_then_stroke(cr, 250, 150, 0, 0, 0, 0);
         }},
        {"circle", "line-width 3 pen 0.0.200 fill-pen 200.255.200 circle 50x50 35.5",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 3);
             cairo_arc(cr, 50, 50, 35.5, 0, 2 * std::numbers::pi);
             fill_then_stroke(cr, 200, 255, 200, 0, 0, 200);
         }},
        {"ellipse by corner and size", "line-width 2 fill-pen 100.100.255 ellipse 10x30 80x40",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 2);
             // Corner 10x30 and size 80x40 give the centre (50, 50) and radii 40 and 20. The scale
             // is undone before the stroke, because the path keeps its shape but the pen would be
             // stretched: 2 wide would become 80 by 40.
             cairo_save(cr);
             cairo_translate(cr, 50, 50);
             cairo_scale(cr, 40, 20);
             cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
             cairo_restore(cr);
             fill_then_stroke(cr, 100, 100, 255, 0, 0, 0);
         }},
        {"dashes in multiples of the width", "line-width 3 line-pattern 4 2 pen 50.50.50 line 5x50 95x50 95x90",
         [](cairo_t* cr) {
             // The pattern 4 2 counts in line widths, cairo's dashes in user units: 4 * 3 = 12 on
             // and 2 * 3 = 6 off.
             const double dashes[] = {12, 6};
             cairo_set_line_width(cr, 3);
             cairo_set_dash(cr, dashes, 2, 0);
             rgb(cr, 50, 50, 50);
             through(cr, {{5, 50}, {95, 50}, {95, 90}}, false);
             cairo_stroke(cr);
         }},
        {"rotation about a point", "fill-pen 0.150.0 rotate 30 50x50 box 25x40 75x60",
         [](cairo_t* cr) {
             // Cairo applies the last transformation to a point first, so this moves (50, 50) to
             // the origin, turns, and moves back. The box is centred on that point and turns in
             // place.
             cairo_translate(cr, 50, 50);
             cairo_rotate(cr, 30 * deg);
             cairo_translate(cr, -50, -50);
             cairo_rectangle(cr, 25, 40, 50, 20);
             fill_then_stroke(cr, 0, 150, 0, 0, 0, 0);
         }},
        {"scaling then translation in user space", "fill-pen 150.0.0 scale 2 1.5 translate 5x10 box 0x0 30x30",
         [](cairo_t* cr) {
             // The translation is set under the scale and so is scaled too: the corner 0x0 lands
             // at (10, 15) and 30x30 at (70, 60). The outline is stretched as well, 2 wide on the
             // upright sides and 1.5 on the level ones.
             cairo_scale(cr, 2, 1.5);
             cairo_translate(cr, 5, 10);
             cairo_rectangle(cr, 0, 0, 30, 30);
             fill_then_stroke(cr, 150, 0, 0, 0, 0, 0);
         }},
        {"skew about a point", "fill-pen 0.0.150 skew 20 10 50x50 box 30x30 70x70",
         [](cairo_t* cr) {
             cairo_matrix_t m;
             cairo_translate(cr, 50, 50);
             // The arguments run xx, yx, xy, yy, so the 10 degrees of the y skew come before the
             // 20 of the x skew. Relative to (50, 50), x gains tan 20 (0.364) per unit of y: the
             // corner (30, 30) goes to about (22.7, 26.5).
             cairo_matrix_init(&m, 1, std::tan(10 * deg), std::tan(20 * deg), 1, 0, 0);
             cairo_transform(cr, &m);
             cairo_translate(cr, -50, -50);
             cairo_rectangle(cr, 30, 30, 40, 40);
             fill_then_stroke(cr, 0, 0, 150, 0, 0, 0);
         }},
        {"transform: rotation, scaling, translation", "fill-pen 200.100.0 transform 20x20 45 1.5 0.5 30x10 box 0x0 40x40",
         [](cairo_t* cr) {
             // Read from the bottom up for a point: turned about (20, 20), then scaled about it,
             // then moved by (30, 10). The box's centre is the fixed point of the first two, so it
             // ends at (50, 30).
             cairo_translate(cr, 30, 10);
             cairo_translate(cr, 20, 20);
             cairo_scale(cr, 1.5, 0.5);
             cairo_translate(cr, -20, -20);
             cairo_translate(cr, 20, 20);
             cairo_rotate(cr, 45 * deg);
             cairo_translate(cr, -20, -20);
             cairo_rectangle(cr, 0, 0, 40, 40);
             fill_then_stroke(cr, 200, 100, 0, 0, 0, 0);
         }},
        {"matrix", "fill-pen 90.90.200 matrix [0.8 0.3 -0.2 1.1 20 5] box 0x0 50x50",
         [](cairo_t* cr) {
             cairo_matrix_t m;
             // The six numbers are in the same order in both notations: x becomes 0.8x - 0.2y + 20
             // and y becomes 0.3x + 1.1y + 5, so the corner (50, 50) lands at (50, 75).
             cairo_matrix_init(&m, 0.8, 0.3, -0.2, 1.1, 20, 5);
             cairo_transform(cr, &m);
             cairo_rectangle(cr, 0, 0, 50, 50);
             fill_then_stroke(cr, 90, 90, 200, 0, 0, 0);
         }},
        {"clip under a rotation, then a box in it", "pen off fill-pen 255.0.128 rotate 20 50x50 clip 20x20 80x80 reset-matrix box 0x0 100x100",
         [](cairo_t* cr) {
             cairo_translate(cr, 50, 50);
             cairo_rotate(cr, 20 * deg);
             cairo_translate(cr, -50, -50);
             cairo_rectangle(cr, 20, 20, 60, 60);
             cairo_clip(cr);
             // The clip is already fixed on the surface, so resetting the matrix leaves it turned
             // while the box after it is upright. The picture is the turned square alone.
             cairo_identity_matrix(cr);
             rgb(cr, 255, 0, 128);
             cairo_rectangle(cr, 0, 0, 100, 100);
             cairo_fill(cr);
         }},
        {"nested push and clip blocks", "pen 0.0.255 line-width 4 push [pen 255.0.0 clip 0x0 50x100 [box 10x10 90x90]] box 20x20 80x80",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 4);
             // The red pen and the clip must end with the push block: after the restore the second
             // box is blue and whole, while the first is cut at x = 50. The width is set before
             // the save and holds for both.
             cairo_save(cr);
             cairo_rectangle(cr, 0, 0, 50, 100);
             cairo_clip(cr);
             rgb(cr, 255, 0, 0);
             cairo_rectangle(cr, 10, 10, 80, 80);
             cairo_stroke(cr);
             cairo_restore(cr);
             rgb(cr, 0, 0, 255);
             cairo_rectangle(cr, 20, 20, 60, 60);
             cairo_stroke(cr);
         }},
        {"image stretched and at a point", "image tile 10x10 90x50 image tile 60x70",
         [](cairo_t* cr) {
             cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
             cairo_t* t = cairo_create(tile);
             const double colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
             for (int x = 0; x < 4; ++x) {
                 rgb(t, colours[x][0], colours[x][1], colours[x][2]);
                 cairo_rectangle(t, x, 0, 1, 4);
                 cairo_fill(t);
             }
             cairo_destroy(t);
             // Stretched, the picture spans 80 by 40, hence scales of 80 / 4 = 20 and 40 / 4 = 10;
             // given a point alone it keeps its own size, scale 1.
             for (const auto& [x, y, sx, sy] : {std::array<double, 4>{10, 10, 20, 10}, {60, 70, 1, 1}}) {
                 cairo_save(cr);
                 cairo_translate(cr, x, y);
                 cairo_scale(cr, sx, sy);
                 cairo_rectangle(cr, 0, 0, 4, 4);
                 // The source is padded, so without this clip its edge colours would spread over
                 // the whole surface in the paint below.
                 cairo_clip(cr);
                 cairo_set_source_surface(cr, tile, 0, 0);
                 // Filter and extend belong to the source pattern, and setting a surface as the
                 // source makes a new one, so both are set after it on each round.
                 cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                 cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                 cairo_paint(cr);
                 cairo_restore(cr);
             }
             cairo_surface_destroy(tile);
         }},
        {"colours with transparency", "line-width 10 pen 0.0.255.128 fill-pen 255.0.0.64 box 20x20 80x80",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 10);
             cairo_rectangle(cr, 20, 20, 60, 60);
             // The fourth part of a draw colour is transparency, not opacity: 64 becomes 255 - 64
             // = 191 and, for the pen, 128 becomes 127. The inner half of the stroke mixes with
             // the fill beneath.
             cairo_set_source_rgba(cr, 1, 0, 0, 191 / 255.0);
             cairo_fill_preserve(cr);
             cairo_set_source_rgba(cr, 0, 0, 1, 127 / 255.0);
             cairo_stroke(cr);
         }},
        {"anti-aliasing off", "anti-alias off line-width 3 fill-pen 0.100.0 circle 50x50 30 20 line 0x0 100x37",
         [](cairo_t* cr) {
             cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
             cairo_set_line_width(cr, 3);
             cairo_save(cr);
             cairo_translate(cr, 50, 50);
             cairo_scale(cr, 30, 20);
             cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
             cairo_restore(cr);
             fill_then_stroke(cr, 0, 100, 0, 0, 0, 0);
             // The fill step left the source black, which is the pen here, so the line needs no
             // colour of its own; it is stroked and never filled.
             cairo_move_to(cr, 0, 0);
             cairo_line_to(cr, 100, 37);
             cairo_stroke(cr);
         }},
    };
    // A scene that disagrees is reported and the loop goes on, so one run shows every failing row.
    for (const Scene& scene : scenes) {
        const double share = agreement(drawn(scene.commands), by_hand(scene.paint));
        EXPECT_GE(share, 0.995) << scene.name << ": " << scene.commands;
    }
}

// A linear or radial gradient of colour stops (each a position and R, G, B) with an extend mode.
cairo_pattern_t* gradient(cairo_pattern_t* p, std::initializer_list<std::array<double, 4>> stops,
                          cairo_extend_t extend = CAIRO_EXTEND_PAD) {
    // Positions stay between 0 and 1 and only the colours are scaled. Two stops at one position
    // make a sharp edge. The pattern passed in is the one returned, so ownership goes through to
    // the caller.
    for (const auto& [at, r, g, b] : stops) cairo_pattern_add_color_stop_rgb(p, at, r / 255, g / 255, b / 255);
    cairo_pattern_set_extend(p, extend);
    return p;
}

// Makes a pattern the source, locked to the user space in force, and releases it.
void use_source(cairo_t* cr, cairo_pattern_t* p) {
    // The context takes its own reference, so dropping the caller's here leaves the source alive.
    // Cairo fixes the pattern to the matrix in force at this call, so changes to the matrix
    // afterwards do not move it.
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Fills the current path with a pattern, which it releases.
void fill_with(cairo_t* cr, cairo_pattern_t* p) {
    use_source(cr, p);
    cairo_fill(cr);
}

// Fills a rectangle, without the transformation the source was set under.
void fill_untransformed(cairo_t* cr, double x, double y, double w, double h) {
    // Call this after the source is set: the reset then affects only the rectangle, and the
    // gradient stays turned or scaled under an upright box.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The 4x4 picture of the fixture's `tile`: red, green, blue and black columns; with
// `columns` only those, mirrored beside themselves.
cairo_surface_t* tile_picture(std::initializer_list<int> columns = {0, 1, 2, 3}) {
    const double colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    // The picture is as wide as the list is long, and a column may be named twice: {1, 2, 2, 1}
    // gives green, blue, blue, green.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(columns.size()), 4);
    cairo_t* t = cairo_create(tile);
    int x = 0;
    for (const int c : columns) {
        rgb(t, colours[c][0], colours[c][1], colours[c][2]);
        cairo_rectangle(t, x++, 0, 1, 4);
        cairo_fill(t);
    }
    cairo_destroy(t);
    return tile;
}

// Takes over the surface: the pattern holds its own reference, so the caller must not destroy the
// surface again. Repeats from the origin of the user space in force when it becomes the source.
cairo_pattern_t* tiled(cairo_surface_t* tile) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    return p;
}

TEST_F(DrawScenes, GradientsAndBrushesAgreeWithTheSameCairoCallsWrittenByHand) {
    const Scene scenes[] = {
        {"gradient laid out over each box", "line-width 4 fill-pen linear 255.255.0 0.128.0 0.5 0.0.255 box 5x5 45x45 box 55x60 95x95",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 4);
             // The gradient follows each shape's own extent, so the source is built anew per box:
             // from x = 5 to 45, then from 55 to 95.
             for (const auto& [x1, y1, x2, y2] : {std::array<double, 4>{5, 5, 45, 45}, {55, 60, 95, 95}}) {
                 cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
                 // The 0.5 belongs to the colour before it, and the last colour starts there too:
                 // in the first box yellow fades to green up to x = 25, then blue is solid.
                 use_source(cr, gradient(cairo_pattern_create_linear(x1, 0, x2, 0),
                                               {{0, 255, 255, 0}, {0.5, 0, 128, 0}, {0.5, 0, 0, 255}}));
                 cairo_fill_preserve(cr);
                 rgb(cr, 0, 0, 0);
                 cairo_stroke(cr);
             }
         }},
        {"linear gradient of its own, repeated", "pen off fill-pen linear 0.0.0 255.255.255 20x0 40x20 repeat box 0x0 100x100",
         [](cairo_t* cr) {
             cairo_rectangle(cr, 0, 0, 100, 100);
             fill_with(cr, gradient(cairo_pattern_create_linear(20, 0, 40, 20), {{0, 0, 0, 0}, {1, 255, 255, 255}},
                                    CAIRO_EXTEND_REPEAT));
         }},
        {"radial gradient with a focal point, reflected",
         "pen off fill-pen radial 255.0.0 0.255.0 0.0.255 50x50 30 40x45 reflect box 0x0 100x100",
         [](cairo_t* cr) {
             // The inner circle is the focal point (40, 45) with radius 0, the outer one the
             // circle given. Three colours without positions are spread evenly, at 0, 0.5 and 1.
             cairo_rectangle(cr, 0, 0, 100, 100);
             fill_with(cr, gradient(cairo_pattern_create_radial(40, 45, 0, 50, 50, 30),
                                    {{0, 255, 0, 0}, {0.5, 0, 255, 0}, {1, 0, 0, 255}}, CAIRO_EXTEND_REFLECT));
         }},
        {"positional gradient, scaled then turned", "pen off fill-pen linear 10x10 0 40 30 1.5 1 255.0.0 0.0.255 box 0x0 100x100",
         [](cairo_t* cr) {
             // The gradient runs from 10 + 0 to 10 + 40 in x, is widened by 1.5 and then turned
             // about the origin: its end (50, 10) goes to (75, 10) and on to about (60, 46). The
             // box is not transformed.
             cairo_rotate(cr, 30 * deg);
             cairo_scale(cr, 1.5, 1);
             use_source(cr, gradient(cairo_pattern_create_linear(10, 10, 50, 10), {{0, 255, 0, 0}, {1, 0, 0, 255}}));
             fill_untransformed(cr, 0, 0, 100, 100);
         }},
        {"gradient over a box, turned about its corner", "pen off fill-pen linear 255.255.255 0.0.0 rotate 'fill-pen 30 box 20x20 80x80",
         [](cairo_t* cr) {
             // A gradient of unit length is scaled to the box's 60 and turned at its top left
             // corner, so it ends near (72, 50), while the box itself stays upright.
             cairo_translate(cr, 20, 20);
             cairo_rotate(cr, 30 * deg);
             cairo_scale(cr, 60, 60);
             use_source(cr, gradient(cairo_pattern_create_linear(0, 0, 1, 0), {{0, 255, 255, 255}, {1, 0, 0, 0}}));
             fill_untransformed(cr, 20, 20, 60, 60);
         }},
        {"radial gradient over an ellipse", "pen off fill-pen radial 255.255.0 0.0.128 ellipse 10x30 80x40",
         [](cairo_t* cr) {
             cairo_save(cr);
             cairo_translate(cr, 50, 50);
             cairo_scale(cr, 40, 20);
             cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
             cairo_restore(cr);
             // The radius is the shorter half axis, 20, and the scale is already undone, so the
             // rings are round; beyond 20 pixels from the centre the ellipse is plain dark blue.
             fill_with(cr, gradient(cairo_pattern_create_radial(50, 50, 0, 50, 50, 20), {{0, 255, 255, 0}, {1, 0, 0, 128}}));
         }},
        {"pen gradient over a triangle widened by the pen", "line-width 6 pen linear 255.0.0 0.0.255 triangle 50x10 90x90 10x90",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 6);
             through(cr, {{50, 10}, {90, 90}, {10, 90}}, true);
             double x1, y1, x2, y2;
             // The pen's gradient spans the outline as stroked, which reaches past the points at
             // 10 and 90. The width must be set and the path complete before measuring; measuring
             // leaves the path in place for the stroke.
             cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
             use_source(cr, gradient(cairo_pattern_create_linear(x1, 0, x2, 0), {{0, 255, 0, 0}, {1, 0, 0, 255}}));
             cairo_stroke(cr);
         }},
        {"pen gradient of its own along a polyline", "line-width 8 pen linear 255.0.0 0.0.255 0x0 100x100 line 10x50 90x50 90x90",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 8);
             through(cr, {{10, 50}, {90, 50}, {90, 90}}, false);
             // Given its own end points, the gradient ignores the extent of the line: the corner
             // (90, 50) lies at (90 + 50) / 200 = 0.7 of the way to blue.
             use_source(cr, gradient(cairo_pattern_create_linear(0, 0, 100, 100), {{0, 255, 0, 0}, {1, 0, 0, 255}}));
             cairo_stroke(cr);
         }},
        {"image brush tiled", "pen off fill-pen bitmap tile box 10x10 90x90",
         [](cairo_t* cr) {
             cairo_rectangle(cr, 10, 10, 80, 80);
             // The tiles are laid from the picture's origin, not the box's corner: at x = 10 the
             // column is 10 mod 4 = 2, so the box begins with blue.
             fill_with(cr, tiled(tile_picture()));
         }},
        {"part of an image, mirrored in x, moved", "pen off fill-pen bitmap tile 1x0 3x4 flip-x translate 'fill-pen 5x5 box 0x0 100x100",
         [](cairo_t* cr) {
             cairo_pattern_t* p = tiled(tile_picture({1, 2, 2, 1}));
             cairo_matrix_t m;
             // A pattern's matrix leads from user space to the pattern, so moving the brush right
             // and down takes negative numbers. The 6 is the 5 of the translation plus the 1 at
             // which the part begins; in y the part begins at 0, leaving 5.
             cairo_matrix_init_translate(&m, -6, -5);
             cairo_pattern_set_matrix(p, &m);
             cairo_rectangle(cr, 0, 0, 100, 100);
             fill_with(cr, p);
         }},
        {"pattern brush", "pen off fill-pen pattern 10x10 [pen off fill-pen 255.0.0 box 2x2 8x6] box 0x0 100x100",
         [](cairo_t* cr) {
             // The tile starts transparent and only the red box is drawn on it, so the white of
             // the picture shows between the boxes.
             cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
             cairo_t* t = cairo_create(tile);
             rgb(t, 255, 0, 0);
             cairo_rectangle(t, 2, 2, 6, 4);
             cairo_fill(t);
             cairo_destroy(t);
             cairo_rectangle(cr, 0, 0, 100, 100);
             fill_with(cr, tiled(tile));
         }},
    };
    for (const Scene& scene : scenes) {
        const double share = agreement(drawn(scene.commands), by_hand(scene.paint));
        EXPECT_GE(share, 0.995) << scene.name << ": " << scene.commands;
    }
}

TEST_F(DrawScenes, PathsAgreeWithTheSameCairoCallsWrittenByHand) {
    const Scene scenes[] = {
        {"pie", "line-width 2 pen 0.0.200 fill-pen 255.200.0 arc 50x50 40x40 30 120 closed",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 2);
             // Starting at the centre makes cairo draw the first straight side to the arc. The
             // command gives a start and a sweep, cairo a start and an end: 30 + 120 = 150
             // degrees.
             cairo_move_to(cr, 50, 50);
             cairo_arc(cr, 50, 50, 40, 30 * deg, 150 * deg);
             cairo_close_path(cr);
             fill_then_stroke(cr, 255, 200, 0, 0, 0, 200);
         }},
        {"open arc the other way, never filled", "line-width 3 fill-pen red arc 50x50 30x30 0 -200",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 3);
             // The negative form is needed: the plain arc would raise an end below its start by a
             // full turn, to 160 degrees, and draw the other side of the circle.
             cairo_arc_negative(cr, 50, 50, 30, 0, -200 * deg);
             cairo_stroke(cr);
         }},
        {"curve of three points, raised to a cubic", "line-width 2 fill-pen red curve 10x90 50x0 90x90",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 2);
             cairo_move_to(cr, 10, 90);
             // Each control point of the cubic lies two thirds of the way from an end to the
             // single middle point: (10 + 2 * 50) / 3 = 110 / 3 and (90 + 2 * 50) / 3 = 190 / 3 in
             // x, and 90 / 3 = 30 in y.
             cairo_curve_to(cr, 110 / 3.0, 30, 190 / 3.0, 30, 90, 90);
             cairo_stroke(cr);
         }},
        {"curve of four points", "line-width 4 pen 0.120.0 curve 5x50 30x-20 70x120 95x50",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 4);
             rgb(cr, 0, 120, 0);
             cairo_move_to(cr, 5, 50);
             cairo_curve_to(cr, 30, -20, 70, 120, 95, 50);
             cairo_stroke(cr);
         }},
        {"shape curves, the points left over from whole groups ignored",
         "line-width 2 fill-pen 200.200.255 shape [move 10x80 curve 30x10 70x10 90x80 95x95 qcurve 50x100 10x80 5x5]",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 2);
             cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
             cairo_move_to(cr, 10, 80);
             cairo_curve_to(cr, 30, 10, 70, 10, 90, 80);
             // The quadratic curve goes on from (90, 80), not from the ignored 95x95. Its middle
             // point (50, 100) gives controls two thirds of the way: 90 - 80 / 3 = 63.3 and 10 +
             // 80 / 3 = 36.7 in x, both 93.3 in y.
             cairo_curve_to(cr, 90 - 80 / 3.0, 80 + 40 / 3.0, 10 + 80 / 3.0, 80 + 40 / 3.0, 10, 80);
             fill_then_stroke(cr, 200, 200, 255, 0, 0, 0);
         }},
        {"shape arc clockwise through the top", "line-width 2 fill-pen 255.0.0 shape [move 20x50 arc 80x50 30 30 0 sweep close]",
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 2);
             // End points 60 apart with radius 30 leave one centre, (50, 50). Rising from 180 to
             // 360 degrees passes 270, which is up, so this is the upper half; closing it draws
             // the diameter.
             cairo_arc(cr, 50, 50, 30, 180 * deg, 360 * deg);
             cairo_close_path(cr);
             fill_then_stroke(cr, 255, 0, 0, 0, 0, 0);
         }},
        {"clip by a shape", "pen off fill-pen 0.0.255 clip [move 50x0 line 100x50 50x100 0x50] box 0x0 100x100",
         [](cairo_t* cr) {
             through(cr, {{50, 0}, {100, 50}, {50, 100}, {0, 50}}, true);
             cairo_clip(cr);
             rgb(cr, 0, 0, 255);
             // The box covers the whole picture, so painting everything within the clip is the
             // same drawing.
             cairo_paint(cr);
         }},
    };
    for (const Scene& scene : scenes) {
        const double share = agreement(drawn(scene.commands), by_hand(scene.paint));
        EXPECT_GE(share, 0.995) << scene.name << ": " << scene.commands;
    }
}

}  // namespace
}  // namespace zel::test
