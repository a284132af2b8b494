// The evaluator's entries for the plans above it (plan.h): a plan that runs a function's
// body by its steps hands the rest over to the evaluator mid-way, at a statement or at an
// operator, and takes the function's return as the evaluator takes it. Defined with the
// evaluator (interpreter.cpp); natives call interpreter.h.
#pragma once
#include "runtime/core/cell.h"

namespace zel::interp {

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

}  // namespace zel::interp
