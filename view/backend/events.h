// Window messages become calls of the language's event handler (system/view/awake): one
// record describes the dispatch that runs, and the fields of its event! are read from it.
// Keys keep their state between a press and its character; surrogate pairs are joined;
// event! values made by the language become input messages (send-event-os).
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"
#include "runtime/datatypes/event.h"

namespace zel::gui::events {

using event::Code;

// Calls the event handler for an event of the message: fills the record, runs the handler
// in a try/all frame with tracing off, drops what it raises, and asks the innermost loop to
// end when the handler closed the loop's last window. 0 when the handler answered `stop`,
// else 1. `data` is the flags (mouse events, `over`) or the item for other events; key
// events compute theirs from the message.
int dispatch(const display::MSG& message, u32 data, Code code);

// The WM_NOTIFY message a control's notification record (lparam) stands for when its
// window's face hears of it, at the current message's time and point.
display::MSG notification_message(display::HWND window, display::LPARAM lparam);

// The flag bits of the keyboard's modifiers, with the mouse buttons when asked.
u32 modifier_flags(bool buttons);
// The flag bits of a mouse message's MK_ bits.
u32 mouse_key_flags(display::WPARAM mk);

// The side-specific virtual key of the key pressed whose character has not come, -1 when
// none; a character clears it.
int pending_key();
void clear_pending_key();

// Whether an input method is composing (its keys carry no key words).
extern bool composing;
// While an injected key message is handled, the flags that stand for the keyboard's
// modifiers; -1 otherwise.
extern i64 modifier_override;

// Calls a function of the engine (`name` the word it is called by) in a try/all frame with
// tracing off: what it raises or throws ends here, except a quit, which ends the program.
// Its value, else none.
Cell call_engine(const Cell& name, const Cell& function, const Cell* args, u32 count);

// Installs the event! field reader and the event sender in the runtime's hooks.
void install_hooks();

}  // namespace zel::gui::events
