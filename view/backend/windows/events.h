// Window messages become calls of the language's event handler (system/view/awake): one
// record describes the dispatch that runs, and the fields of its event! are read from it
// (event-values.h). Keys keep their state between a press and its character; surrogate
// pairs are joined. A dispatch knows how deep the waiting loops are nested, so that it can
// end the one its handler closed.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"
#include "runtime/datatypes/event.h"

namespace zel::gui::events {

using event::Code;

// A `menu` event's item without a word.
inline constexpr u32 no_item_word = 0xFFFFFFFF;

// The dispatch that runs: its event type, the message it came from and its data word (the
// character, key or item in bits 0-15, the flags above).
struct Record {
    Code code = Code::none;
    display::MSG message;
    u32 data = 0;
    // A `menu` event's item word (its symbol), whole: the data word keeps 16 bits of it.
    u32 item = no_item_word;
};
// The record of the dispatch that runs (an empty one outside any).
const Record& current();

// Whether an event code is one of the mouse's (its buttons, the wheel, `over`).
inline bool mouse_code(Code code) { return code >= Code::down && code <= Code::over; }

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
// A high surrogate waiting for its low half; after a `key` that joined a pair, the whole
// code point (0x10000 and above).
u32 saved_surrogate();

// Whether an input method is composing (its keys carry no key words).
extern bool composing;
// While an injected key message is handled, the flags that stand for the keyboard's
// modifiers; -1 otherwise.
extern i64 modifier_override;

// Calls a function of the engine (`name` the word it is called by) in a try/all frame with
// tracing off: what it raises or throws ends here, except a quit, which ends the program.
// Its value, else none.
Cell call_engine(const Cell& name, const Cell& function, const Cell* args, u32 count);

// The level of waiting loops running (the message loop raises it while it waits); lowered
// when the view owning a loop goes.
extern int loop_level;
// Raised when the view owning a loop goes: each waiting loop that ends lowers it and, while
// it stays above 0, ends the loop around it too.
extern int loop_exit_counter;

// Raises a left press's events; 0 when they stopped it or a window that appeared took its
// release. A press raised from an actor's own loop has its own record.
int raise_press(const display::MSG& message, u32 flags);
// A window or dialog that appears now takes the release of the mouse's left button: the
// `base` face holding the mouse counts one press less and lets it go, and a left press whose
// events are being raised goes no further than them (its window does not start holding the
// mouse for a release that will not come to it).
void release_held_press();

}  // namespace zel::gui::events
