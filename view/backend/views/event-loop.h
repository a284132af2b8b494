// The message loop behind do-events, the pre-filter every input message passes before it is
// handled, and the timers of face `rate`s. Loops nest: each waiting loop raises the level,
// and the exit counter carries the end of the last window outwards through them.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::loop {

// Handles messages: one (no_wait; whether there was one), or until the loop is asked to
// end, or nothing can come any more (whether any was handled).
bool do_events(bool no_wait);

// The input pre-filter: raises the events of an input message; 0 swallows it, above 0 lets
// it be translated and handed to its window.
int prefilter(const display::MSG& message);

// The next mouse move is not taken for a repeat of the last one.
void forget_mouse_position();

// Starts, changes or stops a face window's timer from its `rate` (none stops it); a rate of
// another type or value raises script/invalid-facet-type, the timer left as it was.
void set_rate(display::HWND window, const Cell& rate);
// The rate the window's timer runs at; none when it has none.
Cell rate_in_effect(display::HWND window);
// The period in milliseconds of a rate that is not none; raises as set_rate does.
display::UINT rate_period(const Cell& rate);

// The routines: do-event-loop no-wait? and exit-event-loop.
void do_event_loop(const Cell& routine, const Cell* args, Cell& result);
void exit_event_loop(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui::loop
