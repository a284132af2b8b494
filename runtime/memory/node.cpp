#include "runtime/memory/node.h"

#include <algorithm>

#include "platform/posix/pages.h"
#include "runtime/memory/memory.h"

namespace zel::node {

Frame* frames[max_frames];
Slot* table;
std::uintptr_t origin;
Frames list;

namespace {

constexpr std::size_t window_bytes = slots_per_frame * sizeof(Slot);
// The table is made usable a window at a time, in small pages, and only the pages of the
// slots taken are touched: a window holds 10,000 slots of its 16,384, and a huge page over
// sixteen windows is resident whole, the slots past each window's and the windows of frames
// not yet made with it (between 0.75 and 1.9 MB beside what is in use). Past the first
// frames_in_small_pages frames (640,000 nodes), where that is little beside what is in use,
// the table is made usable a huge page at a time: a frame's slots then cost one page fault
// for all of them, where the system grants huge pages, and the walks over them fewer TLB
// misses.
constexpr std::size_t window_stride = (std::size_t{1} << slot_bits) * sizeof(Slot);
constexpr u32 windows_per_group = static_cast<u32>(platform::huge_page_size / window_stride);
static_assert(platform::huge_page_size % window_stride == 0);
static_assert(frames_in_small_pages % windows_per_group == 0);
bool group_committed[max_frames / windows_per_group];

std::size_t committed_bytes() {
    const std::size_t page = platform::page_size();
    return (window_bytes + page - 1) / page * page;
}

Slot* window(u32 number) { return table + (std::size_t{number} << slot_bits); }

// The frames the reserved table has windows for: max_frames, or fewer under a limit on the
// process's address space.
u32 frame_limit = 0;

// While memory holds its reserve the last window is kept back too, for the nodes of the
// error that reports the table full.
u32 free_number() {
    const u32 usable = memory::holds_reserve() ? frame_limit - 1 : frame_limit;
    for (u32 i = 0; i < usable; ++i)
        if (!frames[i]) return i;
    memory::give_up_reserve();
    if (frame_limit < max_frames) memory::raise_no_memory();
    memory::raise_limit_hit(max_frames);
}

// Reserves the table. Reserved space counts against a limit on the address space as used
// memory does, so under one the table takes an eighth of it at most (a node's slot and the
// unused part of its window cost some 13 bytes of table, its buffer 40 bytes or more of
// series frames, and libraries and the heap need their share), and half as much again
// while the system refuses, down to one huge page of windows, which holds the nodes of
// start-up several times over. The windows past the reserved space are never used.
Slot* reserve_table() {
    std::size_t bytes = (std::size_t{max_frames} << slot_bits) * sizeof(Slot);
    if (const std::size_t limit = platform::address_space_limit())
        while (bytes > platform::huge_page_size && bytes > limit / 8) bytes /= 2;
    for (; bytes >= platform::huge_page_size; bytes /= 2) {
        if (void* p = platform::reserve_pages(bytes)) {
            frame_limit = static_cast<u32>(bytes / window_stride);
            return static_cast<Slot*>(p);
        }
    }
    memory::raise_no_memory();
}

bool has_room(const Frame* f) { return f->free_head != no_slot || f->fresh < f->slot_count; }

void free_unmarked(Frame* f);

// The first frame with a free slot, its dead nodes freed.
Frame* frame_with_room() {
    for (Frame* f = list.first; f; f = f->next) {
        if (f->unswept) free_unmarked(f);
        if (has_room(f)) return f;
    }
    return nullptr;
}

}  // namespace

bool is_live(Node n) { return is_live_inline(n); }

Frame* make_frame() {
    if (!table) {
        table = reserve_table();
        origin = reinterpret_cast<std::uintptr_t>(table) - std::uintptr_t{base} * sizeof(Slot);
    }
    u32 number = free_number();
    const u32 group = number / windows_per_group;
    if (number < frames_in_small_pages) {
        if (!platform::commit_pages(window(number), window_bytes)) memory::raise_no_memory();
    } else if (!group_committed[group]) {
        if (!platform::commit_pages(window(group * windows_per_group), platform::huge_page_size))
            memory::raise_no_memory();
        group_committed[group] = true;
    }
    memory::root.bytes_taken += committed_bytes();
    auto* f = static_cast<Frame*>(memory::os_alloc(sizeof(Frame)));
    // Fresh pages are zeroed: every count, link and flag starts at 0.
    f->number = number;
    f->slots = window(number);
    f->slot_count = slots_per_frame;
    f->free_head = no_slot;
    frames[number] = f;
    f->prev = list.last;
    if (list.last) list.last->next = f; else list.first = f;
    list.last = f;
    if (!list.current) list.current = f;
    ++list.count;
    return f;
}

Node alloc_in_another_frame() {
    if (Frame* current = list.current; current && current->unswept) {
        free_unmarked(current);
        if (has_room(current)) return alloc();
    }
    Frame* f = frame_with_room();
    if (f) f->idle = false;
    list.current = f ? f : make_frame();
    return alloc();
}

void free(Node n) {
    u32 i = n - base;
    Frame* f = frames[i >> slot_bits];
    u32 index = i & ((1u << slot_bits) - 1);
    f->slots[index] = free_link(f->free_head);
    f->free_head = index;
    --f->used;
}

void release_frame(Frame* f) {
    if (f->prev) f->prev->next = f->next; else list.first = f->next;
    if (f->next) f->next->prev = f->prev; else list.last = f->prev;
    if (list.current == f) list.current = nullptr;
    frames[f->number] = nullptr;
    --list.count;
    platform::discard_pages(f->slots, window_bytes);
    memory::root.bytes_taken -= committed_bytes();
    memory::os_free(f);
}

namespace {

// Frees the used slots the collector left unmarked, highest first: the freed slots are taken
// back lowest first, so series made one after the other get ascending nodes, as their
// buffers ascend, and the collector's walks over both go the same way.
void free_unmarked(Frame* f) {
    f->unswept = false;
    for (u32 w = (f->fresh + 63) / 64; w-- > 0;) {
        const u64 marks = f->marks[w];
        f->marks[w] = 0;
        if (marks == ~u64{0}) continue;
        const u32 last = std::min(f->fresh, (w + 1) * 64);
        for (u32 index = last; index-- > w * 64;) {
            const Slot s = f->slots[index];
            if ((marks & mark_bit(index)) || (s & 1) || !s) continue;
            f->slots[index] = free_link(f->free_head);
            f->free_head = index;
            --f->used;
        }
    }
}

u32 marked_count(const Frame* f) {
    u32 n = 0;
    for (u32 w = 0; w < (f->fresh + 63) / 64; ++w) n += static_cast<u32>(__builtin_popcountll(f->marks[w]));
    return n;
}

}  // namespace

// Freeing a frame's dead nodes reads all its slots taken; a collection leaves that to the
// allocations that need the slots (alloc_in_another_frame), or to the next collection, and
// counts a frame's live nodes from its marks alone. A frame with no node marked holds none
// but those taken and not given a buffer yet, which it keeps.
//
// An empty frame is given back only when it was empty at the last collection too and no
// node was taken from it since (bar the frame made current here, which is not watched): a
// program whose short-lived nodes fill frames between collections would otherwise give
// their pages back at each collection and fault them in again, which costs more than the
// work it does (the address space is flushed at each give-back).
void sweep_frames() {
    list.current = nullptr;
    for (Frame* f = list.first; f;) {
        Frame* next = f->next;
        const u32 marked = marked_count(f);
        if (marked == 0 && f->idle) {
            free_unmarked(f);
            if (f->used == 0) {
                release_frame(f);
                f = next;
                continue;
            }
        } else {
            f->unswept = true;
        }
        f->idle = marked == 0;
        if (!list.current && marked < f->slot_count) list.current = f;
        f = next;
    }
}

void free_dead() {
    for (Frame* f = list.first; f; f = f->next)
        if (f->unswept) free_unmarked(f);
}

void release_all() {
    while (list.first) release_frame(list.first);
}

u32 used_count() {
    free_dead();
    u32 n = 0;
    for (const Frame* f = list.first; f; f = f->next) n += f->used;
    return n;
}

}  // namespace zel::node
