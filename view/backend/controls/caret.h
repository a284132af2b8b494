// The caret a `base` face stands for: a face whose `options` hold the key `caret` (followed
// by the face whose window shows it) keeps the layer's one logical caret, of the face's size
// and at its offset, while the face is visible and enabled; it goes when the face is hidden,
// disabled or its window destroyed. The face's window is the caret's picture: it shows only
// while the caret is on.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::caret {

// Whether a face's window is to show: while the face is visible, and for a face that stands
// for a caret while it is enabled too.
bool window_shows(display::HWND window, const Cell& face);

// Brings the caret in line with a face's `offset`, `size`, `visible?` and `enabled?`: made
// (in the window its option names, else the face's own) or moved while both are on,
// destroyed otherwise, the face's window shown or hidden with it. Nothing for a face that
// stands for no caret.
void follow(display::HWND window, const Cell& face);

// A window is destroyed: the caret that it stands for or shows goes with it.
void window_gone(display::HWND window);

}  // namespace zel::gui::caret
