// The profiler's counting done natively: while the trace callback is the library's own
// `system/tools/profiler`, each of its events (init, call, return, prolog, epilog) is
// handled here, to the same effect on `system/tools/profiling` and `fun-stk` as the
// function's body has, without running it; that body calls now/precise and walks the
// records in the language at every call, which made a profiled run hundreds of times
// slower than a plain one. The records stay the library's blocks, so that `profile`
// and any script read them as before, at any moment.
#pragma once
#include "runtime/core/cell.h"

namespace zel::profiler {

// Makes the root cells that keep the adopted profiler.
void init();

// Takes the library's profiler (`system/tools/profiler` once the library is loaded) as
// the function whose events are handled here; nothing when it is not the function the
// library defines (its anonymous-call counter is kept in its body and counts on here).
void adopt();

// Whether a trace callback is the adopted profiler.
bool handles(const Cell& callback);

// Handles one event, as the profiler's body would: `frame` is the event's frame pair.
void event(u32 flag, const Cell* ref, const Cell& frame);

}  // namespace zel::profiler
