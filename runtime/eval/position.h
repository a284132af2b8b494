// Where the evaluator is in code: the current-position cell, which an error's near field,
// the tracer's events and the frames' reports read, and Code, what a run goes through.
// The block's cells are never held: a position is a (node, index) pair read again at each
// step, so code that changes the block it runs in, or a collection that moves it, is safe.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/cell.h"

namespace zel::interp {

// The current-position cell (a root): the block being evaluated at the index of the
// expression in progress; unset until init. A cell of its own, so that reaching it takes
// no load of its address.
inline Cell position_cell;
inline constexpr Cell* position = &position_cell;

// Restores the current-position cell however the evaluation of a block ends. The cell is
// kept as two 64-bit halves: kept as a Cell, its four words are saved and put back one by one.
class PositionGuard {
public:
    PositionGuard() { std::memcpy(saved_, position, sizeof(Cell)); }
    ~PositionGuard() { std::memcpy(position, saved_, sizeof(Cell)); }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

private:
    std::uint64_t saved_[2];
};

// Code being evaluated: a block's node and an exclusive limit on its indexes (the block's
// tail, read again at each step, when that is sooner).
struct Code {
    Node node;
    u32 end = 0xFFFFFFFF;
};

}  // namespace zel::interp
