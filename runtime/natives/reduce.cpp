// The natives that build blocks from evaluation: reduce (every expression) and compose
// (only parens). Results go to a new block, which with /into is then inserted into `out` at
// its position. An exit going on as a status ends each at once, with nothing inserted.
#include <algorithm>

#include "generated/refinements.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/eval/at-hand.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/trace.h"
#include "runtime/natives/frame-args.h"
#include "runtime/natives/natives.h"
#include "runtime/text/cycle.h"

namespace zel::natives {
namespace {

// The block the values go to, sized to the source's length.
Cell new_block_for(const Cell& source) {
    Cell fresh;
    block::make_at(&fresh, std::max(block::length(source), 1));
    return fresh;
}

// The result: the new block at its head; or with /into, `out` after the new block's values,
// inserted at its position by out's own insert action (a hash! keeps its table, an owner
// hears of the change). The values are thus those computed while `out` stood as it was, and
// a value that is `out` itself was read whole before anything went in.
Cell result_of(const Cell& values, const i32* refinements, u32 into_ref) {
    if (!used(refinements, into_ref)) return values;
    Cell out = ref_arg(refinements, into_ref);
    actions_of(out).on_insert(&out, &values, -1, false, 1, false);
    return out;
}

Cell eval_one(const Cell& block, u32& index) {
    Cell* const top = stack::top;
    index = interp::eval_single(block, index, true);
    const Cell value = *stack::top_cell();
    stack::top = top;
    return value;
}

}  // namespace

// An item the evaluation would only take (quick_value: a cell that is its own value, or a
// word holding a plain value) with no operator after it is taken where it stands, except
// while tracing or with the caches off.
Cell reduce_next(const Cell& block, u32& index) {
    if (!trace::state.installed && interp::caches_on) {
        using namespace interp::quick;
        Buffer* const b = buffer(block.w2);
        const Cell* const items = items_of(b);
        const u32 tail = b->cell_count();
        const Cell* const value = index < tail ? quick_value(items[index]) : nullptr;
        if (value && !(index + 1 < tail && op_value(items[index + 1]))) {
            ++index;
            return *value;
        }
    }
    return eval_one(block, index);
}

namespace {

bool is_callable(Type t) {
    return t == Type::function || t == Type::native || t == Type::action || t == Type::op || t == Type::routine;
}

// Appends the composition of `block` to `out`. False when an exit goes on as a status.
bool compose_into(const Cell& block, bool deep, bool only, const Cell& out) {
    for (u32 i = block.w1; i < series::buffer_length(block); ++i) {
        const Cell item = *block::cell_at(block, i);
        if (item.is(Type::block) && deep) {
            // Composing is copying: a block inside itself would make a copy without end.
            cycle::refuse_cycle(as_series(item).node);
            const cycle::Entry guard(as_series(item).node);
            const Cell nested = new_block_for(item);
            if (!compose_into(item, deep, only, nested)) return false;
            block::append_value(out, nested);
        } else if (item.is(Type::paren) && block::length(item) > 0) {
            Cell* const top = stack::top;
            // The paren's code walks the blocks being composed as they are.
            cycle::run_apart([&] { interp::eval_block(item, false); });
            if (exits::exiting) return false;
            const Cell value = *stack::top_cell();
            stack::top = top;
            if (value.is(Type::unset)) continue;
            if (value.is(Type::block) && !only) {
                for (u32 k = value.w1; k < series::buffer_length(value); ++k)
                    block::append_value(out, *block::cell_at(value, k));
            } else {
                block::append_value(out, value);
            }
        } else if (!item.is(Type::paren)) {
            block::append_value(out, item);
        }
    }
    return true;
}

}  // namespace

void reduce(const i32* refinements) {
    const Cell value = arg(0);
    if (!value.is(Type::block)) {
        if (is_callable(value.type())) {
            set_result(value);
            return;
        }
        Cell code;
        block::make_at(&code, 1);
        block::append_value(code, value);
        u32 index = 0;
        const Cell result = eval_one(code, index);
        if (exits::exiting) return;
        if (!used(refinements, reduce_ref::into)) {
            set_result(result);
            return;
        }
        const Cell values = new_block_for(code);
        block::append_value(values, result);
        set_result(result_of(values, refinements, reduce_ref::into));
        return;
    }
    const Cell values = new_block_for(value);
    for (u32 i = value.w1; i < series::buffer_length(value);) {
        const Cell item = reduce_next(value, i);  // a copy: a slot may move once appending allocates
        if (exits::exiting) return;
        block::append_value(values, item);
    }
    set_result(result_of(values, refinements, reduce_ref::into));
}

void compose(const i32* refinements) {
    const Cell value = arg(0);
    if (!value.is(Type::block)) {
        const Cell expected = datatype::of(Type::block);
        const Cell found = datatype::of(value.type());
        raise(ErrorId::script_expect_val, &expected, &found);
    }
    const Cell values = new_block_for(value);
    if (!compose_into(value, used(refinements, compose_ref::deep), used(refinements, compose_ref::only), values)) return;
    set_result(result_of(values, refinements, compose_ref::into));
}

}  // namespace zel::natives
