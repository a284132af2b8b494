#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include "runtime/core/raise.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "tests/unit/gc-fixture.h"

using namespace zel;

namespace {

using Gc = GcFixture;

u8 pattern(u32 seed, u32 i) { return static_cast<u8>(seed * 31 + i * 7 + 1); }

// A byte series of `size` bytes filled with the pattern of `seed`.
Node make_bytes(u32 size, u32 seed) {
    Node n = memory::alloc_bytes(size);
    Buffer* b = node::buffer(n);
    for (u32 i = 0; i < size; ++i) b->data()[i] = pattern(seed, i);
    b->tail = size;
    return n;
}

// The checks are not inlined: a node they read must not linger in the test's registers.
__attribute__((noinline)) bool has_pattern(Node n, u32 size, u32 seed) {
    if (!node::is_live(n)) return false;
    Buffer* b = node::buffer(n);
    if (b->used() != size || !(b->flags & bufferflag::in_use) || b->node != n) return false;
    for (u32 i = 0; i < size; ++i)
        if (b->data()[i] != pattern(seed, i)) return false;
    return true;
}

__attribute__((noinline)) u32 live_count(const std::vector<Node>& nodes) {
    return static_cast<u32>(std::count_if(nodes.begin(), nodes.end(), node::is_live));
}

__attribute__((noinline)) void make_garbage(std::vector<Node>& out, u32 count) {
    for (u32 i = 0; i < count; ++i) out.push_back(make_bytes(40 + i % 100, i));
}

}  // namespace

TEST_F(Gc, LocalNodeAndRawPointerSurvive) {
    std::vector<Node> garbage;
    make_garbage(garbage, 200);
    Node local = make_bytes(300, 1);
    // Only a pointer into the data of this one is kept, not its node.
    u8* raw = [&]() __attribute__((noinline)) { return node::buffer(make_bytes(500, 2))->data() + 123; }();
    make_garbage(garbage, 200);
    collect();
    // The scan promises that nothing referenced is lost. It cannot promise that all the
    // garbage goes: a stale word the compiler left on the stack may still name some of it.
    EXPECT_LE(live_count(garbage), 4u);
    EXPECT_TRUE(has_pattern(local, 300, 1));
    const Buffer* pointed = reinterpret_cast<const Buffer*>(raw - 123) - 1;
    EXPECT_TRUE(has_pattern(pointed->node, 500, 2)) << "a buffer pointed into is kept";
    EXPECT_EQ(node::buffer(pointed->node)->data() + 123, raw) << "and does not move";
}

TEST_F(Gc, UnreachableSeriesAreFreedAndTheirNodesReused) {
    keep(block_cell(make_bytes(64, 9)));
    u32 nodes_before = memory::stats().nodes_used;
    u64 bytes_before = gc::stats().bytes_in_use;
    std::vector<Node> garbage;
    make_garbage(garbage, 500);
    collect();
    EXPECT_EQ(live_count(garbage), 0u);
    EXPECT_EQ(memory::stats().nodes_used, nodes_before);
    EXPECT_EQ(gc::stats().bytes_in_use, bytes_before);
    std::vector<Node> again;
    make_garbage(again, 500);
    std::sort(garbage.begin(), garbage.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, garbage) << "freed nodes are taken again before fresh ones";
}

// Frames that hold live nodes keep their dead ones after a collection until their slots are
// needed: those read as dead at once, and are all taken again before any new frame.
TEST_F(Gc, DeadNodesReadDeadAndAreTakenAgainBeforeNewFrames) {
    std::vector<Node> garbage;
    make_garbage(garbage, node::slots_per_frame);
    keep(block_cell(make_bytes(64, 9)));
    make_garbage(garbage, 2 * node::slots_per_frame);
    const u32 frames = node::list.count;
    collect();
    EXPECT_EQ(live_count(garbage), 0u);
    EXPECT_EQ(node::list.count, frames);
    std::vector<Node> again;
    make_garbage(again, static_cast<u32>(garbage.size()));
    EXPECT_EQ(node::list.count, frames);
    std::sort(garbage.begin(), garbage.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, garbage);
    EXPECT_EQ(live_count(again), again.size());
}

TEST_F(Gc, RecyclingTwiceFreesNothingTheSecondTime) {
    keep(block_cell(make_bytes(64, 9)));
    std::vector<Node> garbage;
    make_garbage(garbage, 100);
    collect();
    gc::Stats first = gc::stats();
    collect();
    gc::Stats second = gc::stats();
    EXPECT_EQ(second.collections, first.collections + 1);
    EXPECT_EQ(second.bytes_in_use, first.bytes_in_use);
    EXPECT_EQ(second.memory.nodes_used, first.memory.nodes_used);
}

TEST_F(Gc, CompactionMovesLiveBuffersAndKeepsTheirData) {
    // Kept and dropped series alternate, across several frames (some 2.8 MB, more than the
    // first frame holds).
    struct Kept {
        Node node;
        u32 size;
        const Buffer* was_at;
    };
    std::vector<Kept> kept;
    std::vector<Node> dropped;
    [&]() __attribute__((noinline)) {
        for (u32 i = 0; i < 6000; ++i) {
            u32 size = 16 + (i * 37) % 900;
            Node n = make_bytes(size, i);
            if (i % 2) {
                dropped.push_back(n);
            } else {
                keep(block_cell(n));
                kept.push_back({n, size, nullptr});
            }
        }
    }();
    ASSERT_GT(memory::stats().series_frames, 1u);
    for (Kept& k : kept) k.was_at = node::buffer(k.node);
    u64 before = gc::stats().bytes_in_use;
    collect();
    u32 moved = 0;
    for (u32 i = 0; i < kept.size(); ++i) {
        ASSERT_TRUE(has_pattern(kept[i].node, kept[i].size, 2 * i)) << i;
        if (node::buffer(kept[i].node) != kept[i].was_at) ++moved;
    }
    EXPECT_GT(moved, kept.size() / 2);
    EXPECT_EQ(live_count(dropped), 0u);
    EXPECT_LT(gc::stats().bytes_in_use, before / 2 + before / 8);
    // The frames are still walkable buffer by buffer after the gaps left by pinned buffers.
    [&]() __attribute__((noinline)) {
        Node fresh = make_bytes(100, 7);
        collect();
        EXPECT_TRUE(has_pattern(fresh, 100, 7));
    }();
    for (u32 i = 0; i < kept.size(); ++i) ASSERT_TRUE(has_pattern(kept[i].node, kept[i].size, 2 * i)) << i;
    // Emptied frames go back to the system; one stays.
    clear_root();
    collect();
    EXPECT_EQ(memory::stats().series_frames, 1u);
    EXPECT_EQ(memory::stats().nodes_used, 1u);
}

namespace {

u64 series_frame_bytes() {
    u64 total = 0;
    for (memory::SeriesFrame* f = memory::root.first_frame; f; f = f->next) total += f->total;
    return total;
}

// Buffer addresses stay in this helper's frame, which the next collection's stack wipe
// clears: one left in the test's own frame would pin whatever comes to lie there.
__attribute__((noinline)) u64 footprints(const std::vector<Node>& nodes) {
    u64 bytes = 0;
    for (Node n : nodes) bytes += buffer_footprint(node::buffer(n)->size);
    return bytes;
}

u32 sample_size(u32 i) { return 16 + (i * 37) % 900; }

}  // namespace

TEST_F(Gc, CompactionReturnsMemoryToNearTheLiveSize) {
    // Survivors scattered through many frames of garbage move into the free tails of the
    // frames before them, so the frames they leave empty go back to the system. What is
    // left: the live bytes, the free tail of the last frame they fill, and the frames that
    // stale words on the stack may hold, each by pinning a buffer in it (two at most here).
    struct Row {
        u32 keep_one_in;
        u32 min_frames_before;
    };
    for (const Row& row : {Row{10, 7}, Row{3, 7}}) {
        clear_root();
        collect();
        std::vector<Node> kept{root.w2};
        [&]() __attribute__((noinline)) {
            for (u32 i = 0; i < 30000; ++i) {
                Node n = make_bytes(sample_size(i), i);
                if (i % row.keep_one_in) continue;
                keep(block_cell(n));
                kept.push_back(n);
            }
        }();
        ASSERT_GE(memory::stats().series_frames, row.min_frames_before);
        collect();
        for (u32 k = 1; k < kept.size(); ++k) {
            u32 i = (k - 1) * row.keep_one_in;
            ASSERT_TRUE(has_pattern(kept[k], sample_size(i), i)) << i;
        }
        const u64 frame = memory::frame_size + sizeof(memory::SeriesFrame);
        EXPECT_LE(series_frame_bytes(), footprints(kept) + 3 * frame) << "one in " << row.keep_one_in;
    }
}

TEST_F(Gc, PinnedBuffersStayWhileTheOthersMoveAcrossFrames) {
    // Raw pointers into survivors spread over every frame pin those buffers: the rest
    // moves around them, and the frames stay walkable for the next collections.
    static u8* raw[24];
    std::vector<Node> kept;
    [&]() __attribute__((noinline)) {
        for (u32 i = 0; i < 12000; ++i) {
            Node n = make_bytes(sample_size(i), i);
            if (i % 5) continue;
            keep(block_cell(n));
            kept.push_back(n);
            if (i % 500 == 0) raw[i / 500] = node::buffer(n)->data();
        }
    }();
    ASSERT_GE(memory::stats().series_frames, 3u);
    gc::add_native_range(raw, sizeof raw);
    for (u32 round = 0; round < 3; ++round) {
        collect();
        for (u32 i = 0; i < kept.size(); ++i)
            ASSERT_TRUE(has_pattern(kept[i], sample_size(i * 5), i * 5)) << "round " << round;
        for (u32 p = 0; p < 24; ++p) EXPECT_EQ(node::buffer(kept[p * 100])->data(), raw[p]) << p;
    }
    gc::remove_native_range(raw);
}

namespace {

// A tree: a block of `width` blocks, each holding `width` byte series and an integer.
Node make_tree(u32 width, u32 seed) {
    Node top = memory::alloc_cells(0);
    for (u32 i = 0; i < width; ++i) {
        Node child = memory::alloc_cells(1);
        for (u32 j = 0; j < width; ++j) {
            Node text = make_bytes(20 + j, seed + i * width + j);
            *series_buffer::append_cell(block_cell(child)) = Cell{header_of(Type::string), 0, text, 0};
        }
        *series_buffer::append_cell(block_cell(child)) = Cell{header_of(Type::integer), 0, seed + i, 0};
        *series_buffer::append_cell(block_cell(top)) = block_cell(child);
    }
    return top;
}

bool tree_intact(Node top, u32 width, u32 seed) {
    Buffer* t = node::buffer(top);
    if (t->used() != width * sizeof(Cell)) return false;
    for (u32 i = 0; i < width; ++i) {
        Buffer* c = node::buffer(t->cells()[i].w2);
        if (c->used() != (width + 1) * sizeof(Cell)) return false;
        for (u32 j = 0; j < width; ++j)
            if (!has_pattern(c->cells()[j].w2, 20 + j, seed + i * width + j)) return false;
        if (c->cells()[width].w2 != seed + i) return false;
    }
    return true;
}

__attribute__((noinline)) void churn(u32 round) {
    std::vector<Node> garbage;
    make_garbage(garbage, 50 + round * 7);
    make_tree(4, round);
}

}  // namespace

TEST_F(Gc, NestedBlocksSurviveCollectionsWithChurn) {
    constexpr u32 width = 12;
    // The tree is replaced now and then, the old one becoming garbage. The helpers keep
    // the test's own frame free of nodes.
    auto replace_tree = [this](u32 seed) __attribute__((noinline)) {
        node::buffer(root.w2)->tail = 0;
        keep(block_cell(make_tree(width, seed)));
    };
    auto intact = [this](u32 seed) __attribute__((noinline)) {
        return tree_intact(root_at(0).w2, width, seed);
    };
    u32 seed = 1000;
    replace_tree(seed);
    for (u32 round = 0; round < 40; ++round) {
        churn(round);
        if (round % 10 == 5) {
            seed = 2000 + round;
            replace_tree(seed);
        }
        collect();
        ASSERT_TRUE(intact(seed)) << "round " << round;
    }
    // The root block, the tree's top, its children and their series.
    EXPECT_EQ(memory::stats().nodes_used, 1 + 1 + width + width * width);
}

namespace {

// A block of `count` blocks, block i holding the integer i and a string of pattern i; its
// last block holds, after them, a chain of `depth` blocks, each holding the next.
__attribute__((noinline)) Node make_wide_and_deep(u32 count, u32 depth) {
    Node top = memory::alloc_cells(count);
    for (u32 i = 0; i < count; ++i) {
        Node child = memory::alloc_cells(2);
        *series_buffer::append_cell(block_cell(child)) = Cell{header_of(Type::integer), 0, i, 0};
        *series_buffer::append_cell(block_cell(child)) = Cell{header_of(Type::string), 0, make_bytes(20, i), 0};
        *series_buffer::append_cell(block_cell(top)) = block_cell(child);
    }
    Node link = node::buffer(top)->cells()[count - 1].w2;
    for (u32 d = 0; d < depth; ++d) {
        Node next = memory::alloc_cells(1);
        *series_buffer::append_cell(block_cell(link)) = block_cell(next);
        link = next;
    }
    return top;
}

__attribute__((noinline)) bool wide_and_deep_intact(Node top, u32 count, u32 depth) {
    Buffer* t = node::buffer(top);
    if (t->cell_count() != count) return false;
    for (u32 i = 0; i < count; ++i) {
        Node child = t->cells()[i].w2;
        if (!node::is_live(child)) return false;
        Buffer* c = node::buffer(child);
        if (c->cell_count() != (i + 1 == count ? 3u : 2u) || c->cells()[0].w2 != i) return false;
        if (!has_pattern(c->cells()[1].w2, 20, i)) return false;
    }
    Node link = t->cells()[count - 1].w2;
    for (u32 d = 0; d <= depth; ++d) {
        if (!node::is_live(link)) return false;
        Buffer* b = node::buffer(link);
        if (d == depth) return b->cell_count() == 0;
        link = b->cells()[b->cell_count() - 1].w2;
    }
    return true;
}

std::size_t heap_bytes_while_collecting = 0;
void note_heap_bytes(void*) { heap_bytes_while_collecting = heap::bytes_in_use(); }

}  // namespace

// Marking descends into a block's blocks as it meets them, the rest of the block waiting:
// its working list holds entries per level of nesting, not one per block of a block with
// a hundred thousand (a collection at a limit on the address space finds no room for such
// a list). Every block, however wide or deep, is still marked.
TEST_F(Gc, MarkingAWideBlockTakesRoomForItsDepthOnly) {
    constexpr u32 count = 100000;
    constexpr u32 depth = 2000;
    gc::add_weak_callback(note_heap_bytes);
    collect();
    const std::size_t bytes_before = heap_bytes_while_collecting;
    [this]() __attribute__((noinline)) { keep(block_cell(make_wide_and_deep(count, depth))); }();
    std::vector<Node> garbage;
    make_garbage(garbage, 1000);
    collect();
    gc::remove_weak_callback(note_heap_bytes);
    EXPECT_LT(heap_bytes_while_collecting - bytes_before, std::size_t{64} << 10);
    EXPECT_TRUE(wide_and_deep_intact(root_at(0).w2, count, depth));
    EXPECT_LE(live_count(garbage), 4u);
    collect();
    EXPECT_TRUE(wide_and_deep_intact(root_at(0).w2, count, depth));
}

TEST_F(Gc, BigBuffersAreSweptWhenUnreachable) {
    std::vector<Node> garbage;
    [&]() __attribute__((noinline)) {
        garbage.push_back(make_bytes(memory::frame_size, 3));
        garbage.push_back(make_bytes(memory::frame_size + 4096, 4));
    }();
    keep(block_cell(make_bytes(memory::frame_size * 2, 5)));
    ASSERT_EQ(memory::stats().big_buffers, 3u);
    collect();
    EXPECT_EQ(memory::stats().big_buffers, 1u);
    EXPECT_EQ(live_count(garbage), 0u);
    EXPECT_TRUE(has_pattern(root_at(0).w2, memory::frame_size * 2, 5));
}

// Marking leaves its marks in nodes, in the frames' maps of live buffers and in the flags of
// big and tracked-heap buffers; each collection must find all of them clear again, or a
// series it reaches would seem marked already and be lost. Every kind of series lives
// through rounds of garbage of every kind, and the garbage goes each time.
TEST_F(Gc, EveryKindOfLiveSeriesSurvivesRoundsOfGarbage) {
    static u8* raw[1];
    static Node held;
    [this]() __attribute__((noinline)) {
        keep(block_cell(make_bytes(300, 1)));
        keep(block_cell(make_bytes(memory::frame_size + 100, 2)));
        keep(block_cell(make_bytes(500, 3)));
        raw[0] = node::buffer(root_at(2).w2)->data();
        const Node fixed = memory::alloc_series_in_heap(1, sizeof(Cell), 0);
        held = make_bytes(70, 4);
        *series_buffer::append_cell(node::buffer(fixed)) = Cell{header_of(Type::binary), 0, held, 0};
    }();
    gc::add_native_range(raw, sizeof raw);
    collect();
    const u32 nodes = memory::stats().nodes_used;
    const u32 bigs = memory::stats().big_buffers;
    for (u32 round = 0; round < 3; ++round) {
        std::vector<Node> garbage;
        [&]() __attribute__((noinline)) {
            make_garbage(garbage, 3000);
            garbage.push_back(make_bytes(memory::frame_size, 5));
            make_garbage(garbage, 3000);
        }();
        collect();
        EXPECT_EQ(live_count(garbage), 0u) << "round " << round;
        EXPECT_EQ(memory::stats().nodes_used, nodes) << "round " << round;
        EXPECT_EQ(memory::stats().big_buffers, bigs) << "round " << round;
        ASSERT_TRUE(has_pattern(root_at(0).w2, 300, 1)) << "round " << round;
        ASSERT_TRUE(has_pattern(root_at(1).w2, memory::frame_size + 100, 2)) << "round " << round;
        ASSERT_TRUE(has_pattern(root_at(2).w2, 500, 3)) << "round " << round;
        EXPECT_EQ(node::buffer(root_at(2).w2)->data(), raw[0]) << "the pinned series stays";
        ASSERT_TRUE(has_pattern(held, 70, 4)) << "round " << round;
    }
    gc::remove_native_range(raw);
}

namespace {

// A hand-made weak table, like the ownership table: it names series without keeping them.
struct WeakTable {
    Node entries[4];
    u32 dropped;
};

void drop_dead_entries(void* data) {
    auto* t = static_cast<WeakTable*>(data);
    for (Node& n : t->entries)
        if (n && !gc::is_marked(n)) {
            n = 0;
            ++t->dropped;
        }
}

Node kept_by_callback;
void mark_kept(void*) { gc::mark_series(kept_by_callback); }

}  // namespace

TEST_F(Gc, WeakCallbacksDropWhatNothingElseReaches) {
    static WeakTable table;
    table = WeakTable{};
    std::vector<Node> only_in_table;
    [&]() __attribute__((noinline)) {
        Node reached = make_bytes(30, 1);
        keep(block_cell(reached));
        table.entries[0] = reached;
        table.entries[1] = make_bytes(30, 2);
        table.entries[2] = make_bytes(30, 3);
        only_in_table = {table.entries[1], table.entries[2]};
    }();
    gc::add_weak_callback(drop_dead_entries, &table);
    collect();
    gc::remove_weak_callback(drop_dead_entries, &table);
    EXPECT_EQ(table.dropped, 2u);
    EXPECT_EQ(table.entries[1], 0u);
    EXPECT_EQ(table.entries[2], 0u);
    EXPECT_EQ(live_count(only_in_table), 0u);
    EXPECT_TRUE(has_pattern(table.entries[0], 30, 1));
}

TEST_F(Gc, MarkCallbacksKeepWhatTheirModuleHolds) {
    [] () __attribute__((noinline)) { kept_by_callback = make_bytes(50, 4); }();
    gc::add_mark_callback(mark_kept);
    collect();
    EXPECT_TRUE(has_pattern(kept_by_callback, 50, 4));
    gc::remove_mark_callback(mark_kept);
    collect();
    EXPECT_FALSE(node::is_live(kept_by_callback));
}

// A series in the tracked heap is a root of its own: what it holds lives through the first
// collection and every later one (each must find it unmarked again), while a series made
// beside it that nothing holds goes. The nodes are kept where the stack scan cannot see them.
TEST_F(Gc, ATrackedHeapSeriesKeepsWhatItHoldsThroughEveryCollection) {
    static Node held;
    static Node dropped;
    [] () __attribute__((noinline)) {
        const Node fixed = memory::alloc_series_in_heap(4, sizeof(Cell), 0);
        held = make_bytes(70, 6);
        *series_buffer::append_cell(node::buffer(fixed)) = Cell{header_of(Type::binary), 0, held, 0};
        dropped = make_bytes(70, 7);
    }();
    for (int round = 0; round < 3; ++round) {
        collect();
        EXPECT_TRUE(has_pattern(held, 70, 6)) << "collection " << round;
    }
    EXPECT_FALSE(node::is_live(dropped));
}

TEST_F(Gc, RegisteredNativeRangesAreScannedLikeTheStack) {
    static Node held[3];
    std::vector<Node> nodes;
    [&]() __attribute__((noinline)) {
        held[1] = make_bytes(40, 5);
        nodes.push_back(held[1]);
    }();
    gc::add_native_range(held, sizeof held);
    collect();
    EXPECT_TRUE(has_pattern(nodes[0], 40, 5));
    gc::remove_native_range(held);
    collect();
    EXPECT_EQ(live_count(nodes), 0u);
}

TEST_F(Gc, RunningOutOfMemoryInACollectionIsFatal) {
    auto fail = [](void*) { memory::raise_no_memory(); };
    EXPECT_EXIT(
        {
            gc::add_mark_callback(fail);
            gc::recycle();
        },
        ::testing::ExitedWithCode(94), "out of memory");
}

TEST_F(Gc, RegistriesHoldAHundredEntries) {
    static Cell cells[gc::registry_capacity + 1];
    // The fixture's root block holds the first entry.
    for (u32 i = 1; i < gc::registry_capacity; ++i) gc::add_root_cells(&cells[i], 1);
    bool limit_hit = false;
    try {
        gc::add_root_cells(&cells[0], 1);
    } catch (const ErrorThrow& e) {
        limit_hit = e.id == ErrorId::internal_limit_hit;
    }
    EXPECT_TRUE(limit_hit);
    for (u32 i = 1; i < gc::registry_capacity; ++i) gc::remove_root_cells(&cells[i]);
    gc::add_root_cells(&cells[0], 1);
    gc::remove_root_cells(&cells[0]);
}

namespace {

std::vector<Node> tables_met;
void record_table(Node table) { tables_met.push_back(table); }

constexpr u32 wraps(Type t) { return static_cast<u32>(t) << 16; }

}  // namespace

TEST_F(Gc, CellsKeepTheSeriesTheirTypeNames) {
    struct Row {
        const char* what;
        u32 header;
        u32 word;  // payload word holding the node
        bool kept;
    };
    const u32 on_stack = cellflag::context_on_stack;
    const Row rows[] = {
        {"block! series", header_of(Type::block), 2, true},
        {"block! word 1", header_of(Type::block), 1, false},
        {"block! word 3", header_of(Type::block), 3, false},
        {"string! conversion buffer", header_of(Type::string), 3, true},
        {"symbol! name", header_of(Type::symbol), 3, true},
        {"word! context", header_of(Type::word), 1, true},
        {"word! word 2", header_of(Type::word), 2, false},
        {"issue!", header_of(Type::issue), 1, false},
        {"context! word table", header_of(Type::context), 1, true},
        {"context! values", header_of(Type::context), 2, true},
        {"context! values on the stack", header_of(Type::context) | on_stack, 2, false},
        {"op! of a function", header_of(Type::op) | wraps(Type::function), 1, true},
        {"op! of a native", header_of(Type::op) | wraps(Type::native), 1, false},
        {"op! record", header_of(Type::op) | wraps(Type::native), 3, true},
        {"function! extra block", header_of(Type::function), 3, true},
        {"object! handler block", header_of(Type::object), 3, true},
        {"object! word 2", header_of(Type::object), 2, false},
        {"hash! table", header_of(Type::hash), 3, true},
        {"event! from values", header_of(Type::event) | cellflag::event_from_values, 2, true},
        {"event! from a message", header_of(Type::event), 2, false},
        {"integer!", header_of(Type::integer), 2, false},
    };
    std::vector<Node> nodes;
    [&]() __attribute__((noinline)) {
        for (const Row& r : rows) {
            Node n = make_bytes(16, 0);
            Cell c{r.header, 0, 0, 0};
            (&c.w1)[r.word - 1] = n;
            keep(c);
            nodes.push_back(n);
        }
    }();
    for (Node table : {nodes[8], nodes[17]}) node::buffer(table)->flags |= bufferflag::table_record;
    tables_met.clear();
    gc::set_table_marker(record_table);
    collect();
    gc::set_table_marker(nullptr);
    for (u32 i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(node::is_live(nodes[i]), rows[i].kept) << rows[i].what;
    std::vector<Node> tables{nodes[8], nodes[17]};
    std::sort(tables_met.begin(), tables_met.end());
    EXPECT_EQ(tables_met, tables) << "the word table of a context and the table of a hash!";
}

TEST_F(Gc, StressModeCollectsAtEveryNthAllocation) {
    for (u32 every : {1u, 3u}) {
        clear_root();
        gc::set_enabled(true);
        gc::set_stress(every);
        u32 before = gc::collection_count();
        Node block = memory::alloc_cells(1);
        keep(block_cell(block));
        for (u32 i = 0; i < 200; ++i) {
            Node text = make_bytes(10 + i % 50, i);
            *series_buffer::append_cell(block_cell(block)) = Cell{header_of(Type::string), 0, text, 0};
        }
        gc::set_stress(0);
        gc::set_enabled(false);
        EXPECT_GE(gc::collection_count() - before, 200 / every) << every;
        Buffer* b = node::buffer(block);
        ASSERT_EQ(b->used(), 200 * sizeof(Cell)) << every;
        for (u32 i = 0; i < 200; ++i)
            ASSERT_TRUE(has_pattern(b->cells()[i].w2, 10 + i % 50, i)) << every << " " << i;
    }
}

// A series whose node only the C++ heap keeps, out of the collector's sight: a fault of
// the kind stress mode is there to show. Not inlined, so that no register or live stack
// slot of the test names it.
__attribute__((noinline)) void plant_unrooted(Node* hidden) { *hidden = make_bytes(64, 7); }

TEST_F(Gc, StressModeCollectsAtTheFirstAllocationOfEachPath) {
    // The allocation after the planting runs once: a period alone collects there only when
    // it happens to fall on it, the first allocation of a new path always does.
    const struct {
        u32 every;
        bool lost;
    } rows[] = {{1, true}, {3, true}, {1000000, true}, {0, false}};
    for (const auto& row : rows) {
        gc::set_enabled(true);
        gc::set_stress(row.every);
        const auto hidden = std::make_unique<Node>();
        plant_unrooted(hidden.get());
        wipe_stack();
        make_bytes(16, 1);
        EXPECT_EQ(!has_pattern(*hidden, 64, 7), row.lost) << "every " << row.every;
        gc::set_stress(0);
        gc::set_enabled(false);
        collect();
    }
}

TEST_F(Gc, CollectionsNeverNest) {
    static u32 inside_count;
    static bool was_inside;
    auto try_nested = [](void*) {
        was_inside = gc::in_collection();
        gc::collect_if_enabled();
        inside_count = gc::collection_count();
    };
    gc::set_enabled(true);
    u32 before = gc::collection_count();
    gc::add_mark_callback(try_nested);
    gc::collect_if_enabled();
    gc::remove_mark_callback(try_nested);
    EXPECT_TRUE(was_inside);
    EXPECT_EQ(inside_count, before);
    EXPECT_EQ(gc::collection_count(), before + 1);
    EXPECT_FALSE(gc::in_collection());
}

TEST_F(Gc, DisabledGuardRestoresTheSwitch) {
    for (bool on : {true, false}) {
        gc::set_enabled(on);
        try {
            gc::Disabled outer;
            EXPECT_FALSE(gc::enabled());
            {
                gc::Disabled inner;
            }
            EXPECT_FALSE(gc::enabled());
            throw Throw{ThrowCode::break_};
        } catch (const Throw&) {
        }
        EXPECT_EQ(gc::enabled(), on);
        u32 before = gc::collection_count();
        gc::collect_if_enabled();
        EXPECT_EQ(gc::collection_count(), before + (on ? 1 : 0));
    }
}

namespace {

u32 frames_holding(u64 bytes) {
    return static_cast<u32>((bytes + memory::frame_size - 1) / memory::frame_size);
}

// The process's resident bytes, as the system counts them.
u64 resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    u64 size = 0, pages = 0;
    statm >> size >> pages;
    return pages * static_cast<u64>(sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST_F(Gc, FramesACollectionEmptiedAreTakenAgainBeforeNewMemory) {
    // Two frames of live buffers, then three of garbage: the collection empties the frames
    // of garbage and keeps them (as many as stay in use) for the heap's next growth, so
    // that filling two frames again takes nothing more from the system. The kept frames
    // stay resident until the next collection, for a program allocating in waves to take
    // them back cleared; that one gives the pages of those still unused back to the
    // system, keeping their address space.
    clear_root();
    collect();
    const u32 size = 100000;
    u32 seed = 0;
    auto make = [&](u64 bytes, bool kept) __attribute__((noinline)) {
        for (u64 made = 0; made < bytes; made += buffer_footprint(size)) {
            const Node n = make_bytes(size, seed++);
            if (kept) keep(block_cell(n));
        }
    };
    make(2 * u64{memory::frame_size}, true);
    make(3 * u64{memory::frame_size}, false);
    ASSERT_GE(memory::stats().series_frames, 5u);
    const u64 resident = resident_bytes();
    collect();
    const u64 after_first = resident_bytes();
    EXPECT_GT(after_first + 3 * u64{memory::frame_size} / 2, resident) << "one frame given up, two kept resident";
    collect();
    EXPECT_LT(resident_bytes() + 3 * u64{memory::frame_size} / 2, after_first) << "the two kept frames' pages given back";
    const u64 taken = memory::stats().bytes_taken;
    const u32 frames = memory::stats().series_frames;
    make(2 * u64{memory::frame_size}, true);
    EXPECT_GT(memory::stats().series_frames, frames);
    EXPECT_EQ(memory::stats().bytes_taken, taken);
}

TEST_F(Gc, AMostlyLiveHeapGrowsByTheLiveBytesOneFrameAtATime) {
    // After a collection that leaves the frames full of live buffers, as many bytes as are
    // live may be allocated before the next one, so that marking them again is paid for by
    // as many new ones; the frames for that room are added only as they are filled.
    const u32 size = 4000;
    const u64 footprint = buffer_footprint(size);
    u32 seed = 0;
    auto keep_bytes = [&](u64 bytes) {
        for (u64 kept = 0; kept < bytes; kept += footprint) keep(block_cell(make_bytes(size, seed++)));
    };
    keep_bytes(6 * u64{memory::frame_size});
    gc::set_enabled(true);
    const u32 before = gc::collection_count();
    while (gc::collection_count() == before) keep_bytes(footprint);
    const u64 live = gc::stats().bytes_in_use;
    const u32 frames = memory::stats().series_frames;
    EXPECT_LE(frames, frames_holding(live) + 1) << "no frame is added before it is needed";
    keep_bytes(live - 2 * u64{memory::frame_size});
    EXPECT_EQ(gc::collection_count(), before + 1) << "the room for the live bytes comes before the next collection";
    EXPECT_GT(memory::stats().series_frames, frames);
    keep_bytes(4 * u64{memory::frame_size});
    EXPECT_EQ(gc::collection_count(), before + 2) << "and no more than that room";
    for (u32 i = 0; i < seed; i += 97) ASSERT_TRUE(has_pattern(root_at(i).w2, size, i)) << i;
}

// Frames filled with live buffers keep the few kilobytes at their ends that allocation left
// free: the first buffers of each next frame do not move there, which would leave as many
// bytes free at that frame's start and slide all its buffers down, and the next frame's,
// through the whole heap. With nothing dead, a collection moves nothing.
TEST_F(Gc, ACollectionMovesNoBufferOfFramesFullOfLiveOnes) {
    clear_root();
    collect();
    // Three frames of buffers of 64 bytes but for 100 of them, whose room stays at the end
    // of the frame made last, the lowest in address, where compaction starts.
    constexpr u32 size = 32;
    const u32 count = 3 * (memory::frame_size / static_cast<u32>(buffer_footprint(size))) - 100;
    // The cells naming them are in the tracked heap: no block grows among them.
    static Node fixed;
    fixed = memory::alloc_series_in_heap(count, sizeof(Cell), 0);
    [&]() __attribute__((noinline)) {
        for (u32 i = 0; i < count; ++i)
            *series_buffer::append_cell(node::buffer(fixed)) = Cell{header_of(Type::binary), 0, make_bytes(size, i), 0};
    }();
    ASSERT_GE(memory::stats().series_frames, 3u);
    std::vector<const Buffer*> before(count);
    for (u32 i = 0; i < count; ++i) before[i] = node::buffer(node::buffer(fixed)->cells()[i].w2);
    collect();
    u32 moved = 0;
    for (u32 i = 0; i < count; ++i) {
        const Node n = node::buffer(fixed)->cells()[i].w2;
        ASSERT_TRUE(has_pattern(n, size, i)) << i;
        moved += node::buffer(n) != before[i];
    }

    EXPECT_EQ(moved, 0u);
}

namespace {

// Bytes of the dead buffers that compaction left before pinned ones, in every frame.
__attribute__((noinline)) u64 gap_bytes() {
    u64 gaps = 0;
    for (memory::SeriesFrame* f = memory::root.first_frame; f; f = f->next)
        for (u8* p = f->start(); p < f->heap;) {
            const auto* b = reinterpret_cast<const Buffer*>(p);
            if (!(b->flags & bufferflag::in_use)) gaps += buffer_footprint(b->size);
            p += buffer_footprint(b->size);
        }
    return gaps;
}

}  // namespace

// Live buffers around one pinned buffer, garbage before or after them, made in a fresh
// runtime: after each of two collections no hole is left before the pinned buffer, which
// stayed, and every live buffer holds its data.
class GcPinned : public GcFixture {
protected:
    struct Layout {
        u64 garbage_before;
        u64 live_before;
        u64 live_after;
        u64 garbage_after;
    };

    void expect_no_hole(const Layout& layout) {
        const u32 size = 4000;
        static u8* raw[1];
        clear_root();
        collect();
        u32 seed = 0;
        u32 pin = 0;
        [&]() __attribute__((noinline)) {
            auto make = [&](u64 bytes, bool kept) {
                for (u64 made = 0; made < bytes; made += buffer_footprint(size)) {
                    const Node n = make_bytes(size, kept ? seed++ : 0);
                    if (kept) keep(block_cell(n));
                }
            };
            make(layout.garbage_before, false);
            make(layout.live_before, true);
            pin = seed;
            make(buffer_footprint(size), true);
            raw[0] = node::buffer(root_at(pin).w2)->data();
            make(layout.live_after, true);
            make(layout.garbage_after, false);
        }();
        gc::add_native_range(raw, sizeof raw);
        for (u32 round = 0; round < 2; ++round) {
            collect();
            EXPECT_LT(gap_bytes(), 2 * buffer_footprint(size)) << "round " << round;
            EXPECT_EQ(node::buffer(root_at(pin).w2)->data(), raw[0]);
            for (u32 i = 0; i < seed; ++i) ASSERT_TRUE(has_pattern(root_at(i).w2, size, i)) << i;
        }
        gc::remove_native_range(raw);
    }
};

TEST_F(GcPinned, AFrameHoldingAPinnedBufferKeepsItsLiveBuffersAroundIt) {
    // A frame and a half of live buffers, the last one pinned, then frames of garbage: the
    // pinned buffer's frame keeps the live buffers before it, whatever room the emptied
    // frames offer, rather than give them up and keep a hole of their size.
    expect_no_hole({0, 3 * u64{memory::frame_size} / 2, 0, 3 * u64{memory::frame_size}});
}

TEST_F(GcPinned, TheRoomBeforeAPinnedBufferTakesTheLiveBuffersAfterIt) {
    // Garbage, the pinned buffer, then twice as many live bytes: the live buffers after it
    // move into the room before it, rather than leave it a hole.
    expect_no_hole({u64{memory::frame_size} / 4, 0, u64{memory::frame_size} / 2, 0});
}
