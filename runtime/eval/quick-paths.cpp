// The quick runs of loop bodies and conditions (quick-paths.h): after a first whole run,
// the runs that follow are decoded once into a plan.
#include <optional>

#include "platform/posix/interrupt.h"

#include "runtime/datatypes/integer.h"
#include "runtime/eval/quick-paths.h"
#include "runtime/eval/trace-tools.h"
#include "runtime/eval/trace.h"

namespace zel::interp {

using namespace quick;

namespace {

// Whether a quick run may start: no tracing, the caches on, and the stacks' headroom. Runs
// that follow one another with nothing run between them leave all of these as they were.
inline bool quick_room() { return !trace::state.installed && caches_on && quick_headroom(); }

// One block's quick statements, as run_quickly answers them; with `counted`, their
// operators counted as their calls.
template <bool counted = false>
ZEL_HOT_INLINE bool quick_block(const Cell& block, Cell& rest, Cell& value, HeldSlots& slots) {
    const Node n = as_series(block).node;
    const u32 start = as_series(block).index;
    Buffer* const b = buffer(n);
    const u32 tail = b->cell_count();
    u32 index = start;
    quick_statements<counted>(items_of(b), tail, index, value, slots);
    if (index >= tail && index > start) return true;
    rest = block;
    as_series(rest).index = index;
    return false;
}

// A loop block's statements that need no call, decoded once for the runs that follow one
// another in one call of run_quick_passes or run_quick_runs, after a first run of them all.
// Between such runs only those statements run: they allocate nothing, run no code and
// store only plain values into slots stored directly. So the block's cells and where its
// words' slots are stay as decoded, a slot holding a plain value holds one still, and an
// operator word's slot, which none of them stored into at the first run, holds the same
// operator. The slots' values are read at every run.
class QuickPlan {
public:
    // Decodes the block, whose statements have all just run quickly; false when it holds
    // more than a plan does.
    bool decode(const Cell& block, HeldSlots& slots) {
        Buffer* const b = buffer(as_series(block).node);
        const Cell* const items = items_of(b);
        const u32 tail = b->cell_count();
        count_ = 0;
        for (u32 index = as_series(block).index; index < tail;) {
            const bool setting = items[index].is(Type::set_word);
            const u32 first = setting ? index + 1 : index;
            const Cell* const value = first < tail ? quick_value(items[first], slots) : nullptr;
            if (!value || count_ == max_steps) return false;
            bounds_[count_] = {};
            steps_[count_++] = {value, nullptr, nullptr, index, false, false};
            u32 at = first + 1;
            for (const Cell* op; at < tail && (op = op_value(items[at], slots)); at += 2) {
                const Cell* const right = at + 1 < tail ? quick_value(items[at + 1], slots) : nullptr;
                const OperatorSpec* const spec = right ? operator_spec(*op) : nullptr;
                if (!spec || count_ == max_steps) return false;
                bounds_[count_] = {};
                steps_[count_++] = {right, spec->how, nullptr, index, spec->integers, spec->floats};
            }
            if (setting && !(steps_[count_ - 1].target = slots.direct(items[index]))) return false;
            bounds_[count_ - 1] = {first + 1, at, false};
            index = at;
        }
        return count_ > 0;
    }
    // Runs the block's statements: true when they all ran, the last one's value in
    // `value`. False at one whose operands have no fast path, none of it done, with `rest`
    // the block from that statement.
    // With `counted`, each statement's operators are counted as their calls once it is
    // computed, before its value is stored; one whose operators cannot be is left undone.
    template <bool counted = false>
    ZEL_HOT_INLINE bool run(const Cell& block, Cell& value, Cell& rest) {
        Cell result;
        [[maybe_unused]] const Cell* const items = counted ? items_of(buffer(as_series(block).node)) : nullptr;
        for (const Step* step = steps_; step != steps_ + count_; ++step) {
            if (!step->how) {
                result = *step->operand;
            } else {
                const Cell& right = *step->operand;
                const bool integer = right.is(Type::integer);
                if (!(integer ? step->integers : step->floats && right.is(Type::float_)) ||
                    !compute_inline(*step->how, right, result)) {
                    rest = block;
                    as_series(rest).index = step->index;
                    return false;
                }
            }
            if constexpr (counted) {
                if (!count_statement(step - steps_, items)) {
                    rest = block;
                    as_series(rest).index = step->index;
                    return false;
                }
            }
            if (step->target) *step->target = result;
        }
        value = result;
        return true;
    }

private:
    // A statement's first value (no `how`), or one of its operators with its right operand;
    // the statement's last step stores into a set-word's slot.
    struct Step {
        const Cell* operand;
        const Inline* how;
        Cell* target;
        u32 index;  // the statement's position in the block
        bool integers;
        bool floats;
    };
    // Of each step, in a statement's last: where its operators start and where it ends (0
    // in the others), and whether the places of their counts are known; read only where
    // they are counted.
    struct Bounds {
        u32 operators;
        u32 end;
        bool known;
    };
    // Counts the operators of the statement whose last step is `last`, if it is one: the
    // first time through count_calls, which finds their records, then at the places of their
    // counts, which stay where they are: between the runs of one plan nothing allocates
    // and no script runs.
    bool count_statement(std::ptrdiff_t last, const Cell* items) {
        Bounds& bounds = bounds_[last];
        if (!bounds.end || bounds.operators >= bounds.end || !trace::active) return true;
        Cell** const counts = counts_ + last + 1 - (bounds.end - bounds.operators + 1) / 2;
        if (!bounds.known) {
            bounds.known = trace_tools::count_calls(items + bounds.operators, items + bounds.end, counts);
            return bounds.known;
        }
        for (Cell** count = counts; count != counts_ + last + 1; ++count)
            if (*count) **count = integer::cell(integer::get(**count) + 1);
        return true;
    }
    static constexpr u32 max_steps = 32;
    u32 count_ = 0;
    Step steps_[max_steps];
    Bounds bounds_[max_steps];
    Cell* counts_[max_steps];
};

// Decodes into `held` the condition `block`, whose statements have just all run quickly:
// left empty, and marked shapeless, when it is more than HeldCondition holds.
[[gnu::noinline]] void decode_condition(const Cell& block, HeldCondition& held) {
    Buffer* const b = buffer(as_series(block).node);
    const u32 start = as_series(block).index;
    const u32 count = b->cell_count() - start;
    held.shapeless = !decode_expression(held, items_of(b) + start, count);
    held.tail = start + count;
}

// The condition `block`'s cells while `held` may hold for them: no buffer moved since it
// was decoded (which an empty one never was), the block as long as it was. Null otherwise.
ZEL_HOT_INLINE const Cell* held_items(const Cell& block, const HeldCondition& held) {
    if (held.moves != memory::moves) return nullptr;
    Buffer* const b = buffer(as_series(block).node);
    return b->cell_count() == held.tail ? items_of(b) + as_series(block).index : nullptr;
}

// held_operation's tests for a comparison (held.truths), answering the truth of its
// logic! value: two integer! operands are the only ones whose comparison it computes, and
// an integer! is a plain value the comparison's right parameter takes.
ZEL_HOT_INLINE bool held_comparison(const Cell* items, const HeldCondition& held, bool& truth) {
    const HeldCondition::Operator& op = held.operators[0];
    return same_three_cells(items, held.code) && same_cell(*op.slot, op.value) &&
           action::compare_core(held.truths, *held.operands[0], *held.operands[1], truth);
}

// The passes of run_quick_passes after a first whole one, decoded: none when a block does
// not decode. Out of line, so that the plans take native stack only while they run.
[[gnu::noinline]] std::optional<QuickPass> decoded_passes(const Cell& condition, const Cell& body, Cell& rest,
                                                          HeldSlots& slots) {
    QuickPlan test;
    QuickPlan run;
    if (!test.decode(condition, slots) || !run.decode(body, slots)) return std::nullopt;
    for (;;) {
        Cell holds;
        Cell value;
        if (platform::halt_requested) [[unlikely]] {
            rest = condition;
            return QuickPass::condition;
        }
        if (!test.run(condition, holds, rest)) [[unlikely]]
            return QuickPass::condition;
        if (!truthy(holds)) [[unlikely]]
            return QuickPass::ended;
        if (!run.run(body, value, rest)) [[unlikely]]
            return QuickPass::body;
    }
}

// After a whole run of run_quick_runs, counted down in `times`: whether another follows.
// With `pictured`, the run's value goes to the idle debugger's picture first, and none
// follows one whose value found no room there. None follows while the console's interrupt
// waits: the loop takes it before its next run.
template <bool pictured>
ZEL_HOT_INLINE bool another_run(const Cell& value, i64& times, bool until, trace_tools::PictureRuns* pictures) {
    if constexpr (pictured) {
        if (!pictures->take(value)) {
            --times;
            return false;
        }
    }
    return --times > 0 && !(until && truthy(value)) && !platform::halt_requested;
}

// The runs of run_quick_runs after a first whole one, decoded, as it answers them: none
// when the body does not decode.
template <bool counted, bool pictured>
[[gnu::noinline]] std::optional<bool> decoded_runs(const Cell& body, Cell& rest, Cell& value, HeldSlots& slots,
                                                   i64& times, bool until, trace_tools::PictureRuns* pictures) {
    QuickPlan plan;
    if (!plan.decode(body, slots)) return std::nullopt;
    do {
        if (!plan.run<counted>(body, value, rest)) return false;
    } while (another_run<pictured>(value, times, until, pictures));
    return true;
}

// Sets a loop's word to what the feed gives next (its cells, or counts without
// `cells`) and moves it on: false when it gives nothing more, or a value the runs may not
// take as plain (a function, an unset cell), or while the console's interrupt waits (the
// loop takes it before its next run). The feed has a slot.
template <bool cells>
ZEL_HOT_INLINE bool feed_next(LoopFeed& feed) {
    if (feed.at >= feed.last || platform::halt_requested) return false;
    if constexpr (cells) {
        const Cell& next = feed.cells[feed.at + 1];
        if (!plain_value(next.type())) return false;
        *feed.slot = next;
    } else {
        *feed.slot = integer::cell(static_cast<i32>(feed.at + 1));
    }
    ++feed.at;
    return true;
}

// After a whole run, with `pictured`: whether the idle debugger's picture took its value
// (no run follows one whose value found no room there).
template <bool pictured>
ZEL_HOT_INLINE bool taken(const Cell& value, trace_tools::PictureRuns* pictures) {
    if constexpr (pictured) return pictures->take(value);
    return true;
}

// The runs of run_quick_feeds after a first whole one (the word set for the second),
// decoded, as it answers them: none when the body does not decode. With `pictured`, each
// whole run's value given to `pictures`.
template <bool cells, bool pictured = false>
[[gnu::noinline]] std::optional<bool> decoded_feeds(const Cell& body, Cell& rest, Cell& value, HeldSlots& slots,
                                                    LoopFeed& feed, trace_tools::PictureRuns* pictures = nullptr) {
    QuickPlan plan;
    if (!plan.decode(body, slots)) return std::nullopt;
    do {
        if (!plan.run(body, value, rest)) return false;
    } while (taken<pictured>(value, pictures) && feed_next<cells>(feed));
    return true;
}

// The runs of run_quick_feeds after a first whole one, as it answers them.
template <bool cells, bool pictured = false>
bool next_feeds(const Cell& body, Cell& rest, Cell& value, HeldSlots& slots, LoopFeed& feed,
                trace_tools::PictureRuns* pictures = nullptr) {
    if (!feed_next<cells>(feed)) return true;
    if (const std::optional<bool> decoded =
            decoded_feeds<cells, pictured>(body, rest, value, slots, feed, pictures))
        return *decoded;
    bool whole;
    do {
        whole = quick_block(body, rest, value, slots);
    } while (whole && taken<pictured>(value, pictures) && feed_next<cells>(feed));
    return whole;
}

// run_quickly and run_quick_feeds while the idle debugger is the trace callback (see
// traced_runs): each whole run's value put in its picture.
[[gnu::noinline]] bool traced_quickly(const Cell& block, Cell& rest, Cell& value, QuickHold& held) {
    held = {};
    trace_tools::PictureRuns pictures;
    if (!trace::pictures || !trace::active || !caches_on || !quick_headroom() ||
        !trace_tools::start_runs(pictures, block)) {
        rest = block;
        return false;
    }
    HeldSlots slots(held);
    const bool whole = quick_block(block, rest, value, slots);
    if (whole) pictures.take(value);
    const bool moved = trace_tools::end_runs(pictures, value);
    held = whole && !moved ? slots.held() : QuickHold{};
    return whole;
}

[[gnu::noinline]] bool traced_feeds(const Cell& body, Cell& rest, Cell& value, const QuickHold& held,
                                    LoopFeed& feed) {
    trace_tools::PictureRuns pictures;
    // The run made last was whole; the next ones, if the picture takes no more, are left to
    // the loop's next run.
    if (!held.context || !trace_tools::start_runs(pictures, body)) return true;
    HeldSlots slots(held);
    const bool whole = feed.cells ? next_feeds<true, true>(body, rest, value, slots, feed, &pictures)
                                  : next_feeds<false, true>(body, rest, value, slots, feed, &pictures);
    trace_tools::end_runs(pictures, value);
    return whole;
}

// The truth of held_value's value: the other shapes' way, out of line so that the usual
// one's needs no registers saved.
[[gnu::noinline]] bool held_truth(const Cell* items, const HeldCondition& held, bool& truth) {
    Cell value;
    if (!held_value(items, held, value)) return false;
    truth = truthy(value);
    return true;
}

}  // namespace

bool run_held_condition(const Cell& condition, const HeldCondition& decoded, bool& truth) {
    // Of quick_room, only the tracer's test: the caches were on when it was decoded, and
    // the headroom found then holds (see HeldCondition).
    const Cell* const items = held_items(condition, decoded);
    if (!items || trace::state.installed) return false;
    return decoded.truths ? held_comparison(items, decoded, truth) : held_truth(items, decoded, truth);
}

bool run_quickly(const Cell& block, Cell& rest, Cell& value, QuickHold& held) {
    if (!held.context && !quick_room()) {
        if (trace::state.installed) [[unlikely]]
            return traced_quickly(block, rest, value, held);
        rest = block;
        return false;
    }
    HeldSlots slots(held);
    const bool whole = quick_block(block, rest, value, slots);
    held = whole ? slots.held() : QuickHold{};
    return whole;
}

namespace {

// run_quick_runs once a run may start; with `counted`, the operators counted as their calls,
// with `pictured`, each whole run's value given to `pictures`.
template <bool counted, bool pictured = false>
bool quick_runs(const Cell& body, Cell& rest, Cell& value, QuickHold& held, i64& times, bool until,
                trace_tools::PictureRuns* pictures = nullptr) {
    HeldSlots slots(held);
    bool whole = quick_block<counted>(body, rest, value, slots);
    if (whole && another_run<pictured>(value, times, until, pictures)) {
        // After a first whole run, the next ones run decoded when the body decodes.
        if (const std::optional<bool> decoded =
                decoded_runs<counted, pictured>(body, rest, value, slots, times, until, pictures)) {
            whole = *decoded;
        } else {
            do {
                whole = quick_block<counted>(body, rest, value, slots);
            } while (whole && another_run<pictured>(value, times, until, pictures));
        }
    }
    held = whole ? slots.held() : QuickHold{};
    return whole;
}

// The runs while a trace callback is installed: while the profiler counts calls, the
// operators computed counted as their calls (they are the only calls the runs skip);
// while the idle debugger is the callback, each whole run's value put in its picture as
// the run's events would have put it there. A statement the runs do not take goes to the
// evaluator, whose events from the block's entry on leave the picture as the statements
// before it would have: each statement's first fetch removes the loose value the one
// before left.
[[gnu::noinline]] bool traced_runs(const Cell& body, Cell& rest, Cell& value, QuickHold& held, i64& times,
                                   bool until) {
    trace_tools::PictureRuns pictures;
    if (!caches_on || !quick_headroom() ||
        !(trace::counts_calls || (trace::pictures && trace::active && trace_tools::start_runs(pictures, body)))) {
        held = {};
        rest = body;
        return false;
    }
    if (trace::counts_calls) return quick_runs<true>(body, rest, value, held, times, until);
    const bool whole = quick_runs<false, true>(body, rest, value, held, times, until, &pictures);
    if (trace_tools::end_runs(pictures, value)) held = {};
    return whole;
}

// The passes of run_quick_passes while the idle debugger is the trace callback: each whole
// run's value, the condition's and the body's, put in its picture as traced_runs puts
// them. Room a value does not find there is made between two runs, where nothing is held.
[[gnu::noinline]] QuickPass traced_passes(const Cell& condition, const Cell& body, Cell& rest, QuickHold& held,
                                          bool body_too) {
    held = {};
    trace_tools::PictureRuns pictures;
    if (!trace::pictures || !trace::active || !caches_on || !quick_headroom() ||
        !trace_tools::start_runs(pictures, body, &condition)) {
        rest = condition;
        return QuickPass::condition;
    }
    HeldSlots slots(held);
    // Whether runs go on after a whole one whose value the picture took.
    const auto taken = [&](const Cell& value) {
        if (pictures.take(value)) return true;
        trace_tools::end_runs(pictures, value);
        slots = HeldSlots(QuickHold{});
        return trace_tools::start_runs(pictures, body, &condition);
    };
    QuickPass stop;
    for (;;) {
        Cell holds{};
        if (!quick_block(condition, rest, holds, slots)) {
            stop = QuickPass::condition;
            break;
        }
        const bool more = taken(holds);
        if (!truthy(holds)) {
            stop = QuickPass::ended;
            break;
        }
        Cell value;
        if (!more || !body_too) {
            rest = body;
            stop = QuickPass::body;
            break;
        }
        if (!quick_block(body, rest, value, slots)) {
            stop = QuickPass::body;
            break;
        }
        if (!taken(value) || platform::halt_requested) {
            rest = condition;
            stop = QuickPass::condition;
            break;
        }
    }
    trace_tools::end_runs(pictures, none_cell);
    return stop;
}

}  // namespace

bool run_quick_runs(const Cell& body, Cell& rest, Cell& value, QuickHold& held, i64& times, bool until) {
    if (trace::state.installed) [[unlikely]]
        return traced_runs(body, rest, value, held, times, until);
    if (!held.context && !quick_room()) {
        rest = body;
        return false;
    }
    return quick_runs<false>(body, rest, value, held, times, until);
}

bool run_quick_feeds(const Cell& body, Cell& rest, Cell& value, const QuickHold& held, LoopFeed& feed) {
    if (!feed.slot) return true;
    if (trace::state.installed) [[unlikely]]
        return traced_feeds(body, rest, value, held, feed);
    HeldSlots slots(held);
    return feed.cells ? next_feeds<true>(body, rest, value, slots, feed) : next_feeds<false>(body, rest, value, slots, feed);
}

QuickPass run_quick_passes(const Cell& condition, const Cell& body, Cell& rest, QuickHold& held, bool body_too,
                           HeldCondition& decoded) {
    if (trace::state.installed) [[unlikely]]
        return traced_passes(condition, body, rest, held, body_too);
    if (!held.context && !quick_room()) {
        rest = condition;
        return QuickPass::condition;
    }
    // A pass after the evaluator ran runs the condition from what was decoded of it, while
    // that holds; a later one of the same call follows a whole quick pass, and may take the
    // decoded runs below. The condition is decoded at the second pass the evaluator ran before.
    const bool after_evaluator = !held.context;
    HeldSlots slots(held);
    for (bool first = true;; first = false) {
        Cell holds{};  // written by the run before it is read; cleared for the compiler
        const Cell* const items = first && after_evaluator ? held_items(condition, decoded) : nullptr;
        if (!(items && held_value(items, decoded, holds))) {
            if (!quick_block(condition, rest, holds, slots)) break;
            if (first && after_evaluator && !decoded.shapeless && decoded.passes++ > 0) {
                decoded.passes = 1;
                decode_condition(condition, decoded);
            }
        }
        if (!truthy(holds)) {
            held = slots.held();
            return QuickPass::ended;
        }
        if (!body_too) {
            held = {};
            rest = body;
            return QuickPass::body;
        }
        Cell value;
        if (!quick_block(body, rest, value, slots)) {
            held = {};
            return QuickPass::body;
        }
        if (platform::halt_requested) [[unlikely]] {
            held = {};
            rest = condition;
            return QuickPass::condition;
        }
        // After a first whole pass, the next ones run decoded when both blocks decode.
        if (first) {
            if (const std::optional<QuickPass> stop = decoded_passes(condition, body, rest, slots)) {
                held = *stop == QuickPass::ended ? slots.held() : QuickHold{};
                return *stop;
            }
        }
    }
    held = {};
    return QuickPass::condition;
}

}  // namespace zel::interp
