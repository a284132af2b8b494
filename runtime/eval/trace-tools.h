// Two of the library's trace handlers done natively, while each is the trace callback:
// they run once per interpreter event, and running their bodies made a profiled or
// debugged run hundreds or thousands of times slower than a plain one.
// - `system/tools/profiler`: every event it receives is handled here, to the same effect on
//   `system/tools/profiling` and `fun-stk` as its body has.
// - `system/tools/debugger`: while it is not active, the events that only keep its picture
//   of the expressions (`expr-stk`, `fun-stk`) up to date are handled here; the others (the
//   start and end of the run, an error, a fetched ref!, any event while it is active) run
//   its body. Meanwhile a loop's body that runs wholly quickly runs without events, and
//   leaves the picture as they would have (PictureRuns).
// Their state stays in the library's blocks and fields, so that the bodies, `profile`,
// `debug` and any script read and change it as before, at any moment.
#pragma once
#include "runtime/core/cell.h"

namespace zel::trace_tools {

// Makes the root cells that keep the adopted handlers, and registers the handlers with the
// tracer (trace::add_handler).
void init();

// Takes the library's handlers (`system/tools/profiler` and `debugger` once the library is
// loaded); a function that is not the one the library defines is not taken (the
// profiler's anonymous-call counter is kept in its body and counts on here).
void adopt();

// The whole runs of a loop's body, or of a while loop's condition, that the evaluator ran
// quickly (statements that need no call, no allocation and cannot fail, holding no ref!
// value) while the debugger is the callback and not active: their events would have left
// its picture as it was but for the block's value, stored at the block's exit (into the
// last frame, or a paren of its own appended), which each run's value is here instead.
// Between two runs nothing allocates and no script runs, so the values go straight into
// the room behind the frame's tail, and are taken into it when the runs end.
class PictureRuns {
public:
    // Whether another run may follow: its value taken, or found no room (`pending`).
    bool take(const Cell& value) {
        if (discard_) return true;
        if (at_ == end_) {
            pending_ = true;
            return false;
        }
        *at_++ = value;
        return true;
    }

private:
    friend bool start_runs(PictureRuns&, const Cell&, const Cell*);
    friend bool end_runs(PictureRuns&, const Cell&);
    Node frame_ = 0;       // the frame the values go to; 0 when it is still to be made
    Cell* at_ = nullptr;   // where the next value goes, in the room behind its tail
    Cell* end_ = nullptr;  // the end of the room
    bool discard_ = false; // a picture left empty by each run
    bool pending_ = false; // the last run's value found no room
};
// Whether the runs of `body` (and of a while loop's `condition`) may leave the picture so:
// the debugger's fields have the shapes it gives them, it is not active and the blocks
// hold no ref! value, whose fetch would switch it. `runs` is made ready.
bool start_runs(PictureRuns& runs, const Cell& body, const Cell* condition = nullptr);
// Takes the values written into the picture, and the value of the last run when it was
// pending (`last`); true when that allocated (slots and places held across runs are stale).
// `runs` is then spent: start_runs makes it ready again.
bool end_runs(PictureRuns& runs, const Cell& last);

// The operators of one statement the evaluator computed on the spot while the profiler
// counts calls (trace::counts_calls), the words at `ops`, every other cell up to `end`: each
// counted as the profiler counts the call and the return it stands for, with no time (the
// computation takes a few instructions, less than a reading of the clock). All counted, or
// none (false) when one cannot be: when the profiler's blocks do not have the shapes it
// gives them, or when counting would allocate (an operator's first call); the operators
// are then called, for their events. Allocates nothing. With
// `counts`, the places of the counts are kept there, one per operator: the next calls of
// the same operators are counted there as long as nothing allocates and no script runs.
bool count_calls(const Cell* ops, const Cell* end, Cell** counts = nullptr);

}  // namespace zel::trace_tools
