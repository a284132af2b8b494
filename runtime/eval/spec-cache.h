// A callable's spec cache: its spec block compiled, on its first interpreted call, into
// a block that argument fetching walks instead of that spec block. It is kept in the
// second cell of the callable's record, so every copy of the value (and an op! over it)
// shares it; until it is built, that cell of a function copied for a derived object names
// the function it was copied from, whose cache it then shares. Once built it is never rebuilt: a spec changed afterwards does not change the
// calls.
//
// Layout: an info cell (an integer!, read through as_info), then in spec order one
// typeset! per parameter with its kind in header bits 20-21, and each refinement! (read
// through as_refinement) before its parameters.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/cell-views.h"
#include "runtime/core/hot-inline.h"
#include "runtime/datatypes/function.h"
#include "runtime/memory/node.h"
#include "runtime/names/symbol.h"

namespace zel::spec_cache {

namespace kind {
constexpr u32 evaluated = 0;  // word!
constexpr u32 get = 1;        // get-word!: taken unevaluated
constexpr u32 literal = 2;    // lit-word!
constexpr u32 return_type = 3;  // return:, never fetched
}  // namespace kind
constexpr u32 kind_shift = 20;

inline u32 kind_of(const Cell& entry) { return (entry.header >> kind_shift) & 3; }

template <class W>
struct InfoView {
    W refinements;  // word 1: the refinement count
    W locals;       // word 2: the cells /local and its words take
    W mandatory;    // word 3: the parameters before the first refinement
};
inline InfoView<u32> as_info(const Cell& c) { return {c.w1, c.w2, c.w3}; }
// The info cell's flag of a plain spec: no refinements and no return type, so the entries
// after the info cell are the `mandatory` parameters and nothing else.
constexpr u32 plain_flag = 1u << kind_shift;
inline bool is_plain(const Cell& info) { return (info.header & plain_flag) != 0; }
// The info cell's flag of a plain spec whose parameters are all evaluated (word!): a call
// of it evaluates one expression per parameter and tests its type, nothing else.
constexpr u32 evaluated_flag = 2u << kind_shift;
inline bool all_evaluated(const Cell& info) { return (info.header & evaluated_flag) != 0; }
// The info cell's flag of a plain, all-evaluated spec whose parameters all take the default
// typeset (every type but unset!): an argument's type test is then that it is set.
constexpr u32 any_type_flag = 4u << kind_shift;
inline bool takes_any_type(const Cell& info) { return (info.header & any_type_flag) != 0; }
// The info cell's flag of a parameter block whose mandatory parameters are the entries right after the
// info cell (no return type among them) and are all evaluated, refinements or not.
constexpr u32 leading_evaluated_flag = 8u << kind_shift;
inline bool leads_evaluated(const Cell& info) { return (info.header & leading_evaluated_flag) != 0; }
// The info cell's flag of a parameter block whose leading evaluated mandatory parameters
// (leads_evaluated) all take the default typeset.
constexpr u32 leading_any_type_flag = 16u << kind_shift;
inline bool leads_any_type(const Cell& info) { return (info.header & leading_any_type_flag) != 0; }
// The info cell's drawing of a function's refinement slots (those after its mandatory
// parameters: each refinement's flag, then its parameters), in header bits 8-19: bit i set
// when slot i is a flag, above them a bit at the slot count. 0 when the slots are more
// than fit.
constexpr u32 slots_shift = 8;
constexpr u32 max_drawn_slots = 11;
inline u32 slots_shape(const Cell& info) { return info.header >> slots_shift & ((2u << max_drawn_slots) - 1); }
inline u32 drawn_shape(u32 count, u32 flags) { return count <= max_drawn_slots ? (1u << count | flags) : 0; }
inline Cell info_cell(u32 refinements, u32 locals, u32 mandatory, bool plain = false, bool evaluated = false,
                      bool any_type = false, bool leading_evaluated = false, bool leading_any_type = false,
                      u32 shape = 0) {
    return Cell{header_of(Type::integer) | (plain ? plain_flag : 0) | (plain && evaluated ? evaluated_flag : 0) |
                    (plain && evaluated && any_type ? any_type_flag : 0) |
                    (leading_evaluated ? leading_evaluated_flag : 0) |
                    (leading_evaluated && leading_any_type ? leading_any_type_flag : 0) | shape << slots_shift,
                refinements, locals, mandatory};
}

template <class W>
struct RefinementView {
    W parameters;  // word 1: its parameter count
    W symbol;      // word 2: canonical, so that a call names it in any case without a
                   // lookup per entry
    W slot;        // word 3: its 1-based ordinal for a native or action, its frame slot
                   // for a function or routine
};
inline RefinementView<u32> as_refinement(const Cell& c) { return {c.w1, c.w2, c.w3}; }
inline RefinementView<u32&> as_refinement(Cell& c) { return {c.w1, c.w2, c.w3}; }
// A refinement with no parameters yet.
inline Cell refinement_entry(u32 symbol, u32 slot) { return Cell{header_of(Type::refinement), 0, symbol, slot}; }

// The cache index of the refinement whose canonical symbol is `wanted`, or 0; the search
// starts at entry `from` (refinements follow the mandatory parameters).
ZEL_HOT_INLINE u32 find_refinement_symbol(Node cache, u32 wanted, u32 from) {
    Buffer* const b = node::buffer(cache);
    const Cell* const entries = reinterpret_cast<const Cell*>(b->head_ptr());
    const u32 n = b->cell_count();
    for (u32 k = from; k < n; ++k) {
        if (entries[k].is(Type::refinement) && as_refinement(entries[k]).symbol == wanted) return k;
    }
    return 0;
}

// The cache index of the refinement named like `name`, or 0. A name spelt as the symbol
// the cache keeps is found without asking the symbol table for its canonical form.
ZEL_HOT_INLINE u32 find_refinement(Node cache, const Cell& name, u32 from = 1) {
    const u32 symbol = as_word(name).symbol;
    if (const u32 at = find_refinement_symbol(cache, symbol, from)) return at;
    const u32 wanted = symbol::canonical_id(symbol);
    return wanted == symbol ? 0 : find_refinement_symbol(cache, wanted, from);
}

// Whether a typeset's bitmap holds the type id. The bitmap gives id k bit 7 - k % 8 of its
// byte k / 8, which is bit k ^ 7 of its 96 bits read as one little-endian number.
[[gnu::always_inline]] inline bool accepts_inline(const Cell& set, Type t) {
    const u32 bit = static_cast<u8>(t) ^ 7u;
    std::uint64_t low;
    std::memcpy(&low, &set.w1, sizeof low);
    if (bit < 64) return (low >> bit) & 1;
    return bit < 96 && ((set.w3 >> (bit - 64)) & 1);
}
// The same where the compiler may keep one copy out of line: its callers are many and
// mostly cold.
inline bool accepts(const Cell& set, Type t) { return accepts_inline(set, t); }

// The record cell that holds the cache block; valid until an allocation.
inline Cell& cache_cell(const Cell& callable) { return function::spec_cache_cell(callable); }

// The cache block's node of a native!, action!, op!, function! or routine!, or 0 while it
// is not built. Allocates nothing.
inline Node built(const Cell& callable) {
    const Cell& cached = cache_cell(callable);
    return cached.is(Type::block) ? as_series(cached).node : 0;
}

// The caches built so far.
inline u32 builds = 0;

// Builds the cache of a callable that has none; answers its node. Raises
// script/bad-func-def for a set-word other than return: and script/invalid-type-spec for a
// type block naming no datatype or typeset.
Node build(const Cell& callable);

// Whether the entry of a native! or action! just made can serve the frame its spec
// compiles to. The first make of an index is kept (the library's, or the boot image's
// copy of it): its cache is the frame the entry reads. A later make fits when its frame has
// the same parameters, each of the same kind and taking no type the first's does not, and
// the same refinements in the same order with as many parameters each. Names, locals and
// return types are free: an entry reads its arguments and refinements by position, and
// neither locals nor a return type. Builds both caches; raises what `build` raises.
bool serves_entry(const Cell& made);
// Forgets the first make of every index, for a runtime whose library makes them again.
void forget_first_makes();

// The cache block's node, built when missing.
inline Node of(const Cell& callable) {
    const Node cache = built(callable);
    return cache ? cache : build(callable);
}

}  // namespace zel::spec_cache
