// Two of the library's trace handlers done natively, while each is the trace callback:
// they run once per interpreter event, and running their bodies made a profiled or
// debugged run hundreds or thousands of times slower than a plain one.
// - `system/tools/profiler`: every event it receives is handled here, to the same effect on
//   `system/tools/profiling` and `fun-stk` as its body has.
// - `system/tools/debugger`: while it is not active, the events that only keep its picture
//   of the expressions (`expr-stk`, `fun-stk`) up to date are handled here; the others (the
//   start and end of the run, an error, a fetched ref!, any event while it is active) run
//   its body.
// Their state stays in the library's blocks and fields, so that the bodies, `profile`,
// `debug` and any script read and change it as before, at any moment.
#pragma once
#include "runtime/core/cell.h"

namespace zel::trace_tools {

enum class Handler : u8 { other, profiler, debugger };

// Makes the root cells that keep the adopted handlers.
void init();

// Takes the library's handlers (`system/tools/profiler` and `debugger` once the library is
// loaded); a function that is not the one the library defines is not taken (the
// profiler's anonymous-call counter is kept in its body and counts on here).
void adopt();

// Which adopted handler a trace callback is.
Handler handler_of(const Cell& callback);

// Handles one event as the profiler's body would, which reads the event's reference and
// frame pair; false when the body must run instead.
bool profiler_event(u32 flag, const Cell& ref, const Cell& frame);
// The same for the debugger, which reads only the event's value.
bool debugger_event(u32 flag, const Cell& value);

// An operator the evaluator computed on the spot while the profiler counts calls
// (trace::counts_calls), named by its word: counted as the profiler counts the call and the
// return it stands for, with no time (the computation takes a few instructions, less than
// a reading of the clock). False, with nothing changed, when the profiler's blocks do not
// have the shapes it gives them, or when counting would allocate (the operator's first
// call): the operator is then called, for its events. Allocates nothing.
bool count_call(const Cell& word);
// The same for the operators of one statement computed on the spot, the words at `ops`,
// every other cell up to `end`: all counted, or none (false) when one cannot be. With
// `counts`, the places of the counts are kept there, one per operator: the next calls of
// the same operators are counted there as long as nothing allocates and no script runs.
bool count_calls(const Cell* ops, const Cell* end, Cell** counts = nullptr);

}  // namespace zel::trace_tools
