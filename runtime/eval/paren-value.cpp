/*
 * Evaluates a paren through eval_block when tracing or library code calls for it, else expression
 * by expression in the caller's frame, and resets the stack top either way.
 */
#include "runtime/eval/paren-value.h"

#include "runtime/core/cell-views.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/node.h"

namespace zel::interp {

Cell paren_value(const Cell& paren) {
    Cell* const top = stack::top;
    const Node n = as_series(paren).node;
    if (trace::state.installed || (node::buffer(n)->flags & bufferflag::library_code)) [[unlikely]] {
        eval_block(paren, false);
        const Cell v = *stack::top_cell();
        stack::top = top;
        return v;
    }
    u32 index = as_series(paren).index;
    if (index >= node::buffer(n)->cell_count()) return unset_cell;
    const PositionGuard guard;
    *position = block_cell(n, index);
    for (;;) {
        // Drops the previous expression's value, so values do not pile up over a long paren.
        stack::top = top;
        index = eval_expression(Code{n}, index);
        // The length is read afresh after each expression, which may have changed the block; an
        // exit in flight also ends the loop.
        if (exits::exiting || index >= node::buffer(n)->cell_count()) break;
        as_series(*position).index = index;
    }
    const Cell v = *stack::top_cell();
    stack::top = top;
    return v;
}

}  // namespace zel::interp
