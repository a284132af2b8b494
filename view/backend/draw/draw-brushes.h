// The pen's and the fill's brushes other than solid colours: gradients (with their own
// geometry, or laid out over each shape they paint), image brushes and pattern brushes; and
// the source each shape is painted with.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "view/backend/draw/draw-context.h"

namespace zel::gui::draw {

enum class GradientShape { linear, radial, diamond };
enum class Spread { pad, repeat, reflect };

// A colour stop: a colour word, and the position a float! after it gave.
struct ColorStop {
    u32 color = 0;
    std::optional<double> offset;
};

// A gradient as the pen forms give it: by its position (an offset point, the start and stop
// of the ramp, an angle and two scales), or by its stops followed by a geometry (none for
// one laid out over each shape): for `linear` a start and an end point, for `radial` a
// centre, a radius and a focal point, for `diamond` a centre, the radii in x and y as a
// point, and a focal point.
struct Gradient {
    GradientShape shape = GradientShape::linear;
    std::vector<ColorStop> stops;
    bool positional = false;
    Point offset;
    double start = 0, stop = 0, angle = 0, scale_x = 1, scale_y = 1;
    std::vector<Point> points;
    std::optional<double> radius;
    Spread spread = Spread::pad;
};

// The positions of the stops: a stop's own offset, else a running one from 0 that steps by
// 1/(n-1) after each stop without one and becomes the offset of each stop with one.
std::vector<double> stop_positions(const std::vector<ColorStop>& stops);

void set_gradient(DrawContext& ctx, bool fill, const Gradient& gradient);

// How an image or pattern brush fills past its tile.
enum class TileMode { tile, flip_x, flip_y, flip_xy, clamp };

// An image brush over the image's rectangle from `start` (0x0 when none) to `end` (its size
// when none, never beyond it), its pixels copied; the pen or the fill is turned off instead
// when that rectangle holds no pixel.
void set_bitmap_brush(DrawContext& ctx, bool fill, Node image, std::optional<Point> start, std::optional<Point> end,
                      TileMode mode);
// A pattern brush: `walk` draws the tile, `size` wide and high, on a surface of its own with
// the drawing state saved around it and the transformation reset; then the brush is an image
// brush over that picture. An error of the walk passes on once the state and the target are
// back, the brush left as it was. A tile of more than 16M pixels is not made whole: only its
// repetitions that meet the clip's extents, in user space as the brush is set, are drawn,
// and the brush is transparent past them.
void set_pattern_brush(DrawContext& ctx, bool fill, Point size, std::optional<Point> start, std::optional<Point> end,
                       TileMode mode, const std::function<void()>& walk);

// Makes the pen's (or the fill's) brush the source of the shape whose path is current: a
// gradient laid out over each shape takes the bounds given, or without them the path's
// own, widened by the pen. False when the brush is off or draws nothing.
bool use_brush(DrawContext& ctx, bool fill, const Bounds* bounds);
// The same for the pen's brush over text in a box, also while `pen off` or a zero line
// width hides the pen.
bool use_text_brush(DrawContext& ctx, const Bounds& box);

}  // namespace zel::gui::draw
