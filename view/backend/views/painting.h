// How faces paint: a window or panel its colour and image (and a `draw` block), a `base`
// or `rich-text` face its colour, image and text, then its `draw` block or, without one,
// what its actor draws from a `drawing` event. A face created with a transparent colour is
// layered: its picture is drawn off-screen and handed to the window whole. Also the face's
// picture as an image! (`to image!` of a face).
#pragma once
#include <cairo.h>

#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::paint {

// WM_PAINT of a `window` or `panel` face's window.
void paint_window(display::HWND window);
// WM_PAINT of a `base` or `rich-text` face's window: nothing while another paint runs.
void paint_base(display::HWND window);

// Set-up of a new `base` or `rich-text` face's window: a layered one gets its picture and
// shows when its face and its parent are visible; a `caret` key of the face's `options`
// names the face that shows its caret.
void set_up_base(display::HWND window, const Cell& face);
// Draws a layered face's picture (colour, image, text, `draw` block) off-screen and gives it
// to the window; a window that is not layered is only invalidated. A face whose colour now
// asks for transparency takes a layered window in place first.
void layered_update(display::HWND window, const Cell& face);
// A change of what a face shows (its text, draw block, colour, font, paragraph settings or
// image): a layered face's picture drawn anew through the layered update, or, when the last
// one is under 16.6 ms old, once that span has passed (the window valid until then, so that
// the last change shows and no paint message spins); another face's window invalidated.
void repaint(display::HWND window, const Cell& face);
// The pictures handed to layered windows since start-up: the pace of their updates.
u64 pictures_handed_over();

// The picture of a face as a new image! (runtime/datatypes/image.h's face_renderer): a
// `screen` the screen's picture of the face's size, a `base` its `draw` block drawn into an
// image of its size, another face its window as composed; none for a face without a window.
// False for an object that is no face.
bool face_to_image(const Cell& face, Cell& image);

}  // namespace zel::gui::paint

namespace zel::gui {

// Whether a colour facet asks for transparency: not a tuple, or a 4-component tuple whose
// transparency is not 0.
bool color_needs_transparency(const Cell& color);

// Whether a face's colour makes its window layered: a `base` or `rich-text` face's colour
// that needs transparency, or the colour of four components, not opaque, of a `no-border`
// window.
bool layered_by_color(const Cell& face);

// Walks a draw block on the drawing a `base` face's window holds open while it paints from
// a `drawing` event; nothing outside such a paint.
void OS_draw_face(display::HWND window, const Cell& commands, u32 flags);

// The routines draw-face (face, commands) and redraw (face): the face's window, when it has
// one, draws the block from its `drawing` event, or is painted at once.
void draw_face(const Cell& routine, const Cell* args, Cell& result);
void redraw(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
