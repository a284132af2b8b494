// Compaction of the series frames: the marked buffers move down in address order, across
// frames as well as within them, each to the lowest free address that holds it: first
// into the free tail of an earlier frame while that tail is not sparse (it holds at least
// memory::sparse_frame_bytes), then toward its own frame's start; a frame holding a pinned
// buffer is compacted within itself, its buffers sliding toward its start around the
// pinned ones. Their nodes are pointed at the new addresses (head and tail are offsets, so
// nothing inside a buffer changes). A pinned buffer stays where it is; the largest space
// left before one takes the buffers after it that fit, and what nothing moved into
// becomes one dead buffer, so frames stay walkable buffer by buffer. Unmarked
// buffers are garbage, passed over: their nodes are freed by the sweep of the node frames,
// which finds them by their own marks. Frames left empty are released while another one
// remains, so memory comes back to about the live size.
#include <cstring>

#include "runtime/memory/gc-phases.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"

namespace zel::gc {
namespace {

// The gap between the moved buffers and a pinned one: whole dead buffers, so at least a
// header's worth.
void fill_gap(u8* from, u8* to) {
    if (from == to) return;
    auto* gap = reinterpret_cast<Buffer*>(from);
    *gap = Buffer{};
    gap->size = static_cast<u32>(to - from) - static_cast<u32>(sizeof(Buffer));
}

// Buffers only move down. Most are small (a short string is 48 bytes): those are copied
// 16 bytes at a time, lowest first, which is right for overlapping ranges when the
// destination lies below, and spares a library call per buffer. Data areas are made in
// whole 16-byte units; a footprint that is not one goes the general way rather than lose
// its last bytes.
void move_buffer(u8* to, u8* from, u64 footprint) {
    if (to == from) return;
    struct alignas(16) Chunk {
        u64 low;
        u64 high;
    };
    if (footprint <= 8 * sizeof(Chunk) && footprint % sizeof(Chunk) == 0) {
        auto* d = reinterpret_cast<Chunk*>(to);
        const auto* s = reinterpret_cast<const Chunk*>(from);
        for (u64 i = 0; i < footprint / sizeof(Chunk); ++i) {
            const Chunk c = s[i];
            d[i] = c;
        }
    } else {
        std::memmove(to, from, footprint);
    }
    auto* moved = reinterpret_cast<Buffer*>(to);
    node::set_buffer(moved->node, moved);
}

// Where the next live buffer goes: `to` in `frame`, a frame walked already or the one being
// walked. Past `to`, the frame holds nothing live up to its end (an earlier frame) or up to
// the buffer being walked (its own frame).
struct Destination {
    memory::SeriesFrame* frame;
    u8* to;
};

class Compactor {
public:
    Compactor() : pin_(pins_begin()), pins_end_(pins_end()), dest_{memory::root.first_frame, memory::root.first_frame->start()} {}

    void frame(memory::SeriesFrame* f) {
        u8* top = f->heap;
        kept_ = f->start();
        // A pinned buffer keeps its frame, which no collection can give back while code runs
        // from it: moved out, the buffers around it would leave it all holes up to the pin
        // (an old frame of long-lived code and data, pinned by what runs at every collection,
        // kept holes as large as its contents) and fill the earlier frames' room as well.
        if (dest_.frame != f && holds_pin(f)) {
            dest_.frame->heap = dest_.to;
            dest_ = {f, f->start()};
        }
        // The live buffers, ascending, from the frame's map, which is cleared as it is read.
        u8* const base = f->start();
        const auto words = static_cast<u32>((static_cast<u64>(top - base) + 1023) / 1024);
        for (u32 w = 0; w < words; ++w) {
            u64 bits = f->live[w];
            if (!bits) continue;
            f->live[w] = 0;
            for (; bits; bits &= bits - 1) {
                u8* const p = base + (u64{w} * 64 + static_cast<u64>(__builtin_ctzll(bits))) * 16;
                auto* b = reinterpret_cast<Buffer*>(p);
                const u64 footprint = buffer_footprint(b->size);
                if (pinned(b)) keep_in_place(f, p, footprint);
                else place(f, p, footprint);
            }
        }
        if (dest_.frame != f) f->heap = kept_;
    }

    void finish() {
        dest_.frame->heap = dest_.to;
        fill_gap(gap_.to, gap_.end);
    }

private:
    bool holds_pin(memory::SeriesFrame* f) const {
        const Buffer* const* p = pin_;
        while (p < pins_end_ && reinterpret_cast<const u8*>(*p) < f->start()) ++p;
        return p < pins_end_ && reinterpret_cast<const u8*>(*p) < f->heap;
    }

    bool pinned(const Buffer* b) {
        while (pin_ < pins_end_ && *pin_ < b) ++pin_;
        return pin_ < pins_end_ && *pin_ == b;
    }

    // kept_ is the end of what the walked frame keeps while the destination lies in an
    // earlier frame: its pinned buffers only.
    void keep_in_place(memory::SeriesFrame* f, u8* p, u64 footprint) {
        if (dest_.frame == f) {
            offer_gap(dest_.to, p);
            dest_.to = p + footprint;
        } else {
            offer_gap(kept_, p);
        }
        kept_ = p + footprint;
    }

    // The space before a pinned buffer: the larger of it and the gap kept so far is kept for
    // the buffers still to come, the other becomes a dead buffer.
    void offer_gap(u8* from, u8* to) {
        if (to - from > gap_.end - gap_.to) {
            fill_gap(gap_.to, gap_.end);
            gap_ = {from, to};
        } else {
            fill_gap(from, to);
        }
    }

    // Whether a buffer fits the kept gap, leaving it full or room for a dead buffer's header.
    bool fits_gap(u64 footprint) const {
        const auto room = static_cast<u64>(gap_.end - gap_.to);
        return footprint <= room && (footprint == room || room - footprint >= sizeof(Buffer));
    }

    // A buffer that does not fit in an earlier frame's tail closes that frame: the
    // destination moves on frame by frame, at worst to the buffer's own frame. So does a
    // tail grown too small to be worth filling: the few bytes it would take from the next
    // frame would leave as many free at that frame's start, all of whose buffers would then
    // slide down to fill them, and so on through every later frame, at every collection.
    void place(memory::SeriesFrame* f, u8* p, u64 footprint) {
        if (fits_gap(footprint)) {
            move_buffer(gap_.to, p, footprint);
            gap_.to += footprint;
            return;
        }
        while (dest_.frame != f && (footprint > static_cast<u64>(dest_.frame->end - dest_.to) ||
                                    dest_.frame->end - dest_.to < memory::sparse_frame_bytes)) {
            dest_.frame->heap = dest_.to;
            dest_.frame = dest_.frame->next;
            dest_.to = dest_.frame == f ? kept_ : dest_.frame->heap;
        }
        move_buffer(dest_.to, p, footprint);
        dest_.to += footprint;
    }

    struct Gap {
        u8* to;
        u8* end;
    };

    const Buffer* const* pin_;
    const Buffer* const* const pins_end_;
    Destination dest_;
    u8* kept_ = nullptr;
    // The largest space left before a pinned buffer so far, below every buffer still to be
    // walked: what of it is still free, from `to`.
    Gap gap_{nullptr, nullptr};
};

}  // namespace

void compact() {
    if (!memory::root.first_frame) return;
    Compactor compactor;
    for (memory::SeriesFrame* f = memory::root.first_frame; f; f = f->next) compactor.frame(f);
    compactor.finish();
    memory::note_moves();
    for (memory::SeriesFrame* f = memory::root.first_frame; f;) {
        memory::SeriesFrame* next = f->next;
        f->kept = f->heap;
        if (f->heap == f->start() && memory::root.series_frame_count > 1) memory::release_series_frame(f);
        f = next;
    }
}

}  // namespace zel::gc
