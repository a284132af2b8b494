/*
 * Checks two tables that tie values to things outside the collected heap. The first holds native
 * objects, each with a kind whose callback releases it; a handle cell carries the entry's index,
 * and a collection frees entries that no kept handle reaches. The second, externals, keeps cells
 * alive for native code until they are released by index. The callback used here records pointers
 * in a shared vector, so tests can check which objects were released, how often and in what order.
 * Both fixtures start their table after the collector's fixture and shut it down before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/raise.h"
#include "runtime/memory/externals.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/node.h"
#include "runtime/memory/resource.h"
#include "tests/unit/gc-fixture.h"

using namespace zel;

namespace {

std::vector<void*> released;
void record_release(void* data) { released.push_back(data); }

// The contents do not matter; the addresses serve as distinct data pointers.
int objects[8];  // stand-ins for native objects

class Resources : public GcFixture {
protected:
    void SetUp() override {
        GcFixture::SetUp();
        resource::init();
        released.clear();
        // The kinds are registered anew for each test, always in this order, so their ids are the
        // first two; the test of the kind limit counts on from 3.
        font = resource::register_kind("font", record_release);
        plain = resource::register_kind("plain", nullptr);
    }
    // The resource table is shut down before the base fixture, the reverse of the order in SetUp.
    void TearDown() override {
        resource::shutdown();
        GcFixture::TearDown();
    }

    // The last word of a handle cell is the index of its table entry.
    static Cell handle_cell(u32 index) { return Cell{header_of(Type::handle), 0, 0, index}; }

    u32 font = 0;
    u32 plain = 0;
};

std::vector<void*> data_of_kind(u32 kind) {
    // The callback captures nothing, so it needs a static vector to write to. Clearing it first
    // keeps results of an earlier call out, and the caller gets a copy.
    static std::vector<void*> seen;
    seen.clear();
    resource::for_each_of_kind(kind, [](void* data) { seen.push_back(data); });
    return seen;
}

}  // namespace

TEST_F(Resources, AddRemoveAndReplace) {
    u32 a = resource::add(&objects[0], font);
    u32 b = resource::add(&objects[1], plain);
    u32 c = resource::add(&objects[2], font);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(data_of_kind(font), (std::vector<void*>{&objects[2], &objects[0]})) << "newest first";
    EXPECT_STREQ(resource::kind_name(font), "font");

    // Releasing here would leave the entry pointing at an object that is already gone.
    resource::replace_data(a, &objects[0]);
    EXPECT_TRUE(released.empty()) << "the same data is not released";
    resource::replace_data(a, &objects[3]);
    EXPECT_EQ(released, std::vector<void*>{&objects[0]});

    // With false the entry is freed but the callback is not run, so &objects[2] never shows up in
    // the released list. With true the callback gets the current data, which for a is &objects[3]
    // since the replacement.
    resource::remove(c, false);
    resource::remove(a, true);
    EXPECT_EQ(released, (std::vector<void*>{&objects[0], &objects[3]}));
    EXPECT_TRUE(data_of_kind(font).empty());
    EXPECT_EQ(resource::entry(a).kind_word, resource::kindword::free);
    // c was freed first and a after it, so a is on top of the free list.
    EXPECT_EQ(resource::add(&objects[4], font), a) << "the last freed entry is taken first";
    EXPECT_EQ(resource::used_count(), 2u);
    resource::remove(b, true);  // a kind without a release callback
    EXPECT_EQ(released.size(), 2u);
}

TEST_F(Resources, ShutdownReleasesTheEntriesStillInUse) {
    resource::add(&objects[0], font);
    const u32 removed = resource::add(&objects[1], font);
    resource::add(&objects[2], plain);
    resource::add(&objects[3], font);
    resource::remove(removed, true);
    released.clear();
    resource::shutdown();
    // The entry of the plain kind was in use too, but its kind has no callback, so nothing is
    // recorded for it.
    EXPECT_EQ(released, (std::vector<void*>{&objects[3], &objects[0]})) << "each once, a removed one not again";
    // TearDown shuts the table down again, so it has to be set up once more here.
    resource::init();
}

TEST_F(Resources, TakingTheLastFreeEntryDoublesTheTable) {
    // Fills all entries but one; no growth may happen up to this point.
    for (u32 i = 0; i + 1 < resource::first_capacity; ++i)
        ASSERT_EQ(resource::add(&objects[i % 8], plain), i);
    EXPECT_EQ(resource::capacity(), resource::first_capacity);
    EXPECT_EQ(resource::add(&objects[0], font), resource::first_capacity - 1);
    // Growth comes with the add that takes the last free entry, not with the one after it: that
    // add still gets index first_capacity - 1, yet the capacity has already doubled.
    EXPECT_EQ(resource::capacity(), 2 * resource::first_capacity);
    EXPECT_EQ(resource::add(&objects[1], font), resource::first_capacity);
    EXPECT_EQ(resource::used_count(), resource::first_capacity + 1);
    EXPECT_EQ(data_of_kind(font), (std::vector<void*>{&objects[1], &objects[0]}));
}

TEST_F(Resources, KindsBeyondTwentyAreRefused) {
    // The fixture took ids 1 and 2, so the loop starts at 3 and uses up the ids through max_kinds.
    for (u32 k = 3; k <= resource::max_kinds; ++k) EXPECT_EQ(resource::register_kind("kind", nullptr), k);
    bool limit_hit = false;
    try {
        resource::register_kind("one too many", nullptr);
    } catch (const ErrorThrow& e) {
        limit_hit = e.id == ErrorId::internal_limit_hit;
    }
    EXPECT_TRUE(limit_hit);
}

TEST_F(Resources, CollectionReleasesWhatNoHandleReaches) {
    u32 stored = resource::add(&objects[0], font);
    u32 dropped = resource::add(&objects[1], font);
    u32 never_stored = resource::add(&objects[2], font);
    keep(handle_cell(dropped));
    // Dropped before any collection marked it, and never stored at all: both released by
    // the first collection.
    clear_root();
    keep(handle_cell(stored));
    collect();
    // Releases are expected newest first, as in the list of a kind.
    EXPECT_EQ(released, (std::vector<void*>{&objects[2], &objects[1]}));
    EXPECT_EQ(resource::entry(dropped).kind_word, resource::kindword::free);
    EXPECT_EQ(resource::entry(never_stored).kind_word, resource::kindword::free);
    collect();
    // A second collection must not release the same objects again, since their entries are free by
    // now.
    EXPECT_EQ(released.size(), 2u);
    EXPECT_FALSE(resource::entry(stored).kind_word & resource::kindword::marked) << "the sweep clears marks";
    // Dropped from the only value holding it: released once, by the next collection.
    clear_root();
    collect();
    collect();
    EXPECT_EQ(released, (std::vector<void*>{&objects[2], &objects[1], &objects[0]}));
    EXPECT_EQ(resource::entry(stored).kind_word, resource::kindword::free);
}

TEST_F(Resources, WhatANativeMakesLivesUntilItReturns) {
    // A native may collect before it stores the handle of what it made: its entries are
    // kept until it returns, and those of natives it called until they return.
    u32 stored = 0;
    {
        // While this object is in scope, entries made within it survive collections although no
        // handle to them has been kept.
        const resource::NativeCall outer;
        stored = resource::add(&objects[0], font);
        resource::add(&objects[1], font);
        collect();
        collect();
        // Two collections ran, so the protection must not be used up by the first.
        EXPECT_TRUE(released.empty());
        {
            const resource::NativeCall inner;
            resource::add(&objects[2], font);
        }
        try {
            // The raise leaves this scope by unwinding, which has to end the protection just as a
            // normal return does.
            const resource::NativeCall failing;
            resource::add(&objects[3], font);
            raise(ErrorId::internal_not_done);
        } catch (const ErrorThrow&) {
        }
        collect();
        // The entries of both inner calls are gone, while the two made directly under the outer
        // call are still held.
        EXPECT_EQ(released, (std::vector<void*>{&objects[3], &objects[2]}));
        // The handle is stored just before the outer call ends; from then on it alone keeps the
        // entry, and the other entry, &objects[1], goes with the next collection.
        keep(handle_cell(stored));
    }
    collect();
    EXPECT_EQ(released, (std::vector<void*>{&objects[3], &objects[2], &objects[1]}));
    EXPECT_EQ(resource::used_count(), 1u);
    clear_root();
    collect();
    EXPECT_EQ(released.size(), 4u);
}

TEST_F(Resources, HandlesWithoutAnEntryMarkNothing) {
    u32 index = resource::add(&objects[0], font);
    keep(handle_cell(0xFFFFFFFF));                   // -1: no entry
    keep(handle_cell(resource::capacity() + 5));     // beyond the table
    keep(handle_cell(index));
    // Removed without release, so the released list stays empty unless the collection wrongly acts
    // on the stale handle kept below.
    resource::remove(index, false);
    keep(handle_cell(index));                        // a freed entry
    collect();
    EXPECT_EQ(resource::entry(index).kind_word, resource::kindword::free);
    EXPECT_EQ(resource::used_count(), 0u);
    EXPECT_TRUE(released.empty());
}

TEST_F(Resources, MarkReplacesDataWithoutReleasing) {
    u32 index = resource::add(&objects[0], font);
    EXPECT_TRUE(resource::mark(index, &objects[1]));
    // A null pointer is answered with false and leaves the data from the call before in place.
    EXPECT_FALSE(resource::mark(index, nullptr));
    EXPECT_EQ(resource::entry(index).data, &objects[1]);
    EXPECT_TRUE(released.empty());
}

namespace {

class Externals : public GcFixture {
protected:
    void SetUp() override {
        GcFixture::SetUp();
        externals::init();
    }
    void TearDown() override {
        externals::shutdown();
        GcFixture::TearDown();
    }
};

Cell integer(u32 v) { return Cell{header_of(Type::integer), 0, v, 0}; }

}  // namespace

TEST_F(Externals, StoreReleaseAndReuse) {
    EXPECT_EQ(externals::store(integer(10)), 1u);
    EXPECT_EQ(externals::store(integer(20)), 2u);
    EXPECT_EQ(externals::store(integer(30)), 3u);
    // Indexes start at 1, so 0 can stand for no entry, and releasing it must not put a slot on the
    // free list.
    externals::release(0);
    EXPECT_EQ(externals::store(integer(40)), 4u) << "releasing 0 frees nothing";
    externals::release(2);
    externals::release(1);
    // Slots are reused last freed first: after releasing 2 and then 1, the next values get 1, then
    // 2, and then the unused 5.
    EXPECT_EQ(externals::store(integer(50)), 1u);
    EXPECT_EQ(externals::store(integer(60)), 2u);
    EXPECT_EQ(externals::store(integer(70)), 5u);
    EXPECT_EQ(externals::cell_at(3)->w2, 30u);
    EXPECT_EQ(externals::cell_at(2)->w2, 60u);
}

TEST_F(Externals, AFullTableDoublesAndKeepsItsValues) {
    for (u32 i = 1; i <= externals::first_size; ++i) ASSERT_EQ(externals::store(integer(i)), i);
    EXPECT_EQ(externals::store(integer(1000)), externals::first_size + 1);
    Buffer* b = node::buffer(externals::block().w2);
    // The used size covers all slots of the doubled table, not just the filled ones.
    EXPECT_EQ(b->used(), 2 * externals::first_size * sizeof(Cell));
    for (u32 i = 1; i <= externals::first_size; ++i) ASSERT_EQ(externals::cell_at(i)->w2, i);
    EXPECT_EQ(externals::cell_at(externals::first_size + 1)->w2, 1000u);
    EXPECT_EQ(externals::store(integer(1001)), externals::first_size + 2);
}

TEST_F(Externals, StoredValuesLiveUntilReleased) {
    std::vector<Node> nodes;
    // The lambda is kept out of line so that its locals live in a frame that has ended before the
    // collection runs. The node is noted in the vector for the checks afterwards.
    u32 index = [&]() __attribute__((noinline)) {
        Node n = memory::alloc_cells(2);
        nodes.push_back(n);
        return externals::store(block_cell(n));
    }();
    collect();
    EXPECT_TRUE(node::is_live(nodes[0]));
    // The stored cell still names the same node after the collection.
    EXPECT_EQ(externals::cell_at(index)->w2, nodes[0]);
    externals::release(index);
    collect();
    EXPECT_FALSE(node::is_live(nodes[0]));
}
