// A shown face's changes reach its window: the bits of its `state` name the facets changed
// since its last update, and each is applied in a fixed order (place, size, text, data,
// enabled, visibility, selection, flags, draw block, colour, pane order, rate, font,
// paragraph settings, menu, image, options). Faces updated together have their places,
// sizes and visibility applied in one batch per parent window.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// Where an update of several faces leaves one face's place, size and visibility until its
// parent's batch applies them.
struct DeferredPlace {
    display::HWND window = 0;
    int x = 0, y = 0, width = 0, height = 0;
    display::UINT flags = display::SWP_NOMOVE | display::SWP_NOSIZE | display::SWP_NOZORDER | display::SWP_NOACTIVATE;
};

// Applies a face's pending changes to its window, in the window's DPI, and clears their
// bits; given `deferred`, the face's place, size and visibility go into it instead of to the
// window. A rich-text face's layout is marked to be laid out anew first, with or without a
// window. When an error stops the update, the bits that were pending are put back and the
// error goes on; but a value the window refuses (a `rate` its timer cannot run, a camera's
// `selected` device that is not there) gives way in the face to the value in effect, and its
// bit is dropped, so that the refusal is reported once.
void OS_update_view(const Cell& face, DeferredPlace* deferred = nullptr);
// Updates the faces of a block (all objects; screens skipped) in its order: a face with a
// parent window whose place, size or visibility changed has them applied in one batch with
// the faces of the same parent that follow it.
void OS_update_views(const Cell& faces);

// Clears the change bit of a face field (0-based) that its window shows already.
void clear_change(const Cell& face, u32 field);

// A `window` come to a monitor of another DPI, made current: its client area and its faces'
// places, sizes and fonts are made again in device pixels at that DPI, the pane's windows
// depth first.
void lay_out_again(display::HWND window, const Cell& face);

// The windows of a face's pane are stacked in the pane's order, the last one on top.
void order_children(const Cell& face);

// update-para face flags: a shown face's new paragraph settings replace its window's style
// bits (an `area` is made anew), and its `para` change bit is set so that the next update
// repaints it.
void update_para(const Cell& routine, const Cell* args, Cell& result);

// The routine update-view face: a block whose values are all objects (else
// script/invalid-type naming the first other type, before any face is updated), or one
// object, whose update is skipped for a screen.
void update_view(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
