/*
 * A reader alternates two calls: room lends the free tail of the series to write into, and took
 * commits the bytes written by advancing that tail.
 */
#include "runtime/datatypes/binary-sink.h"

#include <algorithm>

#include "runtime/core/raise.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"

namespace zel::binary {

namespace {
// The room a sink starts with: as much as one read from a pipe gives.
constexpr u32 first_room = 65536;
}  // namespace

Sink::Sink() : node_(memory::alloc_bytes(first_room)) {}

std::span<char> Sink::room(std::size_t wanted) {
    Buffer* b = node::buffer(node_);
    if (b->tail == b->size) {
        if (b->size >= max_series_bytes) {
            spilling_ = true;
            return {&spill_, 1};
        }
        // Doubling in 64 bits cannot wrap before the cap is applied.
        b = series_buffer::expand(b, std::min<i64>(i64{b->size} * 2, max_series_bytes));
    }
    const std::size_t free = b->size - b->tail;
    // The span may be shorter than asked: with 10 bytes free and 4096 wanted it holds 10. A wanted
    // of 0 counts as 1.
    return {reinterpret_cast<char*>(b->tail_ptr()), std::min(free, std::max<std::size_t>(wanted, 1))};
}

void Sink::took(std::size_t count) {
    if (spilling_) {
        spilling_ = false;
        // A count of 0 passes, so input ending exactly at the limit raises nothing.
        if (count > 0) raise(ErrorId::script_too_long);
        return;
    }
    node::buffer(node_)->tail += static_cast<u32>(count);
}

u32 Sink::length() const { return node::buffer(node_)->used(); }

}  // namespace zel::binary
