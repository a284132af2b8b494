/*
 * Keeps one stack of nodes, shared by the walks under way, with a level count beside it. Entry
 * records both counts, pushes, and lowers them again on leaving, while find and depth look only
 * above the current floor. set_apart raises that floor for an inner walk and rejoin puts it back,
 * so the calls must pair up in nested order.
 */
#include "runtime/text/cycle.h"

#include <algorithm>

#include "runtime/core/raise.h"
#include "runtime/memory/native-stack.h"
#include "runtime/text/string-append.h"

namespace zel::cycle {
namespace {

// A comparison's level holds two nodes; walks set apart stack theirs above the outer ones.
constexpr std::size_t capacity = 4 * max_depth;
Node entries[capacity];
std::size_t top = 0;
std::size_t levels = 0;
// Where the walks set apart begin.
std::size_t floor_top = 0;
std::size_t floor_levels = 0;

// Object-like values name their context in word 1, series in word 2.
Node node_of(const Cell& v) {
    switch (v.type()) {
        case Type::object:
        case Type::error:
        case Type::port: return v.w1;
        default: return v.w2;
    }
}

const char* mold_marker(Type t) {
    switch (t) {
        case Type::paren: return "(...)";
        case Type::map: return "#[...]";
        case Type::object: return "make object! [...]";
        case Type::path:
        case Type::lit_path:
        case Type::set_path:
        case Type::get_path: return "...";
        default: return "[...]";
    }
}

}  // namespace

// The guard is emptied first because raise does not return.
void raise_too_deep() {
    reset();
    raise(ErrorId::internal_too_deep);
}

bool may_descend(std::size_t depth) { return depth < max_depth && !native_stack::low(); }

void check_depth(std::size_t depth) {
    if (!may_descend(depth)) raise_too_deep();
}

void push(Node n) {
    check_depth(levels - floor_levels);
    // Levels count from the current floor, so walks set apart could together outgrow the array
    // without this test. It asks for two slots because the two-node Entry writes its second node
    // unchecked.
    if (top + 2 > capacity) raise_too_deep();
    ++levels;
    entries[top++] = n;
}

void reset() {
    top = floor_top;
    levels = floor_levels;
}

bool find(Node n) { return std::find(entries + floor_top, entries + top, n) != entries + top; }

void refuse_cycle(Node n) {
    if (!find(n)) return;
    reset();
    raise(ErrorId::internal_no_cycle);
}

std::size_t depth() { return levels - floor_levels; }

bool write_marker_if_seen(const Cell& value, Node out, i32* remaining, bool mold) {
    if (!find(node_of(value))) return false;
    *remaining -= static_cast<i32>(unicode::append_ascii(out, mold ? mold_marker(value.type()) : "..."));
    return true;
}

Entry::Entry(Node n) : levels_(levels), top_(top) { push(n); }

Entry::Entry(Node a, Node b) : levels_(levels), top_(top) {
    push(a);
    entries[top++] = b;
}

// After a reset the counts may already be below the recorded ones, and min keeps them there.
Entry::~Entry() {
    levels = std::min(levels, levels_);
    top = std::min(top, top_);
}

Floor set_apart() {
    const Floor outer{floor_top, floor_levels};
    floor_top = top;
    floor_levels = levels;
    return outer;
}

// If the outer walk had 4 nodes and the inner one reached 9, top returns to 4, the inner floor,
// before the outer floor is restored.
void rejoin(const Floor& outer) {
    top = floor_top;
    levels = floor_levels;
    floor_top = outer.top;
    floor_levels = outer.levels;
}

}  // namespace zel::cycle
