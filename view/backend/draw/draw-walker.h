// The draw dialect's walker: reads a draw block command by command, checks each command's
// arguments by type (an optional argument is there when the next value has its type) and
// calls the draw context's operations; and the entry that draws a block into an image.
#pragma once
#include "runtime/core/cell.h"
#include "view/backend/draw/draw-context.h"

namespace zel::gui::draw {

// Walks a draw block from its position on an open drawing. A bad command is reported as
// script/draw-invalid at its cell (the block positioned there), a block being walked
// already as script/draw-infinite; with system/view/silent? true the walk stops quietly,
// in catch mode the error is printed and the walk stopped, otherwise it is raised.
void parse_draw(DrawContext& ctx, const Cell& block, bool catch_mode);

// Walks the commands when they are a block; a walk stopped quietly (silent?, or an error
// printed in catch mode) ends here.
void walk(DrawContext& ctx, const Cell& commands, bool catch_mode);

// Draws the commands into an image: opens the drawing, walks the block, and closes the
// drawing however the walk ends. Commands that are not a block holding something leave
// the image untouched.
void run_draw(Node image, const Cell& commands, bool catch_mode);

}  // namespace zel::gui::draw

namespace zel::gui {

// Draws a block into an image, errors raised.
void OS_do_draw(const Cell& image, const Cell& commands);

// The routine draw-image (hooks::ViewRoutine): nothing for an image without pixels;
// otherwise draws the block into it and tells the image's owner of the change.
void draw_image(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
