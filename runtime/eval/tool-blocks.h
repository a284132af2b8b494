// In-place readers of the blocks the library's tracing tools keep (records, open calls,
// expression stacks), for their native handlers, which run at each traced event: a block's
// cells read from its buffer's head, its tail as the buffer's cell count.
#pragma once
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/node.h"

namespace zel::tool_blocks {

inline Cell* cells_of(const Cell& b) { return reinterpret_cast<Cell*>(node::buffer(as_series(b).node)->head_ptr()); }
inline Cell* cell_at(const Cell& b, u32 i) { return cells_of(b) + i; }
inline u32 tail_of(const Cell& b) { return node::buffer(as_series(b).node)->cell_count(); }
inline bool empty(const Cell& b) { return tail_of(b) <= as_series(b).index; }
inline u32 length_of(const Cell& b) { return empty(b) ? 0 : tail_of(b) - as_series(b).index; }
// last: none when empty
inline Cell last_of(const Cell& b) { return empty(b) ? none_cell : *cell_at(b, tail_of(b) - 1); }
inline void drop_last(const Cell& b) {
    if (!empty(b)) block::set_tail(b, tail_of(b) - 1);
}

}  // namespace zel::tool_blocks
