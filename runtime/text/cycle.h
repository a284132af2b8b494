// The cycle guard: the nodes of the series (for an object, its context) that recursive
// walks over values (mold, form, compare, copy, bind) are inside. A walk pushes a node
// before descending and tests nested series against the guard, so a value containing
// itself is met once.
//
// It also bounds how deep nesting goes. Values built at run time or read from text or
// data may nest deeper than the native stack can recurse: every walk, the lexer and the
// Zelbin codec refuse to go past `max_depth` levels, or below the native stack's floor,
// with internal/too-deep.
#pragma once
#include <cstddef>

#include "runtime/core/cell.h"

namespace zel::cycle {

// Deep enough for any data written by hand or by a program that means it; shallow enough
// that a walk this deep fits the native stack with the sanitizers' frames and room for the
// interpreter below it.
constexpr std::size_t max_depth = 3000;

// Raises internal/too-deep, after emptying the guard.
[[noreturn]] void raise_too_deep();
// Whether a walk `depth` levels deep may go one level deeper.
bool may_descend(std::size_t depth);
// Raises internal/too-deep, after emptying the guard, when it may not.
void check_depth(std::size_t depth);

// One level deeper: raises as check_depth does.
void push(Node n);
// Empties the guard of the walks under way (those since the innermost run_apart).
void reset();
bool find(Node n);
// A copy that meets a series it is already inside would never end: when the node is on the
// guard, empties it and raises internal/no-cycle.
void refuse_cycle(Node n);
// The levels the walks under way are inside.
std::size_t depth();

// When the value's series is being walked, appends its marker ("..." for form; for mold
// "[...]", "(...)", "#[...]", "make object! [...]" or "..." by type) to the output string,
// lowers *remaining by its length and returns true.
bool write_marker_if_seen(const Cell& value, Node out, i32* remaining, bool mold);

// Pushes a node, or the two nodes a comparison walks side by side as one level, and,
// however the scope is left, lowers the guard back to where it was (never raising it
// again after a reset emptied it).
class Entry {
public:
    explicit Entry(Node n);
    Entry(Node a, Node b);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    std::size_t levels_;
    std::size_t top_;
};

// Code run in the middle of a walk (compose evaluating a paren) starts its own walks apart
// from it: they neither see the nodes the outer walk is inside nor count its levels, and a
// reset empties only theirs. However the code ends, the outer walk has its guard back.
struct Floor {
    std::size_t top;
    std::size_t levels;
};
Floor set_apart();
void rejoin(const Floor& outer);

template <class Code>
void run_apart(Code code) {
    const Floor outer = set_apart();
    try {
        code();
    } catch (...) {
        rejoin(outer);
        throw;
    }
    rejoin(outer);
}

}  // namespace zel::cycle
