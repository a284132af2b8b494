#include "runtime/memory/memory.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/posix/pages.h"
#include "runtime/core/raise.h"
#include "runtime/memory/gc-entry.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/node.h"
#include "runtime/memory/scratch.h"

namespace zel::memory {

Root root;
u32 moves = 1;
u32 move_wraps = 0;
u32 code_exposures = 0;

void expose_code(Node code) {
    Buffer* const b = node::buffer(code);
    if (b->flags & bufferflag::code_exposed) return;
    b->flags |= bufferflag::code_exposed;
    ++code_exposures;
}

void note_moves() {
    if (++moves != 0) return;
    ++move_wraps;
    // A hint saved 2^32 moves ago would seem fresh again: none is kept across the wrap.
    // The slots of dead nodes still name their buffers' old places: they are freed first.
    node::free_dead();
    for (const node::Frame* f = node::list.first; f; f = f->next) {
        for (u32 i = 0; i < f->fresh; ++i) {
            const node::Slot s = f->slots[i];
            if (s && !(s & 1)) reinterpret_cast<Buffer*>(s)->hint_moves = 0;
        }
    }
    moves = 1;
}

namespace {

#ifndef NDEBUG
u32 no_allocation_scopes = 0;
#endif

void check_may_allocate() { assert(no_allocation_scopes == 0 && "series allocated inside a NoAllocation scope"); }

void poison_tail(SeriesFrame* f) { ASAN_POISON_MEMORY_REGION(f->heap, static_cast<std::size_t>(f->end - f->heap)); }

// os_alloc keeps the block's rounded size in front of the address it returns; 16 bytes
// keep that address 16-byte aligned.
constexpr std::size_t os_prefix = 16;
static_assert(os_prefix + sizeof(SeriesFrame) + frame_size == platform::huge_page_size);

u32 data_size(u32 count, u32 unit) {
    u64 bytes = round_up_16(u64{count} * unit);
    if (bytes > max_series_bytes) raise_no_memory();
    return static_cast<u32>(bytes);
}

void init_header(Buffer* b, u32 size, u32 unit, i32 offset, u32 flags) {
    b->flags = unit | bufferflag::in_use | bufferflag::allocated | flags;
    b->node = 0;
    b->size = size;
    if (offset == middle) {
        // Rounded down to a whole unit so that cells stay aligned.
        b->head = size / 2 / unit * unit;
        b->flags |= bufferflag::head_at_middle;
    } else {
        b->head = static_cast<u32>(offset);
    }
    b->tail = b->head;
    b->hint_moves = 0;
}

Node attach_node(Buffer* b) {
    Node n = node::alloc();
    node::set_buffer(n, b);
    b->node = n;
    return n;
}

bool has_room(const SeriesFrame* f, u64 need) {
    return need < static_cast<u64>(f->end - f->heap);
}

// After a collection that left the frames mostly full of live buffers, the next one would
// come after only a few more allocations and mark the same buffers again: the heap may
// grow by frames until its free room matches the live bytes, so that the collector's work
// per allocated byte stays bounded however much is live. The frames are added as they are
// needed rather than at once: each one is a huge page the system clears when it is first
// touched, and a program that stops allocating never touches the ones it would not fill.
struct Growth {
    u64 bytes = 0;       // room still to be added before the next collection
    u32 collection = 0;  // the collection that granted it: any later one voids it
};
Growth growth;

// Frames a collection emptied, kept for the heap's next growth (linked through `next`), at
// most as many as are in use: a program that allocates and drops in waves takes back pages
// the system has already cleared instead of mapping new ones, which it clears again, at
// every wave. What is kept beyond that goes back to the system. A frame still unused when
// the next collection starts is not part of a wave: its pages, all but the header's, go
// back to the system, which would otherwise keep two megabytes of nothing resident for as
// long as the program runs; only its address space stays. `heap` tells them apart while
// they wait: null in a frame released since the last collection, its end once its pages
// went back.
SeriesFrame* spare_frames = nullptr;
u32 spare_count = 0;

void free_spare_frames() {
    while (spare_frames) {
        SeriesFrame* f = spare_frames;
        spare_frames = f->next;
        os_free(f);
    }
    spare_count = 0;
}

// A frame's memory: a spare one when there is one, else new pages.
SeriesFrame* take_frame_memory(std::size_t bytes) {
    if (!spare_frames) return static_cast<SeriesFrame*>(os_alloc(bytes));
    SeriesFrame* f = spare_frames;
    spare_frames = f->next;
    --spare_count;
    return f;
}

// The series in the tracked heap: few, and listed so that neither the collector nor
// release_all walks every node to find them.
gc::Scratch<Node> tracked_nodes;

void free_tracked_heap_series() {
    for (const Node n : tracked_nodes) heap::free(node::buffer(n));
    tracked_nodes.release();
}

// Address space held back for the moment memory runs out: given up then, so that the
// error reporting it can be made (and the collection making it may start) under a limit
// on the address space; held again after the next collection.
constexpr std::size_t reserve_bytes = 4 * platform::huge_page_size;
void* reserve = nullptr;

}  // namespace

void hold_reserve() {
    if (!reserve) reserve = platform::reserve_pages(reserve_bytes);
}

bool holds_reserve() { return reserve != nullptr; }

void give_up_reserve() {
    if (reserve && platform::free_pages(reserve, reserve_bytes)) reserve = nullptr;
}

void raise_no_memory() {
    give_up_reserve();
    raise(ErrorId::internal_no_memory);
}

void raise_limit_hit(u32 limit) {
    Cell arg{header_of(Type::integer), 0, limit, 0};
    raise(ErrorId::internal_limit_hit, &arg);
}

void init() {
    root = Root{};
    growth = Growth{};
    hold_reserve();
}

void release_all() {
    free_tracked_heap_series();
    node::release_all();
    while (root.first_big) free_big_buffer(root.first_big->buffer());
    while (root.first_frame) release_series_frame(root.first_frame);
    free_spare_frames();
    init();
}

void* os_try_alloc(std::size_t size) {
    std::size_t page = platform::page_size();
    std::size_t total = (size + os_prefix + page - 1) / page * page;
    void* p = platform::alloc_pages(total);
    if (!p) return nullptr;
    root.bytes_taken += total;
    *static_cast<std::size_t*>(p) = total;
    return static_cast<u8*>(p) + os_prefix;
}

void* os_alloc(std::size_t size) {
    void* p = os_try_alloc(size);
    if (!p) raise_no_memory();
    return p;
}

void os_free(void* p) {
    u8* block = static_cast<u8*>(p) - os_prefix;
    std::size_t total = *reinterpret_cast<std::size_t*>(block);
    if (!platform::free_pages(block, total)) raise(ErrorId::internal_wrong_mem);
    root.bytes_taken -= total;
}

SeriesFrame* add_series_frame() {
    constexpr u32 size = frame_size;
    SeriesFrame* f = take_frame_memory(sizeof(SeriesFrame) + size);
    f->total = sizeof(SeriesFrame) + u64{size};
    f->heap = f->start();
    f->end = f->start() + size;
    f->kept = f->start();
    poison_tail(f);
    SeriesFrame* after = root.first_frame;
    while (after && after < f) after = after->next;
    f->next = after;
    f->prev = after ? after->prev : root.last_frame;
    if (f->prev) f->prev->next = f; else root.first_frame = f;
    if (after) after->prev = f; else root.last_frame = f;
    if (!root.current_frame) root.current_frame = f;
    ++root.series_frame_count;
    return f;
}

void release_series_frame(SeriesFrame* f) {
    if (f->prev) f->prev->next = f->next; else root.first_frame = f->next;
    if (f->next) f->next->prev = f->prev; else root.last_frame = f->prev;
    if (root.current_frame == f) root.current_frame = root.first_frame;
    --root.series_frame_count;
    ASAN_UNPOISON_MEMORY_REGION(f, f->total);
    if (spare_count >= root.series_frame_count) {
        os_free(f);
        return;
    }
    f->next = spare_frames;
    spare_frames = f;
    ++spare_count;
    f->heap = nullptr;
}

void discard_idle_spare_frames() {
    const std::size_t page = platform::page_size();
    for (SeriesFrame* f = spare_frames; f; f = f->next) {
        if (f->heap) continue;
        const auto from = (reinterpret_cast<std::uintptr_t>(f->start()) + page - 1) / page * page;
        const auto to = reinterpret_cast<std::uintptr_t>(f) + f->total;
        if (from < to) platform::discard_pages(reinterpret_cast<void*>(from), to - from);
        f->heap = f->end;
    }
}

#ifndef NDEBUG
NoAllocation::NoAllocation() { ++no_allocation_scopes; }
NoAllocation::~NoAllocation() { --no_allocation_scopes; }
#endif

void unpoison_free_tails() {
    for (SeriesFrame* f = root.first_frame; f; f = f->next)
        ASAN_UNPOISON_MEMORY_REGION(f->heap, static_cast<std::size_t>(f->end - f->heap));
}

void poison_free_tails() {
    for (SeriesFrame* f = root.first_frame; f; f = f->next) poison_tail(f);
}

SeriesFrame* find_series_frame(u64 bytes) {
    for (SeriesFrame* f = root.first_frame; f; f = f->next)
        if (has_room(f, bytes)) return f;
    return nullptr;
}

namespace {

u64 missing_room() {
    u64 live = 0;
    u64 room = 0;
    for (SeriesFrame* f = root.first_frame; f; f = f->next) {
        live += static_cast<u64>(f->heap - f->start());
        room += static_cast<u64>(f->end - f->heap);
    }
    return live > room ? live - room : 0;
}

SeriesFrame* grow() {
    SeriesFrame* const f = add_series_frame();
    growth.bytes -= std::min<u64>(growth.bytes, static_cast<u64>(f->end - f->heap));
    return f;
}

}  // namespace

SeriesFrame* series_frame_for(u64 need, void (*collect)()) {
    SeriesFrame* f = find_series_frame(need);
    if (!f && growth.bytes && growth.collection == gc::collection_count()) f = grow();
    if (!f) {
        const u32 collections = gc::collection_count();
        collect();
        if (gc::collection_count() != collections) growth = Growth{missing_room(), gc::collection_count()};
        f = find_series_frame(need);
        if (!f || f->end - f->heap < sparse_frame_bytes) f = grow();
    }
    root.current_frame = f;
    return f;
}

namespace {

// alloc_buffer's way for a buffer too big for a frame or one the current frame has no
// room for; kept out of line so that the common case saves no registers.
[[gnu::noinline]] Buffer* alloc_buffer_elsewhere(u32 size, u64 need, u32 unit, i32 offset) {
    Buffer* b;
    u32 flags = 0;
    if (need >= frame_size) {
        gc::on_big_allocation(need);
        b = alloc_big_buffer(need);
        flags = bufferflag::big;
    } else {
        SeriesFrame* const f = series_frame_for(need, gc::on_allocation);
        b = reinterpret_cast<Buffer*>(f->heap);
        ASAN_UNPOISON_MEMORY_REGION(b, need);
        f->heap += need;
    }
    init_header(b, size, unit, offset, flags);
    return b;
}

}  // namespace

Buffer* alloc_buffer(u32 count, u32 unit, i32 offset) {
    check_may_allocate();
    gc::on_series_allocation();
    const u32 size = data_size(count, unit);
    const u64 need = buffer_footprint(size);
    SeriesFrame* const f = root.current_frame;
    if (need >= frame_size || !f || !has_room(f, need)) [[unlikely]]
        return alloc_buffer_elsewhere(size, need, unit, offset);
    auto* const b = reinterpret_cast<Buffer*>(f->heap);
    ASAN_UNPOISON_MEMORY_REGION(b, need);
    f->heap += need;
    init_header(b, size, unit, offset, 0);
    return b;
}

Node alloc_series(u32 count, u32 unit, i32 offset) {
    return attach_node(alloc_buffer(count, unit, offset));
}

Node alloc_series_in_heap(u32 count, u32 unit, i32 offset) {
    check_may_allocate();
    gc::on_series_allocation();
    u32 size = data_size(count, unit);
    auto* b = static_cast<Buffer*>(heap::alloc(buffer_footprint(size)));
    init_header(b, size, unit, offset, bufferflag::tracked_heap);
    const Node n = attach_node(b);
    tracked_nodes.push(n);
    return n;
}

std::span<const Node> tracked_heap_series() { return {tracked_nodes.begin(), tracked_nodes.size()}; }

Node alloc_cells(u32 count) { return alloc_series(count, sizeof(Cell), 0); }

Node alloc_unset_cells(u32 count) {
    Node n = alloc_cells(count);
    Buffer* b = node::buffer(n);
    Cell* cells = b->cells();
    std::fill(cells, cells + b->size / sizeof(Cell), Cell{header_of(Type::unset), 0, 0, 0});
    return n;
}

Node alloc_bytes(u32 size) { return alloc_series(size ? size : 16, 1, 0); }

Node alloc_units(u32 count, u32 unit) {
    return alloc_series(count ? count : 16 >> (unit / 2), unit, 0);
}

Node alloc_filled_bytes(u32 size, u8 byte) {
    Node n = alloc_bytes(size);
    Buffer* b = node::buffer(n);
    // A big buffer is a fresh mapping, whose pages the system zeroes as they are first
    // touched: zeros written now would fill every page twice.
    if (byte == 0 && (b->flags & bufferflag::big)) return n;
    std::memset(b->data(), byte, b->size);
    return n;
}

Buffer* alloc_big_buffer(u64 bytes) {
    // Dead big buffers may be waiting for the next collection (the budget lets them
    // accumulate): when the system refuses, they are given back first and the request
    // tried once more.
    void* p = os_try_alloc(sizeof(BigRecord) + bytes);
    if (!p) {
        gc::on_allocation();
        p = os_alloc(sizeof(BigRecord) + bytes);
    }
    auto* r = static_cast<BigRecord*>(p);
    r->next = nullptr;
    r->prev = root.last_big;
    r->size = bytes;
    if (root.last_big) root.last_big->next = r; else root.first_big = r;
    root.last_big = r;
    ++root.big_count;
    return r->buffer();
}

Buffer* resize_big_buffer(Buffer* b, u64 bytes) {
    BigRecord* r = reinterpret_cast<BigRecord*>(b) - 1;
    u8* block = reinterpret_cast<u8*>(r) - os_prefix;
    const std::size_t total = *reinterpret_cast<std::size_t*>(block);
    const std::size_t page = platform::page_size();
    const std::size_t new_total = (sizeof(BigRecord) + bytes + os_prefix + page - 1) / page * page;
    void* p = platform::resize_pages(block, total, new_total);
    if (!p) return nullptr;
    root.bytes_taken = root.bytes_taken - total + new_total;
    *static_cast<std::size_t*>(p) = new_total;
    r = reinterpret_cast<BigRecord*>(static_cast<u8*>(p) + os_prefix);
    r->size = bytes;
    if (r->prev) r->prev->next = r; else root.first_big = r;
    if (r->next) r->next->prev = r; else root.last_big = r;
    return r->buffer();
}

Buffer* resize_big_series(Node n, u64 count) {
    Buffer* b = node::buffer(n);
    const u64 bytes = round_up_16(count * b->unit());
    const u64 need = buffer_footprint(static_cast<u32>(std::min<u64>(bytes, max_series_bytes)));
    if (!(b->flags & bufferflag::big) || bytes > max_series_bytes || need < frame_size) return nullptr;
    check_may_allocate();
    // The collections an allocation would start: every one in stress mode, and one when the
    // pages added exhaust the big buffers' budget. None moves a big buffer, but the node
    // is read again all the same.
    gc::on_series_allocation();
    const u64 footprint = (reinterpret_cast<BigRecord*>(b) - 1)->size;
    if (need > footprint) gc::on_big_allocation(need - footprint);
    b = resize_big_buffer(node::buffer(n), need);
    if (!b) return nullptr;
    b->size = static_cast<u32>(bytes);
    node::set_buffer(n, b);
    note_moves();
    return b;
}

void free_big_buffer(Buffer* b) {
    BigRecord* r = reinterpret_cast<BigRecord*>(b) - 1;
    if (r->prev) r->prev->next = r->next; else root.first_big = r->next;
    if (r->next) r->next->prev = r->prev; else root.last_big = r->prev;
    --root.big_count;
    os_free(r);
}

void sweep_big_buffers() {
    for (BigRecord* r = root.first_big; r;) {
        BigRecord* next = r->next;
        Buffer* b = r->buffer();
        if (b->flags & bufferflag::marked) {
            b->flags &= ~bufferflag::marked;
        } else {
            if (b->node) node::free(b->node);
            free_big_buffer(b);
        }
        r = next;
    }
}

Stats stats() {
    return Stats{root.bytes_taken, node::list.count, node::used_count(), root.series_frame_count,
                 root.big_count};
}

}  // namespace zel::memory
