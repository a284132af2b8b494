#include "runtime/eval/spec-cache.h"

#include "runtime/core/action-slots.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::spec_cache {
namespace {

const Cell* cells(Node series) { return reinterpret_cast<const Cell*>(node::buffer(series)->head_ptr()); }

Cell spec_item(Node spec, u32 i) { return reinterpret_cast<Cell*>(node::buffer(spec)->head_ptr())[i]; }

u32 spec_length(Node spec) { return node::buffer(spec)->cell_count(); }

bool is_named(const Cell& c, const Cell& name) {
    return symbol::canonical_id(as_word(c).symbol) == symbol::canonical_id(as_word(name).symbol);
}

bool is_refinement_named(const Cell& c, const Cell& name) { return c.is(Type::refinement) && is_named(c, name); }

// A root block's cell holding a block of each index's first make, natives then actions,
// none until that make.
Cell* entry_values = nullptr;

Cell& entry_value(const Cell& made) {
    const u32 at = (made.is(Type::native) ? 0 : native::table_capacity) + as_native(made).index;
    return *block::cell_at(*entry_values, at);
}

// Whether a typeset holds no registered type that `of` lacks.
bool narrows(const Cell& set, const Cell& of) {
    for (u32 id = 1; id <= registry().highest_registered(); ++id) {
        const Type t = static_cast<Type>(id);
        if (accepts(set, t) && !accepts(of, t)) return false;
    }
    return true;
}

// Whether a call fills a frame slot or a refinement from the entry: anything but a return type.
bool fetched(const Cell& entry) { return entry.is(Type::refinement) || kind_of(entry) != kind::return_type; }

// Whether the entry of the cache `own` can serve the frame of the cache `made`.
bool fits(Node own, Node made) {
    const Cell* mine = cells(own) + 1;
    const Cell* const mine_end = cells(own) + spec_length(own);
    auto next_mine = [&] {
        while (mine != mine_end && !fetched(*mine)) ++mine;
    };
    for (const Cell* entry = cells(made) + 1, *end = cells(made) + spec_length(made); entry != end; ++entry) {
        if (!fetched(*entry)) continue;
        next_mine();
        if (mine == mine_end || entry->is(Type::refinement) != mine->is(Type::refinement)) return false;
        const bool same = entry->is(Type::refinement)
                              ? as_refinement(*entry).parameters == as_refinement(*mine).parameters
                              : kind_of(*entry) == kind_of(*mine) && narrows(*entry, *mine);
        if (!same) return false;
        ++mine;
    }
    next_mine();
    return mine == mine_end;
}

}  // namespace

Node build(const Cell& callable) {
    ++builds;
    // A function copied for an object made from a prototype names, in place of its cache,
    // the function it was copied from: both read their arguments by the one spec block, so
    // all the copies take that function's cache.
    const Cell original = cache_cell(callable);
    if (original.is(Type::function)) {
        const Node shared = of(original);
        cache_cell(callable) = block_cell(shared);
        return shared;
    }
    const bool numbered = callable.is(Type::native) || callable.is(Type::action);
    const Node spec = as_callable(callable).spec;
    const Cell spec_block = block_cell(spec);
    const Node cache = memory::alloc_cells(spec_length(spec) + 1);
    const Cell cache_block = block_cell(cache);
    block::append_value(cache_block, info_cell(0, 0, 0));

    u32 refinements = 0;
    u32 mandatory = 0;
    u32 locals = 0;
    u32 slot = 0;
    bool returns = false;
    bool evaluated = true;
    bool leading_evaluated = true;  // no return type nor unevaluated parameter before the first refinement
    bool any_type = true;  // every parameter takes the default typeset
    bool leading_any_type = true;  // every parameter before the first refinement does
    u32 open_refinement = 0;  // cache index of the refinement whose parameters follow, 0 for none
    u32 flags = 0;  // the refinements' frame slots after the mandatory parameters, as bits (the first 32)
    u32 i = 0;
    const u32 n = spec_length(spec);
    if (n > 0 && spec_item(spec, 0).is(Type::block)) ++i;
    for (; i < n; ++i) {
        const Cell item = spec_item(spec, i);
        const Type t = item.type();
        const bool has_types = i + 1 < n && spec_item(spec, i + 1).is(Type::block);
        if (t == Type::word || t == Type::get_word || t == Type::lit_word) {
            Cell set = has_types ? typeset::from_spec_block(spec_item(spec, i + 1)) : typeset::make_default();
            const Cell any = typeset::make_default();
            const bool default_types = set.w1 == any.w1 && set.w2 == any.w2 && set.w3 == any.w3;
            any_type &= default_types;
            leading_any_type &= open_refinement || default_types;
            const u32 k = t == Type::word ? kind::evaluated : t == Type::get_word ? kind::get : kind::literal;
            evaluated &= k == kind::evaluated;
            leading_evaluated &= open_refinement || k == kind::evaluated;
            set.header = header_of(Type::typeset) | k << kind_shift;
            block::append_value(cache_block, set);
            if (open_refinement) ++as_refinement(*block::cell_at(cache_block, open_refinement)).parameters;
            else ++mandatory;
            ++slot;
            i += has_types;
        } else if (t == Type::set_word) {
            if (!is_named(item, *words::return_)) {
                raise(ErrorId::script_bad_func_def, &spec_block);
            }
            Cell set = has_types ? typeset::from_spec_block(spec_item(spec, i + 1)) : typeset::make_default();
            set.header = header_of(Type::typeset) | kind::return_type << kind_shift;
            block::append_value(cache_block, set);
            returns = true;
            leading_evaluated &= refinements > 0;
            i += has_types;
        } else if (t == Type::refinement) {
            if (is_refinement_named(item, *refinements::local)) {
                locals = static_cast<u32>(function::count_locals(spec, i, false));
                break;
            }
            ++refinements;
            const u32 name = symbol::canonical_id(as_word(item).symbol);
            block::append_value(cache_block, refinement_entry(name, numbered ? refinements : slot));
            if (slot - mandatory < 32) flags |= 1u << (slot - mandatory);
            open_refinement = static_cast<u32>(block::length(cache_block)) - 1;
            ++slot;
        }
    }
    *block::cell_at(cache_block, 0) = info_cell(refinements, locals, mandatory, !refinements && !returns, evaluated, any_type,
                                            leading_evaluated, leading_any_type, drawn_shape(slot - mandatory, flags));
    cache_cell(callable) = cache_block;
    return cache;
}

bool serves_entry(const Cell& made) {
    if (entry_value(made).is(Type::none)) {
        entry_value(made) = made;
        return true;
    }
    // The first make's spec is compiled on its first call or here, not when made: the
    // library makes natives before the words of their type blocks have values.
    const Cell first = entry_value(made);
    const Node theirs = build(made);
    const Node own = of(first);
    return fits(own, theirs);
}

void forget_first_makes() {
    constexpr u32 count = native::table_capacity + action_slots::count;
    entry_values = series_buffer::append_cell(roots::block());
    *entry_values = block_cell(memory::alloc_cells(count));
    for (u32 i = 0; i < count; ++i) block::append_value(*entry_values, none_cell);
}

}  // namespace zel::spec_cache
