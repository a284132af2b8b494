// The shapes of the draw dialect, drawn on a draw context: each is filled with the fill
// (when one is set) and then outlined with the pen (when one is set).
#pragma once
#include <optional>
#include <span>

#include "view/backend/draw/draw-context.h"

namespace zel::gui::draw {

// A rectangle between two corners in any order; a radius other than 0 rounds its corners.
void box(DrawContext& ctx, Point a, Point b, double radius);
// Two points: one segment, never filled. More: an open polyline, filled when a fill is set.
void line(DrawContext& ctx, std::span<const Point> points);
// A closed polygon through the points (a triangle is one of three).
void polygon(DrawContext& ctx, std::span<const Point> points);
// An ellipse by its centre and radii.
void ellipse(DrawContext& ctx, Point centre, double rx, double ry);
// Fills the context's path by the even-odd rule (when `fillable` and a fill is set), then
// outlines it (when a pen is set), and empties it. Under a matrix without an inverse nothing is drawn.
// A gradient laid out over each shape takes the bounds given, or the path's own widened by
// the pen.
void paint_path(DrawContext& ctx, bool fillable, const Bounds* bounds = nullptr);

// The source rectangle of `crop`: a corner and a size.
struct Crop {
    double x = 0, y = 0, w = 0, h = 0;
};
// Draws an image (its node) by 0 to 4 points: at 0x0 in its own size, at a point in its own
// size, stretched between an upper-left and a lower-right corner, or mapped by perspective
// onto the quadrilateral of its upper-left, upper-right, lower-right and lower-left corners
// (three points: the lower-left one below the first, level with the third; a quadrilateral
// without area draws nothing). With a crop only that part of the image is drawn, its corner
// at the destination.
void image(DrawContext& ctx, Node source, std::span<const Point> points, const std::optional<Crop>& crop);

// Text at a point: a string in the font of `font` (the default one before any) with its
// decorations, or a face laid out as it shows its text, over its colour box when its colour
// is a tuple and its size a point. Drawn in the font's colour, else the pen's. False when a
// face's styles failed and were reported (printed in catch mode, or passed over silently).
bool text(DrawContext& ctx, Point at, const Cell& value, bool catch_mode);

}  // namespace zel::gui::draw
