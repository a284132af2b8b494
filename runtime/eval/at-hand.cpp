// The decoding of a `value op value` held for the passes of a loop (at-hand.h), one for a
// while loop's condition and a loop body's last statement alike.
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

bool quick::decode_expression(HeldCondition& held, const Cell* items, u32 count) {
    held.moves = 0;
    if (count > HeldCondition::max_cells || count % 2 == 0) return false;
    for (u32 k = 0; k < count; ++k) {
        const Cell& item = items[k];
        held.code[k] = item;
        const Cell* slot = nullptr;
        if (item.is(Type::word) && !(slot = unstacked_slot(item))) return false;
        if (k % 2 == 0) {
            if (!quick_value(item)) return false;
            held.operands[k / 2] = slot ? slot : &held.code[k];
            continue;
        }
        const OperatorSpec* const spec = slot && slot->is(Type::op) ? operator_spec(*slot) : nullptr;
        if (!spec || !spec->binary) return false;
        held.operators[k / 2] = {slot, *slot, spec->how, spec->integers, spec->floats};
    }
    const HeldCondition::Operator& first = held.operators[0];
    held.truths = count == 3 && !first.how->arithmetic && first.integers ? first.how->truths : 0;
    held.cells = count;
    held.moves = memory::moves;
    return true;
}

void quick::decode_statement(HeldStatement& held, Node n, u32 start) {
    held.node = n;
    held.start = start;
    held.collections = gc::collection_count();
    held.value.moves = 0;
    held.value.shapeless = true;
    Buffer* const b = buffer(n);
    const Cell* const items = items_of(b) + start;
    if (b->cell_count() != start + HeldStatement::cells || !items[0].is(Type::set_word)) return;
    held.set_word = items[0];
    held.target = unstacked_slot(items[0]) ? frame::direct_slot(items[0]) : nullptr;
    if (held.target) held.value.shapeless = !decode_expression(held.value, items + 1, HeldStatement::cells - 1);
}

}  // namespace zel::interp
