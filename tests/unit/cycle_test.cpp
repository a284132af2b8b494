/*
 * Tests the cycle guard, the record of the nodes that a recursive walk is currently inside. An
 * Entry adds one node, or a pair, for as long as its scope lasts, and find tells whether a node is
 * among them. Going too deep raises an error and empties the guard, while run_apart gives a piece
 * of code a guard of its own and then brings the outer one back. The node numbers made from
 * node::base are mere labels here, so no blocks need to exist behind them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "runtime/core/raise.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/native-stack.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/text/cycle.h"
#include "tests/unit/memory-fixture.h"

using namespace zel;

namespace {

class Cycle : public MemoryFixture {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        // The guard is global, so each test starts by emptying it.
        cycle::reset();
    }
};

// A walk that descends into every nested block, as mold and compare do.
bool walk_finds_cycle(Node block) {
    cycle::Entry entry(block);
    Buffer* b = node::buffer(block);
    for (u32 i = 0; i < b->cell_count(); ++i) {
        const Cell& c = b->cells()[i];
        if (!c.is(Type::block)) continue;
        // find comes before the descent: each active call has entered its own block, so a child
        // that is found is an ancestor and the recursion must stop there.
        if (cycle::find(c.w2) || walk_finds_cycle(c.w2)) return true;
    }
    return false;
}

void descend(u32 levels) {
    cycle::Entry entry(node::base + levels);
    // The recursion happens while this level's entry is alive, so the guard holds all the levels
    // at the deepest point.
    if (levels > 1) descend(levels - 1);
}

// As a comparison walks two values side by side.
void descend_pairs(u32 levels) {
    // Level 1 takes labels 2 and 3, level 2 takes 4 and 5, so no two levels share one. A pair
    // counts as one level of depth.
    cycle::Entry entry(node::base + 2 * levels, node::base + 2 * levels + 1);
    if (levels > 1) descend_pairs(levels - 1);
}

std::optional<ErrorId> error_of(void (*walk)(u32), u32 levels) {
    try {
        walk(levels);
    } catch (const ErrorThrow& e) {
        return e.id;
    }
    return std::nullopt;
}

std::string text_of(Node str) {
    Buffer* b = node::buffer(str);
    std::string s;
    // Steps by the unit width and keeps the first byte of each unit, which is enough for the ASCII
    // markers.
    for (u32 i = 0; i < b->used(); i += b->unit()) s += static_cast<char>(b->head_ptr()[i]);
    return s;
}

}  // namespace

TEST_F(Cycle, ABlockContainingItselfIsFound) {
    Node outer = memory::alloc_cells(2);
    Node inner = memory::alloc_cells(2);
    *series_buffer::append_cell(node::buffer(outer)) = Cell{header_of(Type::integer), 0, 1, 0};
    *series_buffer::append_cell(node::buffer(outer)) = Cell{header_of(Type::block), 0, inner, 0};
    EXPECT_FALSE(walk_finds_cycle(outer));
    *series_buffer::append_cell(node::buffer(inner)) = Cell{header_of(Type::block), 0, outer, 0};
    EXPECT_TRUE(walk_finds_cycle(outer));
    EXPECT_EQ(cycle::depth(), 0u);
}

TEST_F(Cycle, TooDeepEmptiesTheGuard) {
    for (auto walk : {descend, descend_pairs}) {
        EXPECT_EQ(error_of(walk, cycle::max_depth), std::nullopt);
        EXPECT_EQ(cycle::depth(), 0u);
        // One entry already in place makes max_depth further levels one too many.
        cycle::Entry outer(node::base + 1);
        EXPECT_EQ(error_of(walk, cycle::max_depth), ErrorId::internal_too_deep);
        // The error empties the whole guard, the entry of outer included, although outer is still
        // in scope; its destructor must then cope with an empty guard.
        EXPECT_EQ(cycle::depth(), 0u);
        EXPECT_FALSE(cycle::find(node::base + 1));
    }
}

TEST_F(Cycle, TheNativeStacksFloorStopsAWalk) {
    const std::uintptr_t floor = native_stack::floor;
    // With the floor at the highest address any stack position counts as too low, so even a walk
    // of one level is refused.
    native_stack::floor = UINTPTR_MAX;
    EXPECT_EQ(error_of(descend, 1), ErrorId::internal_too_deep);
    native_stack::floor = floor;
    EXPECT_EQ(cycle::depth(), 0u);
    EXPECT_EQ(error_of(descend, 1), std::nullopt);
}

TEST_F(Cycle, UnwindingRestoresTheOuterWalk) {
    cycle::Entry outer(node::base + 1);
    try {
        cycle::Entry inner(node::base + 2);
        // Pushed without an Entry, so nothing pops it by itself: unwinding inner has to cut the
        // guard back to its earlier depth, not merely drop one node.
        cycle::push(node::base + 3);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(cycle::depth(), 1u);
    EXPECT_TRUE(cycle::find(node::base + 1));
    EXPECT_FALSE(cycle::find(node::base + 2));
}

TEST_F(Cycle, CodeRunApartWalksOnItsOwnAndGivesTheOuterWalkItsGuardBack) {
    cycle::Entry outer(node::base + 1);
    for (auto walk : {descend, descend_pairs}) {
        cycle::run_apart([&] {
            // The outer walk's node is hidden in here, so code run apart may enter the same value
            // without being told of a cycle.
            EXPECT_FALSE(cycle::find(node::base + 1));
            EXPECT_EQ(cycle::depth(), 0u);
            // a walk apart has the whole depth, and its error empties only its own guard
            EXPECT_EQ(error_of(walk, cycle::max_depth), std::nullopt);
            cycle::Entry inner(node::base + 2);
            EXPECT_EQ(error_of(walk, cycle::max_depth), ErrorId::internal_too_deep);
            EXPECT_EQ(cycle::depth(), 0u);
        });
        EXPECT_EQ(cycle::depth(), 1u);
        EXPECT_TRUE(cycle::find(node::base + 1));
        EXPECT_FALSE(cycle::find(node::base + 2));
        try {
            // Leaving by an exception has to restore the outer guard just as a normal return does.
            cycle::run_apart([] {
                cycle::Entry inner(node::base + 2);
                throw 1;
            });
        } catch (int) {
        }
        EXPECT_EQ(cycle::depth(), 1u);
        EXPECT_TRUE(cycle::find(node::base + 1));
    }
}

TEST_F(Cycle, Markers) {
    const Node walked = node::base + 5;
    struct Row { Type type; bool mold; const char* marker; };
    const Row rows[] = {
        {Type::block, true, "[...]"},
        {Type::hash, true, "[...]"},
        {Type::paren, true, "(...)"},
        {Type::map, true, "#[...]"},
        {Type::object, true, "make object! [...]"},
        {Type::set_path, true, "..."},
        {Type::block, false, "..."},
        {Type::object, false, "..."},
    };
    cycle::Entry entry(walked);
    for (const Row& r : rows) {
        for (u32 width : {1u, 2u}) {
            Node out = memory::alloc_units(0, width);
            Cell value{header_of(r.type), 0, walked, 0};
            // An object has its node in w1 where the other types use w2; the 7 makes a lookup in
            // the wrong field miss.
            if (r.type == Type::object) value = Cell{header_of(r.type), walked, 7, 0};
            i32 remaining = 100;
            EXPECT_TRUE(cycle::write_marker_if_seen(value, out, &remaining, r.mold));
            EXPECT_EQ(text_of(out), r.marker);
            // The marker's length is taken off the remaining count: "make object! [...]" has 18
            // characters, so 82 are left.
            EXPECT_EQ(remaining, 100 - static_cast<i32>(std::strlen(r.marker)));
        }
    }
    Node out = memory::alloc_units(0, 1);
    i32 remaining = 100;
    Cell other{header_of(Type::block), 0, walked + 1, 0};
    EXPECT_FALSE(cycle::write_marker_if_seen(other, out, &remaining, true));
    EXPECT_EQ(node::buffer(out)->used(), 0u);
    EXPECT_EQ(remaining, 100);
}
