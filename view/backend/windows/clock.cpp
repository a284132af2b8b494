/*
 * Measures milliseconds from a stamp the caller holds, and keeps the start-up stamp.
 */
#include "view/backend/windows/clock.h"

#include "platform/display/message-loop.h"

namespace zel::gui::clock {
namespace {

constexpr i32 longest = 2147483647;
Stamp startup_stamp = 0;

}  // namespace

Stamp now() { return display::GetTickCount(); }

i32 elapsed_ms(Stamp& since) {
    const Stamp present = now();
    // Unsigned subtraction carries over a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const Stamp span = present - since;
    if (span > static_cast<Stamp>(longest)) {
        since = present;
        return longest;
    }
    return static_cast<i32>(span);
}

Stamp& startup() { return startup_stamp; }

}  // namespace zel::gui::clock
