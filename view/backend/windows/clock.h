// The backend's millisecond clock: the display's tick count (virtual on the headless
// display), read against a stamp. Ticks are 32-bit and wrap, so a span is their difference
// taken modulo 2^32; a span above 2147483647 ms, or a stamp that lies ahead of the clock,
// counts as 2147483647 and the stamp becomes the present.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::clock {

using Stamp = display::DWORD;

Stamp now();
// Milliseconds from the stamp to now, as above.
i32 elapsed_ms(Stamp& since);

// The stamp start-backend takes.
Stamp& startup();

}  // namespace zel::gui::clock
