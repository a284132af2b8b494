// Marking: marks the nodes of reachable series, notes their buffers in the maps of live
// buffers of their series frames, and walks the cells of buffers of cells, by the type
// rules of each cell. Walking uses an explicit list of pending buffers, so deep nesting
// costs no native stack. Every node read from a cell is checked to be live: marking may
// read cells of uncertain origin (conservatively found buffers).
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "runtime/memory/gc-phases.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/mark-rules.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/resource.h"
#include "runtime/memory/scratch.h"

namespace zel::gc {
namespace {

// A buffer of cells whose cells from `from` on (counted from where its marking starts)
// are still to be marked.
struct Pending {
    Node node;
    u32 from;
};
Scratch<Pending> pending;
void (*table_marker)(Node) = nullptr;
void (*image_marker)(Node) = nullptr;

// A table's or an image's record, first marked: its owner marks what the record names.
[[gnu::noinline]] void mark_record(Node n, u32 flags) {
    if ((flags & bufferflag::table_record) && table_marker) table_marker(n);
    if ((flags & bufferflag::image_record) && image_marker) image_marker(n);
}

// The series frames, ascending, while a collection marks, and the one the buffer marked
// last lies in: most buffers lie in the same frame as the one marked before them.
Scratch<memory::SeriesFrame*> frames;
memory::SeriesFrame* recent_frame = nullptr;

[[gnu::noinline]] memory::SeriesFrame* frame_holding(const u8* a) {
    const auto after = std::upper_bound(frames.begin(), frames.end(), a,
                                        [](const u8* p, const memory::SeriesFrame* f) { return p < f->start(); });
    assert(after != frames.begin() && "a buffer of no series frame");
    recent_frame = *(after - 1);
    return recent_frame;
}

// Notes a buffer of a series frame in its frame's map of live buffers.
inline void note_live(Buffer* b) {
    auto* const a = reinterpret_cast<u8*>(b);
    memory::SeriesFrame* f = recent_frame;
    if (!f || a < f->start() || a >= f->heap) f = frame_holding(a);
    const auto offset = static_cast<u64>(a - f->start());
    f->live[offset / 16 / 64] |= u64{1} << (offset / 16 % 64);
}

// mark_node's work, inline for the cells walked by drain: the buffer newly marked, or null.
// A marked node is one marking reached; the buffer of a series frame is also noted in its
// frame's map for compaction, a big or tracked-heap buffer gets its mark bit instead.
inline Buffer* set_mark(Node n) {
    Buffer* b = node::mark(n);
    if (!b) return nullptr;
    const u32 flags = b->flags;
    if (flags & (bufferflag::big | bufferflag::tracked_heap)) b->flags = flags | bufferflag::marked;
    else note_live(b);
    if (flags & (bufferflag::table_record | bufferflag::image_record)) [[unlikely]] mark_record(n, flags);
    return b;
}

inline void mark_series_inline(Node n) {
    if (const Buffer* b = set_mark(n); b && b->unit() == sizeof(Cell)) pending.push({n, 0});
}

bool wraps_function(u32 header) {
    auto wrapped = static_cast<Type>((header & cellflag::op_wrapped_type) >> 16);
    return wrapped == Type::function || wrapped == Type::routine;
}

void mark_word(Use use, u32 word, u32 header) {
    switch (use) {
        case Use::nothing: return;
        case Use::series: mark_series_inline(word); return;
        case Use::table:
            mark_node(word);
            return;
        case Use::values:
            if (!(header & cellflag::context_on_stack)) mark_series(word);
            return;
        case Use::op_context:
            if (wraps_function(header)) mark_series(word);
            return;
        case Use::event_block:
            if (header & cellflag::event_from_values) mark_series(word);
            return;
        case Use::resource:
            if (static_cast<i32>(word) >= 0) resource::mark(word, nullptr);
            return;
    }
}

}  // namespace

// However a table's record is reached (a cell, the native stack, a callback), the table
// marks the series it names: the record's bytes hide them from the collector.
bool mark_node(Node n) { return set_mark(n) != nullptr; }

bool mark_series(Node n) {
    const Buffer* b = set_mark(n);
    if (!b) return false;
    if (b->unit() == sizeof(Cell)) pending.push({n, 0});
    return true;
}

bool is_marked(Node n) { return node::is_marked(n); }

void mark_cells(const Cell* first, const Cell* end) {
    for (const Cell* c = first; c < end; ++c) {
        const u32 type = c->header & cellflag::type_mask;
        if (names_nothing[type]) continue;
        // Most cells that name something name series only (blocks, strings, words): their
        // words are marked without the dispatch on each word's use.
        if (const u8 words = series_words[type]) {
            if (words & 1) mark_series_inline(c->w1);
            if (words & 2) mark_series_inline(c->w2);
            if ((words & 4) && c->w3) mark_series_inline(c->w3);
            continue;
        }
        const Rule& r = mark_rule[type];
        mark_word(r.w1, c->w1, c->header);
        mark_word(r.w2, c->w2, c->header);
        mark_word(r.w3, c->w3, c->header);
    }
}

void set_table_marker(void (*marker)(Node table)) { table_marker = marker; }
void set_image_marker(void (*marker)(Node image)) { image_marker = marker; }

// Cells before the head are no longer part of the series (no value can reach them), but
// for those its owner keeps there.
//
// A long buffer is marked a turn of cells at a time, the rest of it waiting on the list
// under what the turn added: so the list holds some entries per level of nesting, not every
// block of a block holding a million of them, and a collection needs no more room for it
// than the last one did, even at a limit on the address space, where finding none would be
// fatal.
void drain() {
    constexpr u32 cells_per_turn = 64;
    while (!pending.empty()) {
        const Pending p = pending.pop();
        Buffer* b = node::buffer(p.node);
        const u32 tail = std::min(b->tail, b->size);
        const u32 from = (b->flags & bufferflag::kept_front) ? 0 : b->head;
        if (from >= tail) continue;
        auto* first = reinterpret_cast<const Cell*>(b->data() + from);
        const u32 count = (tail - from) / static_cast<u32>(sizeof(Cell));
        u32 stop = count;
        if (count - p.from > cells_per_turn) {
            stop = p.from + cells_per_turn;
            pending.push({p.node, stop});
        }
        mark_cells(first + p.from, first + stop);
    }
}

// Marking reaches buffers in the order of the graph, all over the frames; after the
// program allocated megabytes since the last collection, each first touch is a miss to
// main memory, one after the other. What that collection kept (the bottom of each frame,
// compaction slid it there) is mostly still live, and read in address order it streams in
// at memory bandwidth, the processor fetching ahead: a library of some 13,000 buffers is
// then marked in half the time. The kept bytes are read line by line, the few dead ones
// (gap fillers beside pinned buffers, abandoned copies) with them: a walk from buffer to
// buffer would wait at each one for its size. This pays only when all that was kept
// fits in the caches: with more, marking pushes out what was read first before it gets
// there. After less than a megabyte of allocation (collections in stress mode) it is in
// the cache still.
void warm_kept_buffers() {
    constexpr u64 cache_bytes = u64{6} << 20;
    constexpr u64 still_cached = u64{1} << 20;
    constexpr std::uintptr_t line = 64;
    u64 kept = 0;
    u64 allocated = 0;
    for (memory::SeriesFrame* f = memory::root.first_frame; f; f = f->next) {
        kept += static_cast<u64>(f->kept - f->start());
        allocated += static_cast<u64>(f->heap - f->kept);
    }
    if (kept > cache_bytes || allocated < still_cached) return;
    u64 sum = 0;
    for (memory::SeriesFrame* f = memory::root.first_frame; f; f = f->next)
        for (const u8* a = f->start(); a < f->kept; a += line) sum += *a;
    asm volatile("" : : "r"(sum));
}

void list_frames() {
    for (memory::SeriesFrame* f = memory::root.first_frame; f; f = f->next) frames.push(f);
    recent_frame = memory::root.first_frame;
}

void clear_mark_tables() {
    pending.clear();
    frames.clear();
}

}  // namespace zel::gc
