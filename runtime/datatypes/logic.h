// logic!: true and false, word 1 of the cell being 1 or 0 and nothing else. Also the
// truth tests of conditions: every value is true but none and false; an unset value is
// an error where a condition needs a value.
#pragma once
#include "runtime/core/cell-views.h"

namespace zel::logic {

inline bool get(const Cell& cell) { return as_logic(cell).value != 0; }
// Made without a branch: the value is the whole difference between true and false.
inline Cell cell(bool value) { return cell::make_halves(header_of(Type::logic) | u64{value} << 32, 0); }
// Makes `target` a logic! holding value, written as two 8-byte halves: a condition read
// right after it (its type, then its value) is served from such stores at once, but from
// one 16-byte store only once that store has reached the cache.
inline void set_cell(Cell& target, bool value) {
    const u64 low = header_of(Type::logic) | u64{value} << 32, high = 0;
    __builtin_memcpy(&target, &low, sizeof low);
    __builtin_memcpy(reinterpret_cast<char*>(&target) + sizeof low, &high, sizeof high);
}

// The truth of a value as `if` reads it, inline for the hot paths: only none and false are
// false.
inline bool truthy(const Cell& c) { return !c.is(Type::none) && !(c.is(Type::logic) && as_logic(c).value == 0); }

// The test of `either` and loops: unset raises script/no-return.
bool condition_true(const Cell& value);
// The test of `if`, `unless`, `all` and `not`: only none and false are false.
bool is_false(const Cell& value);

}  // namespace zel::logic
