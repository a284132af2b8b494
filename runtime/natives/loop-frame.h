// The frame a loop native opens so that break and continue find it. A body run inside it
// ends normally, by continue (the next iteration follows) or by break (the loop ends with
// break's value); every other exit goes on unwinding, and its catch site pops the frame.
// Each run, or series of quick runs, first takes the console's interrupt when one waits.
// An exit going on as a status ends the run with `left`: the native returns at once.
#pragma once
#include "runtime/core/cell-views.h"
#include "runtime/core/hot-inline.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/series.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/quick-paths.h"
#include "runtime/eval/stack.h"
#include "runtime/memory/buffer.h"

namespace zel::natives {

class LoopFrame {
public:
    // Opens the frame above the calling native's arguments: read them before.
    LoopFrame();
    LoopFrame(const LoopFrame&) = delete;
    LoopFrame& operator=(const LoopFrame&) = delete;

    // `ended`: a while loop's condition turned false.
    enum class Step { done, continued, broke, left, ended };
    // Evaluates the block; `value` receives its last value (unset! after continue, break's
    // value after break). Inline: a loop runs its body once per iteration, and a run that
    // ends normally only takes the value. For a loop that sets words or reads a series
    // between its runs.
    Step run(const Cell& block, Cell& value) {
        frame::take_interrupt();
        Cell rest = block;
        if (body_misses_ < quick_tries) {
            interp::QuickHold fresh;
            if (interp::run_quickly(block, rest, value, fresh)) return Step::done;
            missed(body_misses_, block, rest);
        }
        return go_on<true>(rest, value);
    }
    // Evaluates the block as run does, `times` times at most (one at least), for a loop that
    // runs nothing between its runs: runs that need no call follow one another in the
    // interpreter, the others end here. Each run counts down `times`. With `until`, no run
    // follows one whose value is true. A loop whose result is never its body's last value
    // runs it with `last` false, which saves taking the value of a run ending normally.
    template <bool until = false, bool last = true>
    Step runs(const Cell& block, Cell& value, i64& times) {
        frame::take_interrupt();
        Cell rest = block;
        if (body_misses_ < quick_tries) {
            if (interp::run_quick_runs(block, rest, value, held_, times, until)) return Step::done;
            missed(body_misses_, block, rest);
        }
        --times;
        return go_on<last>(rest, value);
    }
    // Evaluates the block as run does, for a loop that sets `word` before each run (set
    // already for this one) to the next count, from `count` up to `last`: runs that need no
    // call follow one another in the interpreter, the word set by a store into its slot.
    // `count` is left at the count of the last run.
    Step counted(const Cell& block, Cell& value, const Cell& word, i64& count, i64 last) {
        return fed(block, value, count, [&] { return interp::LoopFeed{frame::direct_slot(word), nullptr, count, last}; });
    }
    // The same for a loop whose word takes the cells of `series` in turn, from `index` to
    // its tail.
    Step walked(const Cell& block, Cell& value, const Cell& word, const Cell& series, i64& index) {
        return fed(block, value, index, [&] {
            const i64 last = static_cast<i64>(series::buffer_length(series)) - 1;
            return interp::LoopFeed{frame::direct_slot(word), block::cell_at(series, 0), index, last};
        });
    }
    // Runs passes of a while loop, its condition then its body while the condition holds,
    // and answers after one whose blocks did not both run quickly: `ended` when the
    // condition turned false, else as run answers the body's run. Its runs are back to back.
    // `decoded` is what the loop keeps of its condition from one call to the next.
    ZEL_HOT_INLINE Step passes(const Cell& condition, const Cell& body, Cell& value, interp::HeldCondition& decoded) {
        frame::take_interrupt();
        Cell rest = condition;
        if (condition_misses_ < quick_tries) {
            const bool body_too = body_misses_ < quick_tries;
            if (!body_too) {
                // A body that the evaluator runs leaves the condition to run from what was
                // decoded of it, pass after pass while that holds. Nothing is held across
                // the body's runs.
                held_ = {};
                bool truth;
                while (interp::run_held_condition(condition, decoded, truth)) {
                    if (!truth) return Step::ended;
                    frame::take_interrupt();
                    const Step step = go_on<false>(body, value);
                    if (step == Step::broke || step == Step::left) return step;
                }
            }
            const interp::QuickPass stop =
                interp::run_quick_passes(condition, body, rest, held_, body_too, decoded);
            if (stop == interp::QuickPass::ended) return Step::ended;
            if (stop == interp::QuickPass::body) {
                if (body_too) missed(body_misses_, body, rest);
                return go_on<false>(rest, value);
            }
            missed(condition_misses_, condition, rest);
        }
        // What the body's last quick run held stays while the condition's run in the
        // evaluator moves no buffer: it leaves the stacks at the loop's mark.
        const u32 moves = memory::moves;
        const Cell holds = condition_from(rest);
        if (memory::moves != moves) held_ = {};
        if (exits::exiting) return Step::left;
        if (!logic::condition_true(holds)) return Step::ended;
        i64 once = 1;
        return runs<false, false>(body, value, once);
    }
    // Closes the frame and stores the loop's result in the native's result slot.
    void close(const Cell& result);

private:
    // A block whose first statement did not run quickly this many times in this loop's run
    // is not tried again in it (the first run of an operator builds what computing it on
    // the spot needs, so one miss decides nothing).
    static constexpr u8 quick_tries = 2;
    static void missed(u8& misses, const Cell& block, const Cell& rest) {
        if (as_series(rest).index == as_series(block).index) ++misses;
    }
    // The runs of counted and walked, their feed made only after a whole first run.
    template <class Feed>
    Step fed(const Cell& block, Cell& value, i64& at, Feed&& feed_of) {
        frame::take_interrupt();
        Cell rest = block;
        if (body_misses_ < quick_tries) {
            interp::QuickHold held;
            if (interp::run_quickly(block, rest, value, held)) {
                interp::LoopFeed feed = feed_of();
                const bool whole = interp::run_quick_feeds(block, rest, value, held, feed);
                at = feed.at;
                if (whole) return Step::done;
            }
            missed(body_misses_, block, rest);
        }
        return go_on<true>(rest, value);
    }
    // The body's run from `rest` in the evaluator.
    template <bool last>
    Step go_on(const Cell& rest, Cell& value) {
        try {
            interp::eval_loop_body(rest);
        } catch (const ExitThrow& t) {
            return thrown(t, value);
        }
        if (exits::exiting) [[unlikely]]
            return in_flight(value);
        if constexpr (last) value = *stack::top_cell();
        stack::top = mark_.top;
        return Step::done;
    }
    // Evaluates a condition block from `rest`, where break and continue are errors.
    Cell condition_from(const Cell& rest);
    // How a run ended by an exit thrown (rethrown unless aimed here) or in flight as a
    // status (taken when aimed here, else `left`).
    Step thrown(const ExitThrow& t, Cell& value);
    Step in_flight(Cell& value);
    Step stopped(const ExitThrow& t, Cell& value);

    u32 index_;
    exits::Mark mark_;
    interp::QuickHold held_;
    u8 condition_misses_ = 0;
    u8 body_misses_ = 0;
};

}  // namespace zel::natives
