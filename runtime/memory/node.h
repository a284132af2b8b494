// Nodes: the stable names of series. A node is a 32-bit id whose slot in the node table holds
// the address of its series buffer; values hold nodes, never buffer addresses, so a buffer
// may move (growth, compaction) while every value naming it stays valid. Nodes never move.
// Ids start at `base` so that small integers on the native stack are not taken for nodes.
// The table is one range of reserved address space indexed by id - base, so reaching a
// buffer is one load; node frame k owns the window of ids from base + (k << 14), which
// holds memory only while the frame exists. Under a limit on the address space the range
// is shorter, and so is the number of frames.
#pragma once
#include <cstdint>

#include "runtime/core/hot-inline.h"
#include "runtime/memory/buffer.h"

namespace zel::node {

constexpr Node base = 0x01000000;
constexpr u32 slot_bits = 14;                   // id = base + (frame number << 14) + slot
constexpr u32 slots_per_frame = 10000;
constexpr u32 max_frames = 1u << 16;
constexpr u32 no_slot = 0xFFFFFFFF;
// The frames whose windows of the table are made usable one at a time, in small pages; past
// them, a huge page of windows at a time (node.cpp says why).
constexpr u32 frames_in_small_pages = 64;

// A slot holds a buffer address (0 just after allocation) or, when free, the index of the
// next free slot shifted left by one with bit 0 set; buffers are 16-byte aligned, so bit 0
// tells the two apart.
using Slot = std::uintptr_t;

constexpr u32 mark_words = (slots_per_frame + 63) / 64;

// A frame hands out its slots in order before it takes freed ones back, so that only the
// pages of the slots in use are touched; a walk over a frame's slots stops at `fresh`.
struct Frame {
    Frame* next;  // creation order
    Frame* prev;
    u32 number;   // index in the frame table
    u32 slot_count;
    u32 free_head;  // first freed slot, no_slot when none
    u32 fresh;      // slots from here on were never taken: their pages stay untouched
    u32 used;
    bool idle;    // empty at the last collection, and not made current since
    // The last collection's dead nodes are still to be freed (free_dead says when).
    bool unswept;
    Slot* slots;  // its window of the table
    // The collector's marks, a bit per slot, set while marking. A collection leaves each
    // frame that holds a marked node unswept: its marks then tell its live nodes, and the
    // nodes taken from it since are marked as they are taken; its used slots left unmarked
    // are dead, and are freed when its slots are next needed (free_dead). The sweep reads
    // the marks and the slots in order, never the dead buffers, which lie all over the
    // series frames.
    u64 marks[mark_words];
};

// The frame of each frame number (null when the number is free).
extern Frame* frames[max_frames];
// The node table; null until the first frame is made.
extern Slot* table;
// The table's address less `base` slots: the slot of id n is at origin + n slots, reached
// with one indexed load and no subtraction of `base` first.
extern std::uintptr_t origin;

struct Frames {
    Frame* first;
    Frame* last;
    Frame* current;  // frame nodes are taken from
    u32 count;
};
extern Frames list;

ZEL_HOT_INLINE Slot& slot(Node n) { return *reinterpret_cast<Slot*>(origin + std::uintptr_t{n} * sizeof(Slot)); }
constexpr Slot free_link(u32 next) { return (Slot{next} << 1) | 1; }
constexpr u32 next_free(Slot s) { return static_cast<u32>(s >> 1); }
inline Node id_of(const Frame* f, u32 slot) { return base + (f->number << slot_bits) + slot; }
ZEL_HOT_INLINE Buffer* buffer(Node n) { return reinterpret_cast<Buffer*>(slot(n)); }
inline void set_buffer(Node n, Buffer* b) { slot(n) = reinterpret_cast<Slot>(b); }

// True when n names a node that is allocated (the collector's test for stack words).
bool is_live(Node n);
// A node's frame and its slot's index there; the frame null when the node names no slot
// handed out yet.
struct Place {
    Frame* frame;
    u32 index;
};
ZEL_HOT_INLINE Place place_of(Node n) {
    const u32 i = n - base;
    const u32 number = i >> slot_bits;
    if (number >= max_frames) return {nullptr, 0};
    Frame* const f = frames[number];
    const u32 index = i & ((1u << slot_bits) - 1);
    if (!f || index >= f->fresh) return {nullptr, 0};
    return {f, index};
}
// The collector's mark of a frame's slot, and the bit of its word that holds it.
ZEL_HOT_INLINE u64& mark_word(Frame* f, u32 index) { return f->marks[index / 64]; }
constexpr u64 mark_bit(u32 index) { return u64{1} << (index % 64); }
ZEL_HOT_INLINE bool marked_at(Place p) { return (mark_word(p.frame, p.index) & mark_bit(p.index)) != 0; }

// is_live inline, for the collector, which asks it of every node it reads from a cell.
inline bool is_live_inline(Node n) {
    const Place p = place_of(n);
    if (!p.frame) return false;
    const Slot s = p.frame->slots[p.index];
    if (s & 1) return false;
    // Unmarked in an unswept frame, a node given a buffer was found dead by the last
    // collection: its slot still names the buffer, which is gone.
    return !p.frame->unswept || !s || marked_at(p);
}

// Marks a live node for the collector: its buffer when the node was not marked yet, else
// null (a node that is not live, or not yet given a buffer, is never marked).
inline Buffer* mark(Node n) {
    const Place p = place_of(n);
    if (!p.frame) return nullptr;
    // A marked node is live: no node is freed while marking, and no frame is unswept then.
    u64& word = mark_word(p.frame, p.index);
    const u64 bit = mark_bit(p.index);
    if (word & bit) return nullptr;
    const Slot s = p.frame->slots[p.index];
    if ((s & 1) || !s) return nullptr;
    word |= bit;
    return reinterpret_cast<Buffer*>(s);
}
// Whether the collector marked a live node.
inline bool is_marked(Node n) { return is_live_inline(n) && marked_at(place_of(n)); }

Frame* make_frame();
// alloc when the current frame has no slot left: another frame with one, or a new frame.
Node alloc_in_another_frame();
// A slot of the current frame, freed ones first; inline, as every series takes one.
inline Node alloc() {
    Frame* const f = list.current;
    if (!f) [[unlikely]] return alloc_in_another_frame();
    u32 index = f->free_head;
    if (index != no_slot) {
        f->free_head = next_free(f->slots[index]);
    } else {
        if (f->fresh == f->slot_count) [[unlikely]] return alloc_in_another_frame();
        index = f->fresh++;
    }
    f->slots[index] = 0;
    if (f->unswept) mark_word(f, index) |= mark_bit(index);
    ++f->used;
    return id_of(f, index);
}
void free(Node n);
void release_frame(Frame* f);
// After marking: leaves each frame holding a marked node unswept, frees the nodes of the
// others, releases the empty frames that were idle since the last collection, and makes
// the first frame with a slot that is free or dead current.
void sweep_frames();
// Frees the dead nodes of the unswept frames and clears their marks: before marking, and
// before anything that reads every slot or counts the nodes in use.
void free_dead();
// Returns every frame to the operating system.
void release_all();
u32 used_count();

}  // namespace zel::node
