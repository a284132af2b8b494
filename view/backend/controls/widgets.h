// The faces that are the display layer's controls (`text`, `button`, `toggle`, `check`,
// `radio`, the frame of a `group-box`): their check state from `data`, the font they draw
// with, and what their parent window answers for them: the notifications of WM_COMMAND
// turned into events, a button's text drawn in its face's font (NM_CUSTOMDRAW), a text's
// colours (WM_CTLCOLORSTATIC).
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::widgets {

// The check state of a `check`, `radio` or `toggle` from its `data`: indeterminate for a
// tri-state `check` with none, unchecked for none, the logic value, else checked.
void set_check_state(display::HWND window, const Cell& face);
// Gives a control the face's font (the default GUI font without a font object).
void attach_font(display::HWND window, const Cell& face);
// The control's text is the face's `text` (an empty one without a string), set only when
// it differs: a text set anew puts the caret of a control being typed in back at its start.
void set_text(display::HWND window, const Cell& face);
// update-view's `data`: a button's check state; a `radio` set to anything but true raises
// `change` for it.
void apply_data(display::HWND window, const Cell& face);
// WM_COMMAND from a control: the events of its notification. False when the sender is no
// face's control.
bool notification(display::HWND parent, display::WPARAM, display::LPARAM);
// WM_NOTIFY: a face's button asks before drawing its text; a face with a font object has it
// drawn here in the font's colour (CDRF_SKIPDEFAULT). 0 lets the button draw it.
display::LRESULT custom_draw(display::LPARAM);
// WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX: the face's colours for its
// control's context; the brush to fill with, 0 for the control's own colours.
display::LRESULT control_colours(display::UINT message, display::WPARAM dc, display::LPARAM control);

}  // namespace zel::gui::widgets
