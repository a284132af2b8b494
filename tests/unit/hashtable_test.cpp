/*
 * Drives the hash table functions directly, on tables of integer keys and on the tables that index
 * the cells of hash! and map! blocks. Such a table holds positions into a separate block, so a
 * test that inserts, removes or moves cells does both halves itself: it edits the block and calls
 * the function that corrects the positions. Some of those calls come before the cells move and
 * others after, and each test keeps the order its function is used in. Lookups then check
 * positions, while the record's count, buckets and offset show growth, deletion and rebuilding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "runtime/hash/hashtable.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "tests/unit/names-fixture.h"

using namespace zel;
using namespace zel::hashtable;

namespace {

class HashTable : public NamesFixture {
protected:
    // A block of cells and a table of `kind` over it, its cells entered.
    static Node table_over(const std::vector<Cell>& cells, u32 kind) {
        // One cell more than the contents is asked for, so even an empty list gets a block with
        // room for a cell.
        const Node block = memory::alloc_cells(static_cast<u32>(cells.size()) + 1);
        for (const Cell& c : cells) *series_buffer::append_cell(node::buffer(block)) = c;
        const Node table = make_table(static_cast<u32>(cells.size()), block, kind, 0);
        // Keys and values alternate in a map! block, so the step of 2 enters the keys only: for [a
        // 1 b 2] these are cells 0 and 2.
        index_cells(table, 0, kind == kind::map ? 2 : 1);
        return table;
    }

    // Goes through the record each time instead of keeping the buffer, because indexing a map!
    // with repeated keys shortens the block and appending may give it another buffer.
    static u32 length_of(Node table) { return node::buffer(record(table)->data)->cell_count(); }
    static Cell& cell_at(Node table, u32 i) { return node::buffer(record(table)->data)->cells()[i]; }

    // What map! does to set a key: revive or overwrite its pair, else append a new pair.
    static void map_put(Node table, const Cell& key, const Cell& value) {
        // Strict comparison keeps "a" and "A" as separate keys; a negative result means that the
        // key has no pair to reuse.
        const i32 at = find_cell(table, key, 0, 1, compare_code::strict_equal, false, false);
        if (at >= 0) {
            set_map_value(table, static_cast<u32>(at), value);
            return;
        }
        // Key and value must both be in the block before the key is entered. The buffer is fetched
        // again for the second append, as the first may have replaced it.
        Buffer* data = node::buffer(record(table)->data);
        *series_buffer::append_cell(data) = key;
        *series_buffer::append_cell(node::buffer(record(table)->data)) = value;
        // The new key is the last cell but one: with four cells before, the pair takes 4 and 5,
        // and 6 - 2 gives 4.
        put_cell(table, length_of(table) - 2);
    }
};

// The expected bounds are 77% of the buckets, rounded down: 8 gives 6, 256 gives 197 and 16384
// gives 12615. A map of 100 gets 256 buckets because 128 would bear only 98.
TEST_F(HashTable, SizingFollowsTheLoadFactor) {
    struct Case {
        u32 size;
        u32 kind;
        u32 buckets;
        u32 upper;
    } cases[] = {
        {0, kind::keyed, 8, 6},
        {3, kind::keyed, 8, 6},
        {100, kind::map, 256, 197},
        {4000, kind::words, 16384, 12615},
    };
    for (const Case& c : cases) {
        const Node t = make_table(c.size, 0, c.kind, 1);
        EXPECT_EQ(record(t)->buckets, c.buckets) << c.size;
        EXPECT_EQ(record(t)->upper, c.upper) << c.size;
    }
}

TEST_F(HashTable, ProbeVisitsEveryBucketOnceThenStops) {
    for (u32 buckets : {4u, 8u, 64u, 1024u}) {
        for (u32 hash : {0u, 5u, 0xFFFFFFFFu}) {
            std::set<u32> seen;
            u32 steps = 0;
            // Steps and distinct buckets are counted separately: a probe that came back to one
            // bucket and missed another would still take the right number of steps, but the set
            // would be smaller. The largest hash checks that the start is brought into range.
            for (Probe p(hash, buckets); p.more(); p.next(), ++steps) seen.insert(p.at());
            EXPECT_EQ(steps, buckets);
            EXPECT_EQ(seen.size(), buckets);
        }
    }
}

TEST_F(HashTable, KeyedTableGrowsPastItsBoundAndKeepsEveryEntry) {
    const Node t = make_table(3, 0, kind::keyed, 2);
    // The value is written through the pointer the put returns, before another put can grow the
    // table and move its entries. Cell 0 of an entry is left alone, and the value goes to cell 1.
    for (u32 k = 1; k <= 2000; ++k) put_int_key(t, k * 7919)[1] = integer_of(static_cast<i32>(k));
    EXPECT_EQ(record(t)->count, 2000u);
    EXPECT_LT(record(t)->occupied, record(t)->buckets);
    for (u32 k = 1; k <= 2000; ++k) {
        const Cell* v = get_int_key(t, k * 7919);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v[1].w2, k);
    }
    // Key 1 was never put, since the keys are multiples of 7919. Deleting a key twice reports
    // false the second time, and the key 2 * 7919 must survive its neighbour's deletion.
    EXPECT_EQ(get_int_key(t, 1), nullptr);
    EXPECT_TRUE(delete_int_key(t, 7919));
    EXPECT_FALSE(delete_int_key(t, 7919));
    EXPECT_EQ(get_int_key(t, 7919), nullptr);
    EXPECT_NE(get_int_key(t, 2 * 7919), nullptr);
}

// At most one key is live at a time, yet 20000 different ones pass through. If deleted entries
// were never reclaimed, both the buckets and the data block would grow with the number of puts.
TEST_F(HashTable, KeyedChurnStaysBounded) {
    const Node t = make_table(16, 0, kind::keyed, 1);
    for (u32 k = 1; k <= 20000; ++k) {
        put_int_key(t, k);
        delete_int_key(t, k);
    }
    EXPECT_EQ(record(t)->count, 0u);
    EXPECT_LE(record(t)->buckets, 64u);
    EXPECT_LE(node::buffer(record(t)->data)->size, 64u * 32);
}

// A large table near its load bound whose keys are replaced one by one (an owned series
// swapped for another at each change of a field): its entries stay packed in a data block
// sized for the live ones, neither doubled by the deleted nor copied at a rehash.
TEST_F(HashTable, KeyedChurnNearTheBoundKeepsEntriesPacked) {
    constexpr u32 live = 770;  // 1024 buckets take 788
    // An entry is its key cell and the two value cells asked for in make_table.
    constexpr u32 entry_bytes = 3 * sizeof(Cell);
    const Node t = make_table(0, 0, kind::keyed, 2);
    for (u32 k = 1; k <= live; ++k) put_int_key(t, k)[1] = integer_of(static_cast<i32>(k));
    const u32 packed_size = node::buffer(record(t)->data)->size;
    for (u32 k = 1; k <= 5000; ++k) {
        // The new key enters before the old one leaves, so the table peaks at 771 entries, still
        // under its bound of 788. Any growth seen afterwards therefore comes from deleted entries
        // and not from live ones.
        put_int_key(t, live + k)[1] = integer_of(static_cast<i32>(live + k));
        ASSERT_TRUE(delete_int_key(t, k)) << k;
    }
    EXPECT_EQ(record(t)->count, live);
    EXPECT_EQ(node::buffer(record(t)->data)->used(), live * entry_bytes);
    EXPECT_LE(node::buffer(record(t)->data)->size, packed_size);
    // Keys 1 to 5000 are gone and the last 770, 5001 to 5770, remain. Checking each value shows
    // that keys still lead to their own entries after the data block was kept packed.
    for (u32 k = 1; k <= 5000 + live; ++k) {
        const Cell* v = get_int_key(t, k);
        if (k <= 5000) {
            EXPECT_EQ(v, nullptr) << k;
        } else {
            ASSERT_NE(v, nullptr) << k;
            EXPECT_EQ(v[1].w2, k);
        }
    }
}

// Keys that compare equal must hash equal, or a lookup would start probing in the wrong place and
// miss them. Each pair differs only in something comparison ignores: the sign of zero, letter
// case, the width of the characters or the kind of word.
TEST_F(HashTable, EqualKeysHashAlike) {
    const Cell latin1 = string_of("Caf\xC3\xA9");
    const Cell wide = string_of("caf\xC3\xA9\xE2\x82\xAC");  // UCS-2 units
    Cell wide_prefix = wide;
    // The copied cell refers to the same buffer as the first, so this shortens both; the longer
    // string is not used again.
    node::buffer(wide_prefix.w2)->tail -= 2;  // drop the euro sign: "café" in 2-byte units
    const float minus_zero = -0.0f;
    u32 minus_zero_bits;
    // The bits are copied because a point cell takes its components as raw words, and a numeric
    // conversion of -0.0 would give plain 0.
    std::memcpy(&minus_zero_bits, &minus_zero, 4);
    const Cell pairs[][2] = {
        {test::float_cell(0.0), test::float_cell(-0.0)},
        {latin1, string_of("CAF\xC3\x89")},
        {latin1, wide_prefix},
        {word_of("abc"), word_of("ABC", Type::set_word)},
        {Cell{header_of(Type::point3d), 0, 0x3F800000, 0}, Cell{header_of(Type::point3d), minus_zero_bits, 0x3F800000, 0}},
    };
    for (const auto& p : pairs) EXPECT_EQ(hash_cell(p[0], false), hash_cell(p[1], false)) << static_cast<int>(p[0].type());
    // With the flag set, case counts in the hash, so the spellings that matched above now part.
    EXPECT_NE(hash_cell(latin1, true), hash_cell(string_of("CAF\xC3\x89"), true));
    // Every component of a 3D point counts.
    EXPECT_NE(hash_cell(Cell{header_of(Type::point3d), 1, 2, 3}, false),
              hash_cell(Cell{header_of(Type::point3d), 9, 2, 3}, false));
}

TEST_F(HashTable, HashFindsDuplicatesWithSkipLastAndReverse) {
    const Cell a = word_of("a");
    const Cell x = integer_of(0);
    // Equal keys at cells 1, 4 and 7.
    const Node t = table_over({x, a, x, x, word_of("A"), x, x, a, x}, kind::hash);
    // A forward search may return its start, a reverse one begins a step before it: from 7 back by
    // 1 the answer is 4. The skip limits which cells qualify: from 2 by 3 only 2, 5 and 8 are
    // looked at, so none matches, while from 8 back by 2 the search passes 6 and reaches 4.
    struct Case {
        u32 start;
        u32 skip;
        bool last;
        bool reverse;
        i32 found;
    } cases[] = {
        {0, 1, false, false, 1}, {1, 3, false, false, 1}, {2, 3, false, false, -1}, {2, 1, false, false, 4},
        {0, 1, true, false, 7},  {7, 1, false, true, 4},  {1, 1, false, true, -1}, {8, 2, false, true, 4}, {8, 3, false, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_cell(t, a, c.start, c.skip, compare_code::equal, c.last, c.reverse), c.found)
            << c.start << " skip " << c.skip << (c.last ? " last" : "") << (c.reverse ? " reverse" : "");
    // Under /case the differently spelt key at 4 is not a duplicate.
    EXPECT_EQ(find_cell(t, a, 2, 1, compare_code::strict_equal, false, false), 7);
    EXPECT_EQ(find_cell(t, integer_of(5), 0, 1, compare_code::equal, false, false), -1);
}

// Folding covers accented letters, but the accent itself still counts: "été" finds "ÉTÉ" unless
// the comparison is strict, and "ete" never does.
TEST_F(HashTable, StringKeysMatchAcrossCaseAndWidth) {
    const Cell x = integer_of(0);
    const Node t = table_over({x, string_of("Straße"), x, string_of("ÉTÉ")}, kind::hash);
    EXPECT_EQ(find_cell(t, string_of("STRAßE"), 0, 1, compare_code::equal, false, false), 1);
    EXPECT_EQ(find_cell(t, string_of("été"), 0, 1, compare_code::equal, false, false), 3);
    EXPECT_EQ(find_cell(t, string_of("été"), 0, 1, compare_code::strict_equal, false, false), -1);
    EXPECT_EQ(find_cell(t, string_of("ete"), 0, 1, compare_code::equal, false, false), -1);
}

TEST_F(HashTable, HashGrowsAndKeepsEveryCell) {
    std::vector<Cell> cells;
    // Each number occurs three times, 1000 cells apart: 37 lies at 37, 1037 and 2037. Count
    // therefore ends at 1000, the distinct keys, while first and last searches give i and 2000 +
    // i.
    for (i32 i = 0; i < 3000; ++i) cells.push_back(integer_of(i % 1000));
    const Node t = table_over({}, kind::hash);
    for (const Cell& c : cells) {
        *series_buffer::append_cell(node::buffer(record(t)->data)) = c;
        // The status starts from zero for each cell, so nothing carries over from the entry
        // before.
        u32 status = 0;
        put_cell_status(t, length_of(t) - 1, &status);
    }
    EXPECT_EQ(record(t)->count, 1000u);
    for (i32 i = 0; i < 1000; i += 37) {
        EXPECT_EQ(find_cell(t, integer_of(i), 0, 1, compare_code::equal, false, false), i);
        EXPECT_EQ(find_cell(t, integer_of(i), 0, 1, compare_code::equal, true, false), 2000 + i);
    }
}

TEST_F(HashTable, RemovingCellsShiftsTheIndexesAfterThem) {
    const Cell a = word_of("a");
    // The entries of the removed cells leave first, or the shift's move takes them out.
    for (const bool removed_first : {true, false}) {
        const Node t = table_over({a, word_of("b"), a, word_of("c"), a}, kind::hash);
        // Remove cells 1-2 ([b a]) as a block removal does: the rest moves down.
        if (removed_first) remove_range(t, 1, 2);
        // Called while the cells are still in their old places: the two cells from 3 on are to be
        // found 2 lower. The copies and the shorter tail below then turn [a b a c a] into [a c a].
        shift_indexes(t, 3, 2, -2, true);
        Buffer* data = node::buffer(record(t)->data);
        Cell* cells = data->cells();
        cells[1] = cells[3];
        cells[2] = cells[4];
        data->tail -= 2 * static_cast<u32>(sizeof(Cell));
        EXPECT_EQ(find_cell(t, a, 0, 1, compare_code::equal, true, false), 2);
        EXPECT_EQ(find_cell(t, a, 1, 1, compare_code::equal, false, false), 2);
        EXPECT_EQ(find_cell(t, word_of("c"), 0, 1, compare_code::equal, false, false), 1);
        EXPECT_EQ(find_cell(t, word_of("b"), 0, 1, compare_code::equal, false, false), -1);
        // Emptying the table proves that the moved entries can still be deleted by their new
        // positions and that none of the removed cells is left in the count.
        remove_range(t, 0, 3);
        EXPECT_EQ(record(t)->count, 0u);
        EXPECT_EQ(find_cell(t, a, 0, 1, compare_code::equal, false, false), -1);
    }
}

TEST_F(HashTable, OnlyAMovingShiftTakesTheIndexArrayAlong) {
    const Cell c = word_of("c");
    // Cells 2-3 ([c d]) shift up by one as an insertion before them does; then one cell's
    // entry is deleted through the index array, which maps old places unless the shift
    // moved it.
    struct Case {
        bool move;
        u32 deleted;
        i32 c_found;
    } cases[] = {{false, 2, -1}, {false, 3, 3}, {true, 2, 3}, {true, 3, -1}};
    for (const Case& k : cases) {
        const Node t = table_over({word_of("a"), word_of("b"), c, word_of("d")}, kind::hash);
        // The positions that lookups return are corrected in both cases; the last argument decides
        // only whether the index array, which deletion goes through, moves along.
        shift_indexes(t, 2, 2, 1, k.move);
        *series_buffer::append_cell(node::buffer(record(t)->data)) = word_of("d");
        cell_at(t, 3) = c;
        // This cell stands for the inserted one and is never entered in the table, so it only
        // fills the gap.
        cell_at(t, 2) = integer_of(0);
        EXPECT_EQ(find_cell(t, c, 0, 1, compare_code::equal, false, false), 3);
        EXPECT_EQ(find_cell(t, word_of("d"), 0, 1, compare_code::equal, false, false), 4);
        // Without the move, place 2 still leads to the entry of c, so deleting 2 loses c. With the
        // move that entry is at place 3, so deleting 2 leaves c findable and deleting 3 removes
        // it.
        delete_cell(t, k.deleted);
        EXPECT_EQ(find_cell(t, c, 0, 1, compare_code::equal, false, false), k.c_found)
            << (k.move ? "move" : "no move") << ", cell " << k.deleted << " deleted";
    }
}

TEST_F(HashTable, AShiftOfAnyLengthKeepsEveryEntry) {
    // 40,000 cells shift up by one as an insertion at the head does, the new head entering.
    std::vector<Cell> cells;
    // The first 10000 numbers come twice: 5 lies at 5 and 30005, which the shift must turn into 6
    // and 30006.
    for (i32 i = 0; i < 40000; ++i) cells.push_back(integer_of(i % 30000));
    const Node t = table_over(cells, kind::hash);
    shift_indexes(t, 0, 40000, 1, true);
    Buffer* data = node::buffer(record(t)->data);
    *series_buffer::append_cell(data) = integer_of(0);
    // The append above only makes room, and its value is overwritten. The buffer is fetched anew
    // since it may have been replaced, and memmove is needed because source and target overlap.
    data = node::buffer(record(t)->data);
    std::memmove(data->cells() + 1, data->cells(), 40000 * sizeof(Cell));
    data->cells()[0] = integer_of(-1);
    // The new head enters only after the shift, so that its position 0 is not moved up with the
    // others.
    put_cell(t, 0);
    EXPECT_EQ(find_cell(t, integer_of(-1), 0, 1, compare_code::equal, false, false), 0);
    EXPECT_EQ(find_cell(t, integer_of(29999), 0, 1, compare_code::equal, false, false), 30000);
    EXPECT_EQ(find_cell(t, integer_of(5), 0, 1, compare_code::equal, true, false), 30006);
    delete_cell(t, 30006);
    EXPECT_EQ(find_cell(t, integer_of(5), 0, 1, compare_code::equal, true, false), 6);
}

TEST_F(HashTable, AHeadThatDriftedTooFarRebuildsTheTable) {
    // An empty table whose offset is at its limit: cells entered, then the head cell removed,
    // which moves the offset past it.
    const Node t = table_over({}, kind::hash);
    // Setting the offset by hand spares the test the long run of head removals that would bring it
    // to its limit.
    record(t)->offset = hash_offset + hash_offset_drift;
    for (i32 i = 0; i < 4; ++i) {
        *series_buffer::append_cell(node::buffer(record(t)->data)) = integer_of(i);
        put_cell(t, static_cast<u32>(i));
    }
    Buffer* data = node::buffer(record(t)->data);
    std::memmove(data->cells(), data->cells() + 1, 3 * sizeof(Cell));
    data->tail -= static_cast<u32>(sizeof(Cell));
    // Unlike shift_indexes in the tests above, this is called once the block has its new contents.
    // The offset is back at its starting value, and the three remaining numbers are each found one
    // place lower.
    cells_removed(t, 0, 1);
    EXPECT_EQ(record(t)->offset, hash_offset);
    EXPECT_EQ(record(t)->count, 3u);
    for (i32 i = 1; i < 4; ++i) EXPECT_EQ(find_cell(t, integer_of(i), 0, 1, compare_code::equal, false, false), i - 1);
    EXPECT_EQ(find_cell(t, integer_of(0), 0, 1, compare_code::equal, false, false), -1);
}

TEST_F(HashTable, MovedRangesKeepEveryEntry) {
    const Cell a = word_of("a"), b = word_of("b"), c = word_of("c");
    const std::vector<Cell> before = {a, b, a, c, integer_of(1), a, b};
    // Targets count in the block before the move and name the cell the run goes in front of.
    // Moving 0+2 to 5 turns [a b a c 1 a b] into [a c 1 a b a b]. The targets 2 and 3 for 1+2 lie
    // inside or just after the run, so nothing changes.
    struct Case {
        u32 from;
        u32 count;
        u32 to;
    } cases[] = {{0, 2, 5}, {0, 1, 7}, {4, 2, 1}, {5, 2, 0}, {3, 1, 0}, {1, 2, 2}, {1, 2, 3}, {2, 3, 1}};
    for (const Case& k : cases) {
        const Node t = table_over(before, kind::hash);
        // The block's own move: the run taken out, then put in at the target.
        std::vector<Cell> after = before;
        if (k.to < k.from || k.to > k.from + k.count) {
            std::vector<Cell> run(after.begin() + k.from, after.begin() + k.from + k.count);
            after.erase(after.begin() + k.from, after.begin() + k.from + k.count);
            // Taking out the run lowers each place behind it, so a target further on drops by the
            // run's length: 5 becomes 3.
            const u32 at = k.to > k.from ? k.to - k.count : k.to;
            after.insert(after.begin() + at, run.begin(), run.end());
        }
        for (u32 i = 0; i < after.size(); ++i) cell_at(t, i) = after[i];
        // The cells already stand in their new order when the table is told of the move.
        move_range(t, k.from, k.count, k.to);
        const std::string where = std::to_string(k.from) + "+" + std::to_string(k.count) + " to " + std::to_string(k.to);
        for (const Cell& key : {a, b, c, integer_of(1)}) {
            // The expected answer comes from a plain scan for every start, including the one just
            // past the end, where nothing may be found.
            for (u32 start = 0; start <= after.size(); ++start) {
                i32 expected = -1;
                for (u32 i = start; i < after.size() && expected < 0; ++i)
                    if (after[i].type() == key.type() && after[i].w2 == key.w2) expected = static_cast<i32>(i);
                EXPECT_EQ(find_cell(t, key, start, 1, compare_code::strict_equal, false, false), expected)
                    << where << ", from " << start;
            }
        }
        // The index array follows: each cell's entry leaves when that cell is deleted.
        for (u32 i = 0; i < after.size(); ++i) {
            // Deleting goes through the index array, so a wrong place there would remove some
            // other cell's entry and leave this one to be found.
            delete_cell(t, i);
            EXPECT_NE(find_cell(t, after[i], i, 1, compare_code::strict_equal, false, false), static_cast<i32>(i)) << where;
        }
        EXPECT_EQ(record(t)->count, 0u) << where;
    }
}

// Equal cells that share a bucket give one result, the first position: "a" at 1 and 4 yields only
// 1, and "A" adds 2.
TEST_F(HashTable, NextMatchWalksEveryEqualKeyOnce) {
    const Cell x = integer_of(0);
    struct Case {
        u32 kind;
        std::vector<Cell> cells;
        Cell key;
        std::set<i32> found;
    } cases[] = {
        // hash!: "a" at 1 and 4 share a bucket; "A" has its own.
        {kind::hash, {x, word_of("a"), word_of("A"), x, word_of("a")}, word_of("a"), {1, 2}},
        {kind::hash, {x, word_of("a")}, integer_of(7), {}},
        // map!: keys "a:" and "A:", looked up as set-words.
        {kind::map, {word_of("a"), x, word_of("b"), x, word_of("A"), x}, word_of("a", Type::lit_word), {0, 4}},
    };
    for (const Case& k : cases) {
        const Node t = table_over(k.cells, k.kind);
        MatchState state;
        std::set<i32> found;
        // The state carries the walk from one call to the next. A position returned twice makes
        // the insertion fail, and once the walk has ended it must stay ended.
        for (i32 at; (at = find_next_match(t, k.key, state)) >= 0;) EXPECT_TRUE(found.insert(at).second) << at;
        EXPECT_EQ(found, k.found);
        EXPECT_EQ(find_next_match(t, k.key, state), -1);
    }
}

TEST_F(HashTable, MapHoldsOneKeyPerWordAndTakesTheLaterValue) {
    const Node t = table_over({word_of("a"), integer_of(1), word_of("b"), integer_of(2), word_of("a", Type::set_word),
                               integer_of(3)},
                              kind::map);
    // The third pair repeats the first key, so it leaves the block and its value 3 replaces 1,
    // making six cells four.
    EXPECT_EQ(length_of(t), 4u);
    EXPECT_EQ(record(t)->count, 2u);
    // The key was given as a word but is kept as a set-word. The lookup with a lit-word still
    // matches, and the caller's own cell keeps its type.
    EXPECT_EQ(cell_at(t, 0).type(), Type::set_word);
    const Cell lookup = word_of("A", Type::lit_word);
    const i32 at = find_cell(t, lookup, 0, 1, compare_code::equal, false, false);
    ASSERT_EQ(at, 0);
    EXPECT_EQ(cell_at(t, 1).w2, 3u);
    EXPECT_EQ(lookup.type(), Type::lit_word);
    EXPECT_EQ(find_cell(t, lookup, 0, 1, compare_code::strict_equal, false, false), -1);
}

TEST_F(HashTable, MapChurnStaysBoundedInMemory) {
    const Node t = table_over({}, kind::map);
    // The same keys put, deleted and put again revive their pairs in place.
    for (i32 round = 0; round < 500; ++round) {
        for (i32 k = 0; k < 10; ++k) map_put(t, integer_of(k), integer_of(round));
        // Only the even keys are deleted. Their pairs stay in the block, which explains why the
        // length below is 20 cells for ten keys while the count is 5.
        for (i32 k = 0; k < 10; k += 2) delete_cell(t, static_cast<u32>(find_cell(t, integer_of(k), 0, 1, 0, false, false)));
    }
    EXPECT_EQ(length_of(t), 20u);
    EXPECT_EQ(record(t)->count, 5u);
    // Keys that come and go: dead pairs leave when the table would grow.
    for (i32 k = 100; k < 20100; ++k) {
        map_put(t, integer_of(k), integer_of(k));
        delete_cell(t, static_cast<u32>(find_cell(t, integer_of(k), 0, 1, 0, false, false)));
    }
    EXPECT_EQ(record(t)->count, 5u);
    EXPECT_LE(record(t)->buckets, 64u);
    EXPECT_LE(length_of(t), 2 * 64u);
    for (i32 k = 1; k < 10; k += 2) {
        // Positions are looked up afresh because dropping dead pairs may have moved the odd keys;
        // their values must still be those of the last round, 499.
        const i32 at = find_cell(t, integer_of(k), 0, 1, 0, false, false);
        ASSERT_GE(at, 0);
        EXPECT_EQ(cell_at(t, static_cast<u32>(at) + 1).w2, 499u);
    }
}

TEST_F(HashTable, CopiedAndClearedTables) {
    const Cell a = word_of("a");
    const Node t = table_over({a, word_of("b"), a}, kind::hash);
    // The copy gets its own buffer and is made before the clearing, so it must still find the
    // second a at 2. Its count is 2, for a and b, although the block has three cells.
    const Node copy = copy_table(t, series_buffer::copy_buffer(node::buffer(record(t)->data)));
    clear_table(t);
    EXPECT_EQ(find_cell(t, a, 0, 1, 0, false, false), -1);
    EXPECT_EQ(find_cell(copy, a, 1, 1, 0, false, false), 2);
    EXPECT_EQ(record(copy)->count, 2u);
}

}  // namespace
