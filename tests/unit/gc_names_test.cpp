// The symbol table, the global context and their hash tables survive collections: they
// are reached from the root block, and tables mark their own series.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/cell-views.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "tests/unit/names-fixture.h"

using namespace zel;

namespace {

class GcNames : public NamesFixture {};

std::string name_of(int i) { return "sym-" + std::to_string(i); }

std::string text_of(const Cell& str) {
    std::string out;
    Buffer* b = node::buffer(str.w2);
    for (u32 i = b->head + str.w1; i < b->tail; ++i) out += static_cast<char>(b->data()[i]);
    return out;
}

}  // namespace

TEST_F(GcNames, SymbolsAndGlobalValuesSurviveCollectionsWithChurn) {
    constexpr int count = 3000;
    u32 ids[count];
    for (int i = 0; i < count; ++i) {
        ids[i] = symbol::intern(name_of(i));
        Cell word = word_of(name_of(i));
        context::put_value(context::global, word, string_of("value " + std::to_string(i)));
    }
    for (int round = 0; round < 5; ++round) {
        for (int j = 0; j < 2000; ++j) memory::alloc_bytes(64);  // garbage between collections
        gc::recycle();
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(symbol::intern(name_of(i)), ids[i]) << name_of(i);
        ASSERT_EQ(symbol::name(ids[i]), name_of(i));
        const Cell* value = context::global_value_cell(ids[i]);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(value->type(), Type::string);
        EXPECT_EQ(text_of(*value), "value " + std::to_string(i));
    }
}

// A table held only by a C++ local (a context being built) keeps its own series: the
// record is found on the native stack and marks what it names.
TEST_F(GcNames, TableHeldOnlyOnTheNativeStackKeepsItsSeries) {
    const Node ctx = context::make(4, false, false, 0, 0);
    for (int i = 0; i < 50; ++i) {
        context::put_value(ctx, word_of(name_of(i)), integer_of(i));
        for (int j = 0; j < 200; ++j) memory::alloc_bytes(32);
        gc::recycle();
    }
    for (int i = 0; i < 50; ++i) {
        const Cell* v = context::value_of_symbol(symbol::intern(name_of(i)), ctx);
        ASSERT_NE(v, nullptr) << name_of(i);
        EXPECT_EQ(static_cast<i32>(v->w2), i);
    }
}

// An object's values are its context's own series, after its two cells: values added past
// its room and collections that move it keep both cells, and what only they reach lives
// (the word table through the context! cell, the handler block through the owner slot).
TEST_F(GcNames, AContextKeepsItsTwoCellsBeforeItsValuesThroughGrowthAndCollections) {
    Cell* obj = series_buffer::append_cell(roots::block());
    const Node ctx = context::make(1, false, false, 0, context::kind::object);
    *obj = Cell{header_of(Type::object), ctx, 7, memory::alloc_cells(2)};
    *series_buffer::append_cell(node::buffer(obj->w3)) = string_of("handlers");
    context::owner_slot(ctx) = *obj;
    EXPECT_EQ(as_context(context::cell_of(ctx)).values, ctx) << "one series";
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        context::put_value(ctx, word_of(name_of(i)), integer_of(i));
        if (i % 50 == 0) {
            for (int j = 0; j < 2000; ++j) memory::alloc_bytes(64);
            gc::recycle();
        }
    }
    gc::recycle();
    EXPECT_EQ(context::cell_of(ctx).type(), Type::context);
    EXPECT_EQ(context::kind_of(ctx), context::kind::object);
    EXPECT_EQ(as_context(context::cell_of(ctx)).values, ctx);
    const Cell owner = context::owner_slot(ctx);
    EXPECT_EQ(owner.w1, ctx);
    EXPECT_EQ(owner.w2, 7u);
    EXPECT_EQ(text_of(node::buffer(owner.w3)->cells()[0]), "handlers");
    ASSERT_EQ(context::word_count(ctx), static_cast<u32>(count));
    EXPECT_EQ(node::buffer(ctx)->cell_count(), static_cast<u32>(count)) << "its values from its head";
    for (int i = 0; i < count; ++i) {
        const Cell* v = context::value_of_symbol(symbol::intern(name_of(i)), ctx);
        ASSERT_NE(v, nullptr) << name_of(i);
        EXPECT_EQ(static_cast<i32>(v->w2), i);
    }
}

// Objects made from one prototype share its word table: the table lives while any of them
// does, the prototype gone or not, and one that adds a word takes a copy of its own, its
// changed marks and bound words with it, leaving the others sharing the table as it was.
TEST_F(GcNames, SharedWordTableLivesWithAnyOfItsContextsAndSplitsOnAdd) {
    Cell* proto = series_buffer::append_cell(roots::block());
    Cell* derived[3];
    for (Cell*& d : derived) d = series_buffer::append_cell(roots::block());
    *proto = Cell{header_of(Type::object), context::make(2, false, false, 0, context::kind::object), 0, 0};
    context::put_value(proto->w1, word_of("a"), integer_of(1));
    context::put_value(proto->w1, word_of("b"), integer_of(2));
    for (Cell* d : derived) {
        *d = *proto;
        context::clone(*d, context::kind::object);
    }
    const Node table = context::cell_of(proto->w1).w1;
    for (Cell* d : derived) EXPECT_EQ(context::cell_of(d->w1).w1, table);
    *proto = Cell{header_of(Type::none), 0, 0, 0};
    context::mark_assigned(derived[1]->w1, 1);
    for (int round = 0; round < 3; ++round) {
        for (int j = 0; j < 2000; ++j) memory::alloc_bytes(64);
        gc::recycle();
    }
    const Node split = derived[1]->w1;
    EXPECT_EQ(context::add_word(split, word_of("c")), 2u);
    gc::recycle();
    EXPECT_NE(context::cell_of(split).w1, context::cell_of(derived[0]->w1).w1);
    EXPECT_EQ(context::cell_of(derived[0]->w1).w1, context::cell_of(derived[2]->w1).w1);
    const u32 c = symbol::intern("c");
    for (int i = 0; i < 3; ++i) {
        const Node ctx = derived[i]->w1;
        EXPECT_EQ(context::word_count(ctx), i == 1 ? 3u : 2u) << i;
        EXPECT_EQ(context::find_symbol(ctx, c, true), i == 1 ? 2 : -1) << i;
        EXPECT_EQ(context::find_symbol(ctx, symbol::intern("B"), true), 1) << i;
        EXPECT_EQ(context::assigned(ctx, 1), i == 1) << i;
        for (u32 w = 0; w < context::word_count(ctx); ++w) EXPECT_EQ(context::word_of(ctx, w).w1, ctx);
    }
    EXPECT_EQ(context::word_at(split, 1)->w1, split);
    EXPECT_TRUE(context::word_of(split, 1).header & cellflag::field_assigned);
    context::put_value(split, word_of("a"), integer_of(5));
    EXPECT_EQ(context::value_of_symbol(symbol::intern("a"), split)->w2, 5u);
    EXPECT_EQ(context::value_of_symbol(symbol::intern("a"), derived[0]->w1)->type(), Type::unset);
}
