// The quick runs of loop bodies and conditions, for the loop natives: statements that need no
// call, no allocation and cannot fail, run back to back without the evaluator. Each run
// gives what the evaluator's run of the same block would give (eval_block), or stops at the
// first statement it cannot take and hands that block back, for the native to run the rest
// in the evaluator: they sit above it and decline to it. What they take at hand, and how,
// is the evaluator's own (at-hand.h).
#pragma once
#include "runtime/core/cell.h"
#include "runtime/eval/at-hand.h"

namespace zel::interp {

// Runs the block's leading statements that need no call, no allocation and cannot fail (a
// value at hand or a set-word storing one, each followed only by operators computed on the
// spot), with no frame: nothing they do can see one. True when they were the whole block,
// with the last one's value in `value`; false otherwise, with `rest` the block from the
// first statement left (the block itself when none ran), for eval_block to go on with.
// `held` is what the last run handed on (empty when anything ran since), and receives what
// this one hands on: empty unless it ran the whole block.
bool run_quickly(const Cell& block, Cell& rest, Cell& value, QuickHold& held);
// Runs a loop's body back to back, `times` runs at most (one at least), while each runs
// wholly quickly (run_quickly's statements); with `until`, no run follows one whose value
// is true. Each whole run counts down `times`, its value in `value`. True when the runs
// stopped after a whole one; false at a run that was not whole, with `rest` as
// run_quickly answers it. `held` is as for run_quickly.
bool run_quick_runs(const Cell& body, Cell& rest, Cell& value, QuickHold& held, i64& times, bool until);
// What a loop that sets its word before each run of its body gives it: the counts, or the
// cells of a block, at the positions after `at` (the one the word holds for the run in
// progress) up to `last`.
struct LoopFeed {
    Cell* slot;          // the word's slot, when setting it is a store into it; null otherwise
    const Cell* cells;   // the block's cells from its head; null for counts
    i64 at;
    i64 last;
};
// Runs the body of such a loop again after a whole quick run (which handed on `held`):
// while runs are wholly quick, the word's slot takes what the feed gives next (a plain
// value) and the body runs again. `feed.at` is left at the position of the last run made.
// True when that run was whole; false when not, with `rest` as run_quickly answers it.
bool run_quick_feeds(const Cell& body, Cell& rest, Cell& value, const QuickHold& held, LoopFeed& feed);
// Where run_quick_passes stopped: the condition turned false (`ended`), or the block that
// did not run wholly quickly.
enum class QuickPass { ended, condition, body };
// Runs passes of a while loop, its condition then, while the condition holds, its body, as
// long as both run wholly quickly (run_quickly's statements): nothing runs between such
// passes, so they follow one another here. At a block that does not, `rest` is that block
// from the first statement left, for the evaluator to go on with; the body is not tried
// without `body_too` (then `rest` is the body, and the condition runs from `decoded`
// when it holds, which a whole quick run of the condition decodes). `held` is as for
// run_quickly.
QuickPass run_quick_passes(const Cell& condition, const Cell& body, Cell& rest, QuickHold& held, bool body_too,
                           HeldCondition& decoded);
// Whether a while loop's condition holds (`truth`) from `decoded`, as run_quick_passes would
// answer it, for a loop whose body the evaluator runs: false, nothing done, when `decoded`
// does not hold now. Called at the start of a pass.
bool run_held_condition(const Cell& condition, const HeldCondition& decoded, bool& truth);

}  // namespace zel::interp
