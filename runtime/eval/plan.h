// Plans: a function's body decoded once into the steps its calls take, so that a call runs
// them without decoding its cells again. A body is a deep copy made with the function,
// which no script reaches unless the system hands it out; a plan relies on its cells
// without checking them at each call. The words it relies on (operators, the natives that
// choose, the functions it calls) are guarded: each one's slot is compared, where the
// evaluator would read it, with the value it held when the plan was made, and a plan whose
// guard fails hands the rest of its block over to the evaluator at that point. A plan runs
// only while no trace callback is installed and the caches are on; it opens the frames the
// evaluator's run would open, and sets the current position where the evaluator would
// before anything that may raise.
#pragma once
#include "runtime/core/cell.h"

namespace zel::interp::plan {

// Registers the plans with the collector and installs the evaluator's hooks that reach them
// (hooks::plan_body, hooks::run_plan).
void init();

// Runs the body of `function` (a block, `body`) whose frame is the top one and whose body
// has started, by its plan: true when it ran, its value at the stack's base as a body's run
// leaves it; false, nothing done, when the evaluator is to run it.
bool run_body(const Cell& function, const Cell& body);
// Whether a function's body (`body`, a block) takes a plan, decoding it. A call runs a
// body by its plan only when the copy of the body cell its callee's entry keeps is marked
// so (quick::planned_body in its header, which no other copy carries).
bool consider(const Cell& function, const Cell& body);

}  // namespace zel::interp::plan
