/*
 * Exercises typesets, which are bitmaps of type ids held in the three payload words of a cell.
 * Sets are built with set_of, changed through typeset functions or the handlers in the type's
 * action row, and then checked by comparison, by count or by their molded text. Handlers may write
 * their result into the first cell they are given, so the tests pass copies of values they need
 * again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "action_call.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"

using namespace zel;
using namespace zel::test;

namespace {

Cell set_of(std::initializer_list<Type> types) {
    Cell set = typeset::empty();
    for (Type t : types) typeset::insert(set, static_cast<u8>(t));
    return set;
}

class TypesetTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_datatypes(); }
    // Bound when the fixture is constructed, before SetUp runs. It has to be a reference, since a
    // copied row could miss handlers that ensure_datatypes registers afterwards.
    const ActionRow& row = registry().actions(Type::typeset);
};

// Id n lives in byte n / 8 under the mask 0x80 >> (n % 8), and the words are read as
// little-endian. Id 42 gives byte 5 and mask 0x80 >> 2 = 0x20; byte 5 is the second byte of w2,
// hence 0x2000.
TEST_F(TypesetTest, BitLayoutIsMostSignificantBitFirstInMemoryOrder) {
    EXPECT_EQ(set_of({Type::unset}).w1, 0x20u);              // byte 0, bit 0x20
    EXPECT_EQ(set_of({Type::integer}).w1, 0x1000u);          // id 11: byte 1, bit 0x10
    EXPECT_EQ(set_of({Type::series}).w2, 0x2000u);           // id 42: byte 5, bit 0x20
    EXPECT_EQ(set_of({Type::event}).w2, 0x20000u);           // id 54: byte 6, bit 0x02
    // 0xDF is 0xFF without 0x20, so unset is the one id from 0 to 7 that the default set leaves
    // out.
    EXPECT_EQ(typeset::make_default().w1 & 0xFF, 0xDFu);
}

// Argument fetching tests a parameter's typeset with its own reading of the bitmap: it must
// answer as the typeset does for every id, those past the map's 96 bits included.
TEST_F(TypesetTest, SpecCacheTestAgreesWithMembership) {
    std::vector<Cell> sets = {typeset::empty(), typeset::make_default(),
                              Cell{header_of(Type::typeset), 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                              set_of({Type::unset, Type::integer, Type::block, Type::series, Type::event})};
    // Sets of a single bit isolate each position, so a swapped byte or reversed mask in either
    // reading shows up. With the four sets above this makes 100 sets, each tried with 256 ids.
    for (u32 id = 0; id < 96; ++id) {
        Cell one = typeset::empty();
        typeset::insert(one, id);
        sets.push_back(one);
    }
    for (const Cell& set : sets)
        for (u32 id = 0; id < 256; ++id)
            EXPECT_EQ(spec_cache::accepts(set, static_cast<Type>(id)), typeset::has(set, id))
                << "id " << id << " in " << std::hex << set.w1 << " " << set.w2 << " " << set.w3;
}

TEST_F(TypesetTest, SetOperations) {
    const Cell numbers = set_of({Type::integer, Type::float_});
    const Cell scalars = set_of({Type::integer, Type::char_, Type::logic});
    // A datatype operand acts as a set of one type. Difference and xor keep what is in exactly one
    // operand: integer is in both sets, so float, char and logic remain. Unique leaves the first
    // set as it was, whatever the operand holds.
    struct Case { SetOp op; Cell other; Cell expected; } const cases[] = {
        {SetOp::union_, scalars, set_of({Type::integer, Type::float_, Type::char_, Type::logic})},
        {SetOp::or_, datatype::of(Type::block), set_of({Type::integer, Type::float_, Type::block})},
        {SetOp::intersect, scalars, set_of({Type::integer})},
        {SetOp::and_, datatype::of(Type::block), typeset::empty()},
        {SetOp::exclude, scalars, set_of({Type::float_})},
        {SetOp::difference, scalars, set_of({Type::float_, Type::char_, Type::logic})},
        {SetOp::xor_, numbers, typeset::empty()},
        {SetOp::unique, scalars, numbers},
    };
    for (const Case& c : cases) {
        // The operation overwrites its first cell, so each case starts from a fresh copy.
        Cell result = numbers;
        typeset::set_operation(c.op, &result, &c.other);
        EXPECT_EQ(row.on_compare(&result, &c.expected, compare_code::equal), 0) << static_cast<int>(c.op);
    }
    Cell value = numbers;
    Cell bad = integer::cell(1);
    EXPECT_EQ(error_of([&] { row.on_or_(&value, &bad); }), ErrorId::script_invalid_arg);
}

TEST_F(TypesetTest, BitwiseActionsThroughTheTable) {
    Cell a = set_of({Type::integer, Type::float_});
    Cell b = set_of({Type::float_, Type::char_});
    Cell both = a;
    row.on_and_(&both, &b);
    const Cell floats = set_of({Type::float_});
    EXPECT_EQ(row.on_compare(&both, &floats, compare_code::equal), 0);
    Cell either = a;
    row.on_xor_(&either, &b);
    // Float is in both operands and drops out, leaving integer and char.
    EXPECT_EQ(typeset::count(either), 2u);
}

TEST_F(TypesetTest, FindIsMembership) {
    Cell set = typeset::make_default();
    const FindRefinements none{};
    for (Type t : {Type::integer, Type::block, Type::image}) {
        Cell series = set;
        const Cell type = datatype::of(t);
        // Find on a typeset answers with a logic value rather than a position, and an absent type
        // gives false rather than none.
        const Cell* found = row.on_find(&series, &type, none);
        ASSERT_TRUE(found->is(Type::logic));
        EXPECT_TRUE(logic::get(*found)) << static_cast<int>(t);
    }
    Cell series = set;
    const Cell unset_type = datatype::of(Type::unset);
    EXPECT_FALSE(logic::get(*row.on_find(&series, &unset_type, none)));
    series = set;
    const Cell one = integer::cell(1);
    EXPECT_EQ(error_of([&] { row.on_find(&series, &one, none); }), ErrorId::script_invalid_arg);
}

TEST_F(TypesetTest, ComplementOfTheDefaultHoldsOnlyUnsetAmongRegisteredTypes) {
    Cell set = typeset::make_default();
    // Ids from 1 up to the highest registered one count, less unset. Bit 0 is set in the default
    // map too but adds nothing.
    EXPECT_EQ(typeset::count(set), registry().highest_registered() - 1);
    row.on_complement(&set);
    EXPECT_EQ(typeset::count(set), 1u);
    EXPECT_TRUE(typeset::has(set, static_cast<u8>(Type::unset)));
}

TEST_F(TypesetTest, CompareIsEqualityOnAllBitsAndSortsByCount) {
    const Cell a = set_of({Type::integer});
    Cell above = a;
    // Lowest bit of the ninth byte, which is id 8 * 8 + 7 = 71. Equality looks at the raw words,
    // so the sets differ although they list the same types.
    above.w3 |= 1;  // a bit above every registered id
    const Cell b = set_of({Type::integer, Type::char_});
    const Cell number = integer::cell(1);
    EXPECT_EQ(row.on_compare(&a, &a, compare_code::strict_equal), 0);
    EXPECT_EQ(row.on_compare(&a, &above, compare_code::equal), 1);
    // Typesets have no lesser or greater. Only the sort code gives an order, here one member
    // against two, hence -1 and then 1.
    EXPECT_EQ(row.on_compare(&a, &b, compare_code::lesser), not_comparable);
    EXPECT_EQ(row.on_compare(&a, &b, compare_code::sort), -1);
    EXPECT_EQ(row.on_compare(&b, &a, compare_code::sort), 1);
    EXPECT_EQ(row.on_compare(&a, &number, compare_code::equal), not_comparable);
}

TEST_F(TypesetTest, MakeAndTo) {
    const Cell source = set_of({Type::char_});
    Cell prototype = datatype::of(Type::typeset);
    EXPECT_EQ(row.on_compare(row.on_make(&prototype, &source, Type::typeset), &source, compare_code::equal), 0);
    const Cell number = integer::cell(1);
    // An integer names no type, so the conversion fails instead of giving an empty set.
    EXPECT_EQ(error_of([&] { row.on_to(&prototype, &number, Type::typeset); }), ErrorId::script_bad_to_arg);
}

TEST_F(TypesetTest, FromAndToBlocks) {
    // The second field is the block's position, counted from 0, and the third its node. Appends go
    // to the buffer behind the node, so this const cell sees values added later, including the
    // integer near the end.
    const Cell block{header_of(Type::block), 1, memory::alloc_cells(4), 0};
    *series_buffer::append_cell(block) = datatype::of(Type::none);  // before the position: skipped
    *series_buffer::append_cell(block) = datatype::of(Type::integer);
    *series_buffer::append_cell(block) = set_of({Type::float_, Type::char_});
    Cell prototype = datatype::of(Type::typeset);
    const Cell* made = row.on_make(&prototype, &block, Type::typeset);
    // Members are listed in id order, not in the order of the block, and a typeset inside the
    // block is merged into the result.
    EXPECT_EQ(molded(*made, MoldFlags{true, false, false}), "char! integer! float!");

    const Cell listed = typeset::to_block(*made);
    Buffer* b = node::buffer(listed.w2);
    // used() counts bytes, hence the multiplication by the cell size.
    ASSERT_EQ(b->used(), 3 * sizeof(Cell));
    const Cell* cells = reinterpret_cast<const Cell*>(b->head_ptr());
    const Type expected[] = {Type::char_, Type::integer, Type::float_};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(cells[i].is(Type::datatype));
        EXPECT_EQ(cells[i].w1, static_cast<u8>(expected[i]));
    }

    *series_buffer::append_cell(block) = integer::cell(3);
    // The valid entries before it do not help: a single element that is neither a datatype nor a
    // typeset makes the whole call fail.
    EXPECT_EQ(error_of([&] { row.on_make(&prototype, &block, Type::typeset); }), ErrorId::script_invalid_arg);
}

TEST_F(TypesetTest, FormAndMold) {
    // The first flag drops the surrounding "make typeset! [...]" and leaves the bare list, which
    // is empty text for an empty set.
    const MoldFlags only{true, false, false};
    const Cell numbers = set_of({Type::integer, Type::float_});
    EXPECT_EQ(molded(numbers), "make typeset! [integer! float!]");
    EXPECT_EQ(formed(numbers), "make typeset! [integer! float!]");
    EXPECT_EQ(molded(numbers, only), "integer! float!");
    EXPECT_EQ(molded(typeset::empty()), "make typeset! []");
    EXPECT_EQ(molded(typeset::empty(), only), "");
    Cell hidden = typeset::empty();
    hidden.w3 = ~0u;  // ids 64-95: never listed
    EXPECT_EQ(molded(hidden), "make typeset! []");
    // With /part the listing stops once the limit is spent, and the text is cut.
    const Cell part = integer::cell(20);
    // "make typeset! [" takes 15 characters, so 5 of the limit of 20 remain for "datatype!".
    EXPECT_EQ(molded(typeset::make_default(), {}, &part), "make typeset! [datat");
}

}  // namespace
