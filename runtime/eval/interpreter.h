// The interpreter: evaluates blocks expression by expression, leaving each value on the
// evaluation stack. A position in code is a (node, index) pair, and the block's cells and
// length are read again after every nested evaluation, so code that changes the block it
// runs in, or a collection that moves it, is safe. Calls go through the callee's spec
// cache; natives and actions get their refinements as frame indexes.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/eval/position.h"

namespace zel::interp {

// Makes the root cells and installs the evaluator's hooks.
void init();

// Whether the evaluator reuses the decisions it keeps about operators and callees; with
// ZEL_NO_CACHE=1 in the environment it decides afresh at every use, which must give the
// same results, only slower.
extern bool caches_on;

// How `apply` hands over arguments: from a block (apply), with refinements in the block
// as a refinement! and an expression whose truth enables it (refinements), each argument
// cut to one cell (single).
namespace mode {
constexpr u32 apply = 1;
constexpr u32 refinements = 2;
constexpr u32 single = 4;
}  // namespace mode

// A call made through a path: its refinements are the path's elements after `index`.
struct PathCall {
    Cell path;
    u32 index;
};

// Evaluates the block from its index. Its last value (unset! for an empty block) goes to
// the caller's result slot with `to_result`, else stays pushed.
void eval_block(const Cell& block, bool to_result);
// eval_block(block, false) for a loop's body: while no callback is installed and the caches
// are on, the statements after one the evaluator ran that need no call run as run_quickly
// runs them (quick_statements), without the evaluator's steps.
void eval_loop_body(const Cell& block);
// The call of if, unless or either (`which` its table index, native::branching), its
// arguments in place: evaluates the block that the condition chooses, its last value to the
// result slot as eval_block does, or answers none when it chooses none. The block's leading
// statements that run_quickly would run need no frame and run without one.
void eval_branching(u32 which);
// What a run of run_quickly found of the last context it met: the context and where its
// values are. A caller keeps it from one run to the next only while nothing else runs
// between them (nothing then moved or changed), or, when what runs between them leaves the
// stacks as they were, while no buffer moves meanwhile: where the context's values are is
// then all it holds that could change (a function's, which move with its calls, are back
// where they were once the calls return), and each run tests for a trace callback first.
// The next run skips its checks and that context's lookup. Empty (no context) when nothing
// is held.
struct QuickHold {
    Node context = 0;
    Cell* values = nullptr;
    bool direct = false;
};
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
namespace quick {
struct Inline;
}
// A while loop's condition decoded once, for the passes whose body the evaluator runs: a
// value, alone or followed by operators computed on the spot, each operand a value that is
// its own or a word of a context whose values are not on the stack. Anything may run
// between two passes, so a pass takes it only while no buffer has moved since it was
// decoded (the slots it found are where they were; a collection compacts, which counts as
// a move), the condition's cells are those it decoded, each operator word holds the
// operator it decoded and each operand a value the operators take; what the words hold is
// read at every pass. It is decoded at the start of a pass, where every pass of the same
// loop starts (the loop takes the stacks back to its mark), so the stacks' headroom found
// then holds at each. The loop's native keeps it between its passes; empty (`moves` 0)
// until decoded.
struct HeldCondition {
    static constexpr u32 max_operators = 2;
    static constexpr u32 max_cells = 2 * max_operators + 1;
    // An operator word's slot, what it held, and how that operator is computed.
    struct Operator {
        const Cell* slot;
        Cell value;
        const quick::Inline* how;
        bool integers;  // whether its right operand may be an integer!
        bool floats;    // or a float!
    };
    u32 moves = 0;
    u32 cells = 0;
    u32 tail = 0;            // the condition block's length as decoded
    bool shapeless = false;  // a condition no HeldCondition holds: not decoded again
    u8 passes = 0;           // passes after the evaluator ran, up to its decoding
    // For the usual shape, one comparison of two operands whose right one may be an
    // integer! (`i < n`): the comparison's answers by ordering (action::ordering_truths);
    // 0 for any other.
    u8 truths = 0;
    Cell code[max_cells];  // the condition's cells as decoded
    // Where each operand is read: its word's slot, or its cell in `code`.
    const Cell* operands[max_operators + 1];
    Operator operators[max_operators];
};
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
// Evaluates one expression from `index`, pushes its value and returns the index after it.
// With `infix`, no operator after it is taken; with `literal_callables`, a function value
// met in the code is a value, not a call.
u32 eval_expression(const Code& code, u32 index, bool infix = false, bool literal_callables = false);
// One expression inside a frame of its own (named <body>); the value is pushed, or put in
// the result slot without `push`.
u32 eval_single(const Cell& block, u32 index, bool push);
// The expression at `index` of the block when taking it needs no frame: a value at hand, or
// a map read by one key at hand (`m/key`, `m/:k`), followed only by operators computed on
// the spot; its value into `value`, and the index after it answered, else 0. What
// eval_single would push for it, taken without its frame, as a quick run takes it. Not while
// tracing, and with the room the framed way takes, so that an overflow comes where it did.
u32 single_at_hand(const Cell& block, u32 index, Cell& value);
// Evaluates the expression at the block's index; returns the index after it. At the tail
// it pushes unset! and returns the index unchanged.
u32 next_position(const Cell& block);

// Calls a callable value named by `name`: opens its frame, fetches its arguments from the
// code at `index`, calls it and closes; pushes its value (in infix mode the left operand,
// on top, is its first argument and is replaced). Returns the index after the arguments.
u32 call_value(const Cell& callable, const Code& code, u32 index, const Cell& name, const PathCall* path = nullptr,
               u32 modes = 0, bool infix = false);
// Runs a function! whose arguments and locals are in place in the top frame (frame index
// `frame_index`): a return or exit aimed at it ends it.
void call_function(const Cell& function, u32 frame_index);
// The one way C++ code calls a function! or routine!: in a frame named by the word `name`,
// with `count` positional arguments (checked against its parameters' types; missing
// ones are none!, extra ones dropped), its refinements unused and its locals set up. A
// callback of a class (a bit of system/state/callbacks/bits, 0 for none) is traced only
// when that bit is set. An exit inside it is thrown past the caller. The function's value
// goes to `result`.
void call_with(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 callback_class, Cell& result);
// call_with, after which args[1..] hold what the parameters they fed hold when the call
// ends, so that a callback can hand back a value it moved (a series at another index).
void call_with_args_back(const Cell& name, const Cell& function, Cell* args, u32 count, u32 callback_class,
                         Cell& result);
// Runs a routine! whose arguments are in place.
void call_routine(const Cell& routine);

// What a plan hands over to the evaluator. Goes on with the run of block `n`, in its
// frame: with `left` (the stack's top cell, the value of the statement so far), from the
// operators at `index` after it; without, from the statement at `index`; then the block's
// statements left.
void resume_block(Node n, u32 index, Cell* left);
// A return or exit that reached the function of frame `frame_index`, whose arguments start
// at `base`: its value is the call's.
void returned(u32 frame_index, Cell* base, const Cell& value);
// Runs the body of the function whose frame is the top one, its body started, taking a
// return or exit aimed at it.
void run_started_body(const Cell& body);
// Calls the operator `op`, named by `word`, whose frame is open with both operands in place
// and whose right operand's type was tested: tests the left one's and calls its entry.
void call_operator_entry(const Cell& op, const Cell& word);

// Path forms.
enum class PathMode { plain, get, set };
// Evaluates the path (in set mode storing `value`), pushes the result and returns the
// index after what the path consumed (a call's arguments). With `case_` its keys select
// with case-sensitive comparison (get/case and set/case).
u32 eval_path(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value = nullptr,
              bool case_ = false);

}  // namespace zel::interp
