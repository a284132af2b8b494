#include "runtime/eval/at-hand.h"

namespace zel::interp {

using namespace quick;

namespace {

// The slot of a bound word of a context whose values are not on the stack; null for any other.
const Cell* unstacked_slot(const Cell& word) {
    if (!bound(word) || (context_cell(as_word(word).context).header & cellflag::context_on_stack)) return nullptr;
    return slot_of(word);
}

}  // namespace

void quick::decode_statement(HeldStatement& held, Node n, u32 start) {
    held.node = n;
    held.start = start;
    held.moves = 0;
    held.collections = gc::collection_count();
    held.shapeless = true;
    Buffer* const b = buffer(n);
    const Cell* const items = items_of(b) + start;
    if (b->cell_count() != start + HeldStatement::cells || !items[0].is(Type::set_word) || !items[2].is(Type::word))
        return;
    for (u32 k = 0; k < HeldStatement::cells; ++k) held.code[k] = items[k];
    // An operand: a value that is its own, or a word holding a plain value.
    const auto operand = [&](u32 k) -> const Cell* {
        if (!items[k].is(Type::word)) return self_evaluating(items[k].type()) ? &held.code[k] : nullptr;
        const Cell* const slot = unstacked_slot(items[k]);
        return slot && plain_value(slot->type()) ? slot : nullptr;
    };
    const Cell* const op = unstacked_slot(items[2]);
    const OperatorSpec* const spec = op && op->is(Type::op) ? operator_spec(*op) : nullptr;
    held.left = operand(1);
    held.right = operand(3);
    held.target = unstacked_slot(items[0]) ? frame::direct_slot(items[0]) : nullptr;
    if (!spec || !held.left || !held.right || !held.target) return;
    held.op_slot = op;
    held.op = *op;
    held.how = spec->how;
    held.integers = spec->integers;
    held.floats = spec->floats;
    held.shapeless = false;
    held.moves = memory::moves;
}

}  // namespace zel::interp
