// The face options that the backend reads itself, from a face's `options` block of
// key/value pairs whose keys are set-words: `accelerated` asks for a layered window,
// `cursor` for the cursor shown over the face, `hint` and `tabs` for edit controls.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// WS_EX_LAYERED when the options are a block whose `accelerated` key holds true (the
// logic value, or one of the words true, yes and on, as an unevaluated block holds it);
// else 0.
display::DWORD accelerated_style(const Cell& options);

// Sets the cursor of a window's face from its options: the icon made for it before is
// destroyed and the cursor reset to the class's; then each `cursor` key sets it: a word
// names a system cursor (I-beam, hand, cross, resize-ns, resize-ew or resize-we; any other
// word the arrow), an image! becomes a cursor whose hot spot is its centre, kept in the
// window's record until the window or the next such change destroys it. A block of odd
// length sets nothing.
void apply_cursor(display::HWND window, const Cell& options);

// The `hint` option of a field: a string is its edit control's cue banner.
void apply_hint(display::HWND window, const Cell& options);
// The `tabs` option of an area: its edit control's tab stops every 16 dialog units, or every
// 4 times the option's integer (a positive one).
void apply_tabs(display::HWND window, const Cell& options);

}  // namespace zel::gui
