// The memory manager: pages from the operating system, the series frames buffers are
// carved from, big buffers, and the allocation entry points that pair a buffer with a node.
// Buffers are carved by bumping a frame's heap pointer and never freed one by one: the
// collector compacts frames. Any allocation may collect, and a collection may move every
// buffer that is not pinned: keep the node, re-read the buffer.
#pragma once
#include <cstddef>
#include <new>
#include <span>

#include "runtime/memory/buffer.h"

namespace zel::memory {

// Bits in a series frame's map of live buffers: one per 16 bytes of a huge page, more than
// its heap needs.
constexpr u32 live_map_words = 0x200000 / 16 / 64;
// The heap of a series frame: with its header and the system block's prefix a frame fills
// one huge page exactly (memory.cpp checks the sum), which the system then maps aligned and
// grants whole: one page fault per frame instead of 512, and fewer TLB misses. A frame a
// few bytes larger would straddle two huge pages and get neither.
// Also the footprint from which a request becomes a big buffer.
constexpr u32 frame_size = 0x200000 - 64 - live_map_words * 8;
// A frame with less room than this is not worth filling: after a collection a new frame is
// made instead, and compaction moves no buffer of a later frame there.
constexpr u32 sparse_frame_bytes = 0xCCCC;
// `offset` argument of the allocators: place the head in the middle of the data area.
constexpr i32 middle = -1;

// A series frame: this header, then the heap buffers are carved from, upward.
struct alignas(16) SeriesFrame {
    SeriesFrame* next;  // ascending address order
    SeriesFrame* prev;
    u64 total;          // header and heap
    u8* heap;           // first free byte
    u8* end;            // first byte past the frame
    u8* kept;           // end of what the last collection left in the frame (its start when made since)
    // The buffers marking reached, a bit per 16 bytes of the heap set at each one's start:
    // compaction walks the live buffers from it, never the dead ones, and clears it as it
    // goes, so it is all clear between collections.
    u64 live[live_map_words];
    u8* start() { return reinterpret_cast<u8*>(this + 1); }
    const u8* start() const { return reinterpret_cast<const u8*>(this + 1); }
};

// The record in front of a big buffer.
struct alignas(16) BigRecord {
    BigRecord* next;  // creation order
    BigRecord* prev;
    u64 size;         // bytes of the buffer, header included
    u64 reserved;
    Buffer* buffer() { return reinterpret_cast<Buffer*>(this + 1); }
};

struct Root {
    u64 bytes_taken;  // from the operating system, page-rounded
    SeriesFrame* first_frame;
    SeriesFrame* current_frame;
    SeriesFrame* last_frame;
    u32 series_frame_count;
    BigRecord* first_big;
    BigRecord* last_big;
    u32 big_count;
};
extern Root root;

struct Stats {
    u64 bytes_taken;
    u32 node_frames;
    u32 nodes_used;
    u32 series_frames;
    u32 big_buffers;
};
Stats stats();

void init();
// Returns every node frame, series frame, big buffer and tracked-heap series (shutdown).
void release_all();

// Pages from the operating system; raise internal/no-memory or internal/wrong-mem.
void* os_alloc(std::size_t size);
// os_alloc answering null instead of raising.
void* os_try_alloc(std::size_t size);
void os_free(void* p);

SeriesFrame* add_series_frame();
void release_series_frame(SeriesFrame* f);
// Gives the pages of the frames kept since before the last collection back to the system
// (their address space stays kept): called by each collection before it compacts, so that
// the frames its compaction empties stay resident for a program that allocates in waves.
void discard_idle_spare_frames();
// The first frame, in address order, with room for `bytes`; null when none has.
SeriesFrame* find_series_frame(u64 bytes);
// The frame a buffer of footprint `need` is carved from when the current one is full:
// searches; when none has room, makes a new frame while the room the last collection
// granted for the live bytes lasts, else calls `collect`, and makes a new frame when still
// none has room or the one found is sparse. The frame returned becomes current.
SeriesFrame* series_frame_for(u64 need, void (*collect)());

// A buffer of `count` units of `unit` bytes (data area rounded up to 16 bytes), its head
// at byte `offset` or in the middle; it has no node yet.
Buffer* alloc_buffer(u32 count, u32 unit, i32 offset);
Node alloc_series(u32 count, u32 unit, i32 offset);
// A series whose buffer lives in the tracked heap: it is never moved or collected, so the
// addresses of its cells stay valid for the life of the process. It cannot grow: filling
// it raises internal/limit-hit, so give it the capacity it will need (the tracked heap
// takes large blocks straight from the system, untouched pages cost nothing).
Node alloc_series_in_heap(u32 count, u32 unit, i32 offset);
// The nodes of the series alloc_series_in_heap made, oldest first: they live until
// release_all, and the collector marks them from this list.
std::span<const Node> tracked_heap_series();
Node alloc_cells(u32 count);
// Every cell of the data area is an unset! value with zero payload.
Node alloc_unset_cells(u32 count);
// 0 bytes gives 16.
Node alloc_bytes(u32 size);
// unit 1, 2 or 4; 0 units give 16 bytes' worth.
Node alloc_units(u32 count, u32 unit);
Node alloc_filled_bytes(u32 size, u8 byte);

// May collect (when the system refuses the memory at first).
Buffer* alloc_big_buffer(u64 bytes);
// Gives a big buffer a footprint of `bytes` (at least frame_size) by resizing its
// mapping: its header and data stay as they were, up to the smaller size, without a copy,
// but the buffer may now be elsewhere (every address into it is stale; its node still
// points to the old place). Null when the system refuses; the buffer is then unchanged.
Buffer* resize_big_buffer(Buffer* b, u64 bytes);
// The buffer of series `n`, when big, resized to hold `count` units (data area rounded up
// to 16 bytes) with resize_big_buffer, its node following; size and header are otherwise
// as they were. Null when the buffer or the new footprint is not big, or the system
// refuses: the series is then unchanged. May collect, as an allocation does.
Buffer* resize_big_series(Node n, u64 count);
void free_big_buffer(Buffer* b);
// After marking: clears the mark of marked big buffers, frees the others and their nodes.
void sweep_big_buffers();

// Address space held back for the error that reports memory running out: raise_no_memory
// gives it up, so that the error can be made; each collection holds it again.
void hold_reserve();
bool holds_reserve();
void give_up_reserve();

// Gives up the reserve and raises internal/no-memory.
[[noreturn]] void raise_no_memory();
[[noreturn]] void raise_limit_hit(u32 limit);

// Runs native code the evaluator enters (a native, an action, a routine, a value's path
// step): a C++ allocation that fails in it raises internal/no-memory, which try catches,
// where it would end the process. The native's frame is still open, so the error names it;
// what the native changed is as valid as after any error it raises. The handler is a table
// entry, costing nothing on the way through.
template <typename Run>
[[gnu::always_inline]] inline decltype(auto) run_native(Run&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        raise_no_memory();
    }
}

// Marks a stretch of code that holds buffer addresses across no allocation, because a
// collection would move the buffers. In debug builds a series allocation inside it fails
// an assertion, so the reliance is checked rather than assumed.
class NoAllocation {
public:
#ifdef NDEBUG
    NoAllocation() {}
#else
    NoAllocation();
    ~NoAllocation();
#endif
    NoAllocation(const NoAllocation&) = delete;
    NoAllocation& operator=(const NoAllocation&) = delete;
};

// Under AddressSanitizer the free tail of every series frame is poisoned (carving a buffer
// unpoisons it), so that a Cell* kept into a buffer the collector has moved away fails
// where it is used. The collector opens the frames while it compacts and closes them
// after. Both do nothing in other builds.
void unpoison_free_tails();
void poison_free_tails();

}  // namespace zel::memory
