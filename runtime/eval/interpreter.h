// The interpreter: evaluates blocks expression by expression, leaving each value on the
// evaluation stack. A position in code is a (node, index) pair, and the block's cells and
// length are read again after every nested evaluation, so code that changes the block it
// runs in, or a collection that moves it, is safe. Calls go through the callee's spec
// cache; natives and actions get their refinements as frame indexes.
// This header is its public face, what natives and the rest of the runtime call; the
// shortcuts it inlines are at-hand.h, below it, and its entries for the plans above it
// interpreter/handover.h.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/eval/position.h"

namespace zel::interp {

// Makes the root cells and installs the evaluator's hooks.
void init();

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

// Path forms.
enum class PathMode { plain, get, set };
// Evaluates the path (in set mode storing `value`), pushes the result and returns the
// index after what the path consumed (a call's arguments). With `case_` its keys select
// with case-sensitive comparison (get/case and set/case).
u32 eval_path(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value = nullptr,
              bool case_ = false);

}  // namespace zel::interp
