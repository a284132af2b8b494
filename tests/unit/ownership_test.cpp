/*
 * Claims blocks and strings for made-up owners, runs series actions on them through the action
 * table, and checks which change events reach the hook and which owner each series reports. The
 * fixture installs record_event as the hook before each test, so the event list holds what the
 * actions reported, in order. Later tests put in a hook that itself shortens the series, or run
 * the collector and look at which claims are left and how many bytes they take. Owners are bare
 * object cells, so no handler code runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datatypes/ownership.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/names/symbol.h"
#include "runtime/text/cycle.h"
#include "tests/unit/series-fixture.h"

using namespace zel;

namespace {

// A stand-in for an object with on-deep-change*: records each call as
// "owner-tag field action index part".
std::vector<std::string> events;

// The two unnamed cells are left out of the text, so these tests do not check them. Word 2 of a
// word cell is its symbol, which is how both names are found.
void record_event(const Cell& owner, const Cell& word, const Cell&, const Cell& action, const Cell&, i32 index,
                  i32 part) {
    events.push_back(std::to_string(owner.w1) + " " + std::string(symbol::name(word.w2)) + " " +
                     std::string(symbol::name(action.w2)) + " " + std::to_string(index) + " " + std::to_string(part));
}

}  // namespace

class OwnershipTest : public SeriesFixture {
protected:
    void SetUp() override {
        SeriesFixture::SetUp();
        ownership::init();
        ownership::deep_change_hook = record_event;
        events.clear();
    }
    // The hook goes before the base tears down, so nothing done there or in a later test reaches
    // record_event or a test's own lambda.
    void TearDown() override {
        ownership::deep_change_hook = nullptr;
        SeriesFixture::TearDown();
    }
    // An owner with a handler block (word 3 not 0), told apart by word 1.
    static Cell owner(u32 tag) { return Cell{header_of(Type::object), tag, 0, 1}; }
};

TEST_F(OwnershipTest, ChangesNotifyBeforeAndAfterWithTheFieldWord) {
    const Cell inner = block_of({i(1)});
    Cell field = block_of({i(0), inner});
    // Claiming the outer block claims the block inside it too, under the same owner and word; that
    // is why the change to `inner` below is reported as "7 items".
    ownership::claim(field, owner(7), w("items"));

    Cell s = field;
    const Cell five = i(5);
    // The block held two values, so the append reports index 2, the zero-based place of the new
    // value, and a part of 1.
    row(Type::block).on_insert(&s, &five, -1, false, 1, true);
    Cell nested = inner;
    // `inner` held one value and a duplication count of 2 puts in two more: index 1, part 2.
    row(Type::block).on_insert(&nested, &five, -1, false, 2, true);
    Cell taken = field;
    // The outer block now has three values; taking the last reports index 2 and part 1.
    row(Type::block).on_take(&taken, nullptr, false, true);
    const std::vector<std::string> expected = {
        "7 items append 2 1", "7 items appended 2 1", "7 items append 1 2",
        "7 items appended 1 2", "7 items take 2 1", "7 items taken 2 1",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(ownership::owner_of(inner.w2)->w1, 7u);
}

TEST_F(OwnershipTest, SelfContainingBlocksFirstOwnerAndRelease) {
    Cell self = block_of({i(1)});
    // The block is now [1 itself], so a claim that followed its contents without tracking cycles
    // would not end.
    block::append_value(self, self);
    ownership::claim(self, owner(1), w("a"));
    EXPECT_EQ(cycle::depth(), 0u);
    // A series keeps its first owner: this second claim changes nothing.
    ownership::claim(self, owner(2), w("b"));
    EXPECT_EQ(ownership::owner_of(self.w2)->w1, 1u);

    Cell s = self;
    // The part is the count of values: 2 before the clear (the 1 and the block itself), 0 after
    // it.
    row(Type::block).on_clear(&s);
    EXPECT_EQ(events, (std::vector<std::string>{"1 a clear 0 2", "1 a cleared 0 0"}));

    ownership::release(self);
    EXPECT_EQ(ownership::owner_of(self.w2), nullptr);
    events.clear();
    const Cell one = i(1);
    row(Type::block).on_insert(&s, &one, -1, false, 1, true);
    EXPECT_TRUE(events.empty());

    // A copy of an owned series is not owned.
    Cell text = string_of("abc");
    ownership::claim(text, owner(3), w("t"));
    Cell copied;
    row(Type::series).on_copy(&text, &copied, nullptr, false, nullptr);
    // Since a first owner is kept, the copy can report owner 4 only if it did not carry over owner
    // 3.
    ownership::claim(copied, owner(4), w("u"));
    EXPECT_EQ(ownership::owner_of(copied.w2)->w1, 4u);
}

TEST_F(OwnershipTest, AnOwnerReleasesOnlyWhatItClaimed) {
    Cell first = string_of("first");
    ownership::claim(first, owner(2), w("f"));
    const Cell inner = block_of({i(1)});
    Cell outer = block_of({inner, first});
    // The claim goes into `outer` and takes `inner`, but passes over `first`, which owner 2
    // already holds.
    ownership::claim(outer, owner(1), w("a"));

    // Another owner lets go of nothing of it.
    Cell held = outer;
    // Owner 2 does hold `first` inside `outer`, yet `first` still has that owner at the end: a
    // release by an owner that does not hold the outer block leaves its contents alone too.
    ownership::release_from(held, owner(2));
    EXPECT_EQ(ownership::owner_of(outer.w2)->w1, 1u);
    EXPECT_EQ(ownership::owner_of(inner.w2)->w1, 1u);

    // The claiming owner lets go of the value and what is inside it, but for the series
    // that was another's before.
    ownership::release_from(held, owner(1));
    EXPECT_EQ(ownership::owner_of(outer.w2), nullptr);
    EXPECT_EQ(ownership::owner_of(inner.w2), nullptr);
    // The buffer carries its own owned flag, which must go together with the claim.
    EXPECT_FALSE(ownership::owned(node::buffer(inner.w2)));
    EXPECT_EQ(ownership::owner_of(first.w2)->w1, 2u);
    Cell s = first;
    const Cell x = string_of("x");
    // The string "first" has 5 characters, so the appended one is at index 5.
    row(Type::string).on_append(&s, &x, -1, false, 1, true);
    EXPECT_EQ(events, (std::vector<std::string>{"2 f append 5 1", "2 f appended 5 1"}));
}

TEST_F(OwnershipTest, ReflectAndModifyTheOwnedField) {
    Cell b = block_of({i(1)});
    const Cell owned = w("owned");
    // The `owned` field is set from a block of the owner and the field word, and setting it to
    // none ends the claim.
    const Cell spec = block_of({owner(9), w("f")});
    Cell s = b;
    row(Type::block).on_modify(&s, &owned, &spec, false);
    Cell r = b;
    EXPECT_EQ(row(Type::block).on_reflect(&r, &owned)->w1, 9u);
    s = b;
    row(Type::block).on_modify(&s, &owned, &none_cell, false);
    r = b;
    EXPECT_TRUE(row(Type::block).on_reflect(&r, &owned)->is(Type::none));
    const Cell other = w("spec");
    EXPECT_EQ(test::error_of([&] { row(Type::block).on_reflect(&r, &other); }), ErrorId::internal_not_done);
}

TEST_F(OwnershipTest, AHookThatShrinksTheSeriesLeavesTheActionInBounds) {
    // Static, so that the hook below can reach it without a capture.
    static Cell target;
    target = block_of({i(1), i(2), i(3), i(4)});
    ownership::claim(target, owner(1), w("f"));
    ownership::deep_change_hook = [](const Cell&, const Cell&, const Cell&, const Cell& action, const Cell&, i32, i32) {
        // The last letter tells the word sent before a change from the one sent after it, as in
        // clear and cleared, so the block is cut to one value just before the action goes on. Both
        // take and taken lack the d, so a take is cut again afterwards.
        if (symbol::name(action.w2).back() != 'd') block::set_tail(target, 1);
    };
    const Cell two = i(2), three = i(3), nine = i(9);
    Cell s = at(target, 2);
    // The removal starts at index 2 for two values, but by then the tail is at 1 and nothing is
    // left there to remove.
    row(Type::block).on_remove(&s, &two, nullptr);
    s = at(target, 0);
    // Moving the tail back to 4 gives the next action a block of four cells to start from.
    block::set_tail(target, 4);
    row(Type::block).on_poke(&s, &three, &nine);
    EXPECT_EQ(mold(at(target, 0)), "[1]");
    block::set_tail(target, 4);
    s = at(target, 1);
    // Three values were asked for from index 1, which is the tail once the hook has run, so the
    // answer is an empty block.
    row(Type::block).on_take(&s, &three, false, false);
    EXPECT_EQ(mold(s), "[]");
    block::set_tail(target, 4);
    s = at(target, 3);
    // Index 3 now lies past the tail at 1. The 9 lands at the tail, giving [1 9], and leaves no
    // gap of stale cells.
    row(Type::block).on_change(&s, &nine, -1, false, 1);
    EXPECT_EQ(mold(at(target, 0)), "[1 9]");
    block::set_tail(target, 4);
    s = at(target, 0);
    row(Type::block).on_sort(&s, {});
    EXPECT_EQ(mold(at(target, 0)), "[1]");
}

namespace {

// Three claims, each named by its field word: both series and owner kept, the owner
// lost, the series lost. Made in a helper so that no stale copy of the lost nodes stays
// on the test's stack.
__attribute__((noinline)) void claim_three(Cell* kept, Node* lost_series) {
    const Node owner_context = memory::alloc_cells(2);
    const Node lost_owner = memory::alloc_cells(2);
    const Cell owner_cell{header_of(Type::object), owner_context, 0, 1};
    // This cell holds the owner's context in word 2, so the root array keeps the owner alive
    // although no object cell for it is rooted.
    kept[0] = Cell{header_of(Type::block), 0, owner_context, 0};
    kept[1] = Cell{header_of(Type::block), 0, memory::alloc_cells(1), 0};
    kept[2] = Cell{header_of(Type::block), 0, memory::alloc_cells(1), 0};
    const Cell doomed{header_of(Type::block), 0, memory::alloc_cells(1), 0};
    *lost_series = doomed.w2;
    ownership::claim(kept[1], owner_cell, Cell{header_of(Type::word), 0, symbol::intern("both"), 0});
    // `lost_owner` is stored nowhere but in this claim, so it dies unless the claim itself keeps
    // it alive, which it must not.
    ownership::claim(kept[2], Cell{header_of(Type::object), lost_owner, 0, 1},
                     Cell{header_of(Type::word), 0, symbol::intern("orphan"), 0});
    Cell claimed = doomed;
    ownership::claim(claimed, owner_cell, Cell{header_of(Type::word), 0, symbol::intern("gone"), 0});
}

// Overwrites the stack that claim_three used, so the collector's stack scan finds no leftover
// nodes there. It must not be inlined, or the area would not lie below the caller's frame;
// volatile keeps the writes from being dropped.
__attribute__((noinline, no_sanitize_address)) void wipe_stack() {
    volatile unsigned char area[64 * 1024];
    for (volatile unsigned char& byte : area) byte = 0;
}

}  // namespace

TEST_F(OwnershipTest, CollectorDropsEntriesWhoseSeriesOrOwnerDied) {
    Cell kept[3]{};
    Node lost = 0;
    gc::add_root_cells(kept, 3);
    claim_three(kept, &lost);
    volatile u32 lost_key = lost ^ 0x5A5A5A5A;  // the node, hidden from the stack scan
    lost = 0;
    wipe_stack();
    gc::recycle();
    gc::remove_root_cells(kept);

    EXPECT_NE(ownership::owner_of(kept[1].w2), nullptr);
    EXPECT_NE(node::buffer(kept[1].w2)->flags & bufferflag::owned, 0u);
    // The series is still rooted, but its owner died: both the claim and the buffer's flag must be
    // gone.
    EXPECT_EQ(ownership::owner_of(kept[2].w2), nullptr);
    EXPECT_EQ(node::buffer(kept[2].w2)->flags & bufferflag::owned, 0u);
    EXPECT_EQ(ownership::owner_of(lost_key ^ 0x5A5A5A5A), nullptr);
}

// The series claimed for one field share one record of their owner and field word: an owned
// series costs the table its key and bucket alone, however many there are. Claims that take
// turns between two fields of a living owner keep no more records than claims live.
TEST_F(OwnershipTest, SeriesOfOneFieldShareOneRecordOfTheirOwnerAndWord) {
    constexpr u32 count = 20000;
    Cell kept[2] = {block_of({}), block_of({})};
    gc::add_root_cells(kept, 2);
    kept[1] = Cell{header_of(Type::block), 0, memory::alloc_cells(2), 0};
    const Cell owner_cell{header_of(Type::object), kept[1].w2, 0, 1};
    for (u32 k = 0; k < count; ++k) block::append_value(kept[0], string_of("item"));
    // Collect first, so that garbage from building the strings does not distort the difference
    // measured below.
    gc::recycle();
    const u64 before = gc::stats().bytes_in_use;
    ownership::claim(kept[0], owner_cell, w("data"));
    gc::recycle();
    // The division rounds down, so growth of up to 659,999 bytes for the 20000 strings still
    // passes as 32 each.
    const u64 per_series = (gc::stats().bytes_in_use - before) / count;
    EXPECT_LE(per_series, 32u);
    for (u32 k : {0u, count / 2, count - 1}) {
        const Node item = block::cell_at(kept[0], k)->w2;
        ASSERT_NE(ownership::owner_of(item), nullptr) << k;
        // owner_of points at two cells in a row, the owner and then the field word.
        EXPECT_EQ(ownership::owner_of(item)[0].w1, owner_cell.w1) << k;
        EXPECT_EQ(symbol::name(ownership::owner_of(item)[1].w2), "data") << k;
    }

    ownership::release(kept[0]);
    gc::recycle();
    const u64 released = gc::stats().bytes_in_use;
    // Each turn claims one string and then releases the one before, so at most two claims live at
    // once. The word alternates between "data" on even turns and "text" on odd ones.
    for (u32 turn = 0; turn < count; ++turn) {
        Cell text = *block::cell_at(kept[0], turn);
        ownership::claim(text, owner_cell, w(turn % 2 ? "text" : "data"));
        if (turn > 0) {
            Cell before_it = *block::cell_at(kept[0], turn - 1);
            ownership::release(before_it);
        }
    }
    gc::recycle();
    // Even one byte left behind per turn would add about 20000, well over the 4096 allowed.
    EXPECT_LE(gc::stats().bytes_in_use, released + 4096);
    gc::remove_root_cells(kept);
}
