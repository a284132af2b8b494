// map!'s actions. Lookups go through the table in one of three comparison modes: equal
// (strings and chars without regard to case, words by canonical symbol, any word type as a
// set-word), strict (/case) and same (/same). The data block and the table may move at any
// allocation: hold the map cell and re-read them.
#include "runtime/datatypes/map.h"

#include <algorithm>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/word.h"
#include "runtime/hash/hashtable.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"
#include "runtime/text/cycle.h"

namespace zel::map {
namespace {

// Header of the value cell in a pair that was removed. The pair keeps its place in the data block,
// so code that walks the block must test `live` first.
constexpr u32 dead_value = 0;

// A map cell refers to two nodes: the data block, with keys at even cells and each value right
// after its key, and the hash table that finds the keys in it.
Node data_of(const Cell& m) { return as_series(m).node; }
Node table_of(const Cell& m) { return as_series(m).extra; }
Cell data_block(const Cell& m) { return block_cell(data_of(m)); }
// Counts the cells of dead pairs too, so it can exceed twice `entry_count`.
u32 cells_of(const Cell& m) { return node::buffer(data_of(m))->cell_count(); }
Cell* cell_of(const Cell& m, u32 i) { return reinterpret_cast<Cell*>(node::buffer(data_of(m))->head_ptr()) + i; }
bool live(const Cell& m, u32 key) { return cell_of(m, key + 1)->header != dead_value; }

Cell map_cell(Node data, Node table) { return Cell{header_of(Type::map), 0, data, table}; }

i32 mode_of(bool case_, bool same) {
    // `same` wins when both refinements are given.
    return same ? compare_code::same : case_ ? compare_code::strict_equal : compare_code::equal;
}

// The types that `normalize_key` folds into set-words; keys of other types keep their type.
bool word_key(Type t) { return t == Type::word || t == Type::set_word || t == Type::lit_word || t == Type::get_word; }

// The key cell of the pair whose key matches under `mode`: under `=` as find_map_key
// answers, otherwise a live pair's or a dead one's (which a new value revives), else -1.
i32 lookup(const Cell& m, const Cell& key, i32 mode) {
    if (mode == compare_code::equal) return hashtable::find_map_key(table_of(m), key).at;
    return hashtable::find_cell(table_of(m), key, 0, 1, mode, false, false);
}

// For callers that act on the pair itself: a dead pair, which `lookup` may return, counts as
// absent here.
i32 lookup_live(const Cell& m, const Cell& key, i32 mode) {
    const i32 at = lookup(m, key, mode);
    return at >= 0 && live(m, static_cast<u32>(at)) ? at : -1;
}

// The value of a key's live pair, or none.
Cell value_of(const Cell& m, const Cell& key, i32 mode) {
    const i32 at = lookup(m, key, mode);
    if (at < 0) return none_cell;
    const Cell& value = *cell_of(m, static_cast<u32>(at) + 1);
    // A dead pair reads like an absent one. A stored none gives the same answer, so a caller that
    // must tell them apart needs `lookup_live`.
    return value.header == dead_value ? none_cell : value;
}

bool string_like_key(Type t) { return series::any_string(t) || t == Type::binary; }

// A string-like key as a new series from its position, any other key as it is. Stored keys
// are the map's own: one handed out shared would let a change to it move the key away from
// its hash, where no lookup finds it again.
Cell own_copy(const Cell& key) {
    if (!string_like_key(key.type())) return key;
    Cell k = key;
    Cell copied{};
    series::copy(&k, &copied, nullptr, false, nullptr);
    return copied;
}

// Any other type than a valid key raises script/invalid-path with `culprit` and the key's
// datatype.
void check_key(const Cell& key, const Cell& culprit) {
    if (hashtable::valid_map_key(key.type())) return;
    const Cell type = datatype::of(key.type());
    raise(ErrorId::script_invalid_path, &culprit, &type);
}

// The key as the map stores it, once checked: word types as set-words, string-like keys
// as a private copy from their position.
Cell normalize_key(const Cell& key, const Cell& culprit) {
    // Checked before anything is copied, so an invalid key costs no allocation.
    check_key(key, culprit);
    Cell k = own_copy(key);
    // Changes the local copy, not the caller's key. Thus a, 'a, :a and a: share one stored form.
    if (word_key(k.type())) cell::set_type(&k, Type::set_word);
    return k;
}

// Stores the value of a key, adding the pair when the key is absent.
void set_value(const Cell& m, const Cell& key, const Cell& value, bool case_, const Cell& culprit) {
    // Copied because `value` may lie in a block that moves during the allocations below, and it is
    // needed after them. `key` is last read by `normalize_key`.
    const Cell v = value;
    const i32 mode = mode_of(case_, false);
    const bool equal = mode == compare_code::equal;
    // Under `=` the lookup also reports where its walk ended, which `put_new_map_key` needs later;
    // the other modes have no such place and fill in `no_index`.
    const hashtable::MapLookup found = equal ? hashtable::find_map_key(table_of(m), key)
                                             : hashtable::MapLookup{lookup(m, key, mode), 0, hashtable::no_index};
    if (found.at >= 0) {
        // Replaces the value alone: the key keeps its first spelling, so storing under "ABC" when
        // "abc" is present leaves "abc" as the key. A dead pair found here is revived.
        hashtable::set_map_value(table_of(m), static_cast<u32>(found.at), v);
        return;
    }
    // Raises for an invalid key before the block grows, so the map is left unchanged.
    const Cell k = normalize_key(key, culprit);
    // Read before the append: the old cell count is the position of the new key.
    const u32 index = cells_of(m);
    auto* pair = reinterpret_cast<Cell*>(series_buffer::reserve_tail(node::buffer(data_of(m)), 2 * sizeof(Cell)));
    pair[0] = k;
    // A placeholder until the table knows the key. After this the pair is addressed by index,
    // since filing the key may allocate and leave `pair` dangling.
    pair[1] = unset_cell;
    // The walk of a lookup under `=` ended where the new key goes: it is not hashed again.
    const u32 placed = equal ? hashtable::put_new_map_key(table_of(m), index, found)
                             : hashtable::put_absent_map_key(table_of(m), index);
    hashtable::set_map_value(table_of(m), placed, v);
}

// A new block holding what `pick` gives for each live pair, in order.
template <class Take>
Cell collect(const Cell& m, u32 per_pair, Take take) {
    Cell result;
    // Sized for at least one pair, so an empty map does not ask for a block of size 0.
    block::make_at(&result, static_cast<i32>(std::max<u32>(entry_count(m), 1) * per_pair));
    // The cell count is read again at each step, and `i + 1` ensures that the value cell exists as
    // well.
    for (u32 i = 0; i + 1 < cells_of(m); i += 2) {
        if (!live(m, i)) continue;
        // Copies: appending may move the map's block.
        const Cell key = *cell_of(m, i);
        const Cell value = *cell_of(m, i + 1);
        take(result, key, value);
    }
    return result;
}

// Undoes the set-word form that `normalize_key` gives to word keys, on a copy.
Cell as_word_key(const Cell& key) {
    Cell k = key;
    if (k.is(Type::set_word)) cell::set_type(&k, Type::word);
    return k;
}

}  // namespace

// For keys given to scripts: words again instead of set-words, and string-like keys as copies that
// can be changed freely.
Cell handed_key(const Cell& key) { return own_copy(as_word_key(key)); }

namespace {

bool field_named(const Cell& field, u32 symbol) {
    return word::any_word_type(field.type()) &&
           symbol::canonical_id(as_word(field).symbol) == symbol::canonical_id(symbol);
}

// ---- construction ------------------------------------------------------------------

Cell* from_block(Cell* result, const Cell& spec) {
    if (block::length(spec) % 2 != 0) raise(ErrorId::script_invalid_arg, &spec);
    Cell copied;
    // Cloned because `from_pairs` rewrites the keys in place and keeps the block as the map's
    // data; without the copy the script's own block would change.
    block::clone(spec, false, false, &copied);
    return from_pairs(result, as_series(copied).node);
}

Cell* convert(Cell* prototype, const Cell* spec, bool make) {
    // A copy, so that writing `prototype` cannot disturb the source if both are the same cell.
    const Cell s = *spec;
    if (s.is(Type::integer) || s.is(Type::float_)) {
        // A number is a size request, which has a meaning for `make` alone; `to` refuses it.
        if (!make) {
            const Cell type = datatype::of(Type::map);
            raise(ErrorId::script_bad_to_arg, &type, &s);
        }
        const double n = s.is(Type::integer) ? integer::get(s) : float_payload(s);
        if (n < 0) raise(ErrorId::script_out_of_range, &s);
        // The number counts pairs, hence the doubling: 10 reserves 20 cells, 0 is raised to one
        // pair, and 2.7 is cut to 2. The cap of 1e9 keeps the doubled size within 32 bits.
        return make_in_cell(prototype, 0, 2 * static_cast<u32>(std::max(std::min(n, 1e9), 1.0)));
    }
    if (s.is(Type::block) || s.is(Type::paren) || s.is(Type::hash)) return from_block(prototype, s);
    if (s.is(Type::map)) {
        Cell source = s;
        return actions_of(s).on_copy(&source, prototype, nullptr, false, nullptr);
    }
    const Cell type = datatype::of(Type::map);
    raise(ErrorId::script_bad_to_arg, &type, &s);
}

Cell* make(Cell* prototype, const Cell* spec, Type) { return convert(prototype, spec, true); }
Cell* to(Cell* prototype, const Cell* spec, Type) { return convert(prototype, spec, false); }

// ---- access ------------------------------------------------------------------------

}  // namespace

// With a value this stores it and answers with that value; without one it reads, giving none for
// an absent key. Parent and key are copied first because the result overwrites `parent`.
Cell* eval_path(Cell* parent, const Cell* element, const Cell* value_to_set, const PathStep& step) {
    const Cell m = *parent;
    const Cell key = *element;
    if (value_to_set) {
        const Cell v = *value_to_set;
        // The path, when there is one, is what the error for an invalid key names.
        set_value(m, key, v, step.case_, step.path ? *step.path : none_cell);
        *parent = v;
        return parent;
    }
    *parent = value_of(m, key, mode_of(step.case_, false));
    return parent;
}

namespace {

Cell* put(Cell* m, const Cell* key, const Cell* value, bool case_) {
    // Kept in a local because the value also replaces the map cell as the action's answer.
    const Cell v = *value;
    set_value(*m, *key, v, case_, none_cell);
    *m = v;
    return m;
}

Cell* select(Cell* m, const Cell* key, const FindRefinements& r) {
    *m = value_of(*m, *key, mode_of(r.case_, r.same));
    return m;
}

// Answers with the stored key, not with a position or the value; the copy made by `handed_key`
// keeps the map's own key out of reach.
Cell* find(Cell* m, const Cell* key, const FindRefinements& r) {
    const i32 at = lookup_live(*m, *key, mode_of(r.case_, r.same));
    *m = at < 0 ? none_cell : handed_key(*cell_of(*m, static_cast<u32>(at)));
    return m;
}

Cell* remove(Cell* m, const Cell*, const Cell* key) {
    if (!key) raise(ErrorId::script_missing_arg);
    const i32 at = lookup_live(*m, *key, compare_code::equal);
    // An absent key is no error: the map is returned as it was.
    if (at >= 0) hashtable::delete_cell(table_of(*m), static_cast<u32>(at));
    return m;
}

Cell* clear(Cell* m) {
    hashtable::clear_table(table_of(*m));
    return m;
}

i32 length_q(Cell* m) { return static_cast<i32>(entry_count(*m)); }

Cell* copy(Cell* value, Cell* result, const Cell*, bool deep, const Cell* types) {
    const Cell m = *value;
    const Node data = data_of(m);
    Cell copied;
    // When `types` is given, nested values are not copied here but in the next step, which picks
    // them by type.
    block::clone(data_block(m), deep && !types, false, &copied);
    // Starting at cell 1 in steps of 2 visits the values and passes over the keys.
    if (types) block::copy_nested(copied, 1, static_cast<u32>(block::length(copied)), 2, *types, deep, data);
    // The clone has its pairs at the same positions, so the table is copied for the new block
    // instead of being built from the keys again.
    const Node table = hashtable::copy_table(table_of(m), as_series(copied).node);
    *result = map_cell(as_series(copied).node, table);
    return result;
}

Cell* reflect(Cell* m, const Cell* field) {
    // `collect` and `body` read the map while the result goes into `*m`, so they are given a copy
    // of the cell.
    const Cell map = *m;
    if (field_named(*field, sym::words)) {
        *m = collect(map, 1, [](const Cell& b, const Cell& k, const Cell&) { block::append_value(b, handed_key(k)); });
    } else if (field_named(*field, sym::values)) {
        *m = collect(map, 1, [](const Cell& b, const Cell&, const Cell& v) { block::append_value(b, v); });
    } else if (field_named(*field, sym::body)) {
        *m = body(map);
    } else {
        raise(ErrorId::internal_not_done);
    }
    return m;
}

// ---- comparison --------------------------------------------------------------------

// Whether every live pair of `m1` has an equal pair in `m2`.
bool pairs_match(const Cell& m1, const Cell& m2, bool strict) {
    // Checks one direction only; `compare` has made sure that both maps have the same number of
    // live pairs.
    for (u32 i = 0; i + 1 < cells_of(m1); i += 2) {
        if (!live(m1, i)) continue;
        const Cell key = *cell_of(m1, i);
        const Cell value = *cell_of(m1, i + 1);
        if (strict) {
            const i32 at = lookup_live(m2, key, compare_code::strict_equal);
            if (at < 0) return false;
            const Cell other = *cell_of(m2, static_cast<u32>(at) + 1);
            if (compare_result(value, other, compare_code::strict_equal) != 0) return false;
            continue;
        }
        // Under `=` one key may match several in the other map, such as "a" and "A" stored with
        // /case. The walk goes on, with `state` holding its place, until a live match has an equal
        // value too.
        hashtable::MatchState state;
        bool matched = false;
        for (i32 at; !matched && (at = hashtable::find_next_match(table_of(m2), key, state)) >= 0;) {
            if (!live(m2, static_cast<u32>(at))) continue;
            const Cell other = *cell_of(m2, static_cast<u32>(at) + 1);
            matched = compare_values(value, other, compare_code::equal);
        }
        if (!matched) return false;
    }
    return true;
}

i32 compare(const Cell* value1, const Cell* value2, i32 code) {
    if (!value2->is(Type::map)) return not_comparable;
    const Cell m1 = *value1;
    const Cell m2 = *value2;
    const Node d1 = data_of(m1);
    const Node d2 = data_of(m2);
    // Sorting orders maps by their data nodes, not by content. The two tests give -1, 0 or 1
    // without subtracting the nodes themselves.
    if (code == compare_code::sort || code == compare_code::case_sort) return (d1 > d2) - (d1 < d2);
    if (!compare_code::asks_equality(code)) return not_comparable;
    if (d1 == d2) return 0;
    if (code == compare_code::same) return -1;
    // Reached again while d1 is already being compared, as when a map contains itself: it counts
    // as equal if d2 is in progress too. Without this the recursion would not end.
    if (cycle::find(d1)) return cycle::find(d2) ? 0 : -1;
    const u32 count = entry_count(m1);
    // Needed for correctness as well as speed: `pairs_match` would not notice extra pairs in m2.
    if (count != entry_count(m2)) return 1;
    if (count == 0) return 0;
    // Marks both maps as in progress while their values are compared, for the cycle test above.
    cycle::Entry guard(d1, d2);
    return pairs_match(m1, m2, code == compare_code::strict_equal) ? 0 : 1;
}

// ---- form and mold -----------------------------------------------------------------

// Writes the live pairs, each key and value molded: separated by a space when flat, else
// each on a line of its own, indented by `indent` levels when `indenting`.
i32 write_pairs(const Cell& m, Output& out, MoldFlags flags, const Cell* part, i32 limit, bool indenting, i32 indent) {
    // Marks the map as being written, so that a nested reference to it becomes a marker instead of
    // endless output.
    cycle::Entry guard(data_of(m));
    const char separator = flags.flat ? ' ' : '\n';
    indenting = indenting && !flags.flat;
    // `only` is not passed on: it drops the brackets of the outer map, not those of nested values.
    const MoldFlags inner{false, flags.all, flags.flat};
    bool first = true;
    for (u32 i = 0; i + 1 < cells_of(m); i += 2) {
        if (!live(m, i)) continue;
        // Tested once per pair, so the output may run past the limit by part of a pair; the caller
        // sees a negative rest.
        if (has_part(part) && limit <= 0) break;
        // When not indenting, the separator stands before each pair but the first, so none trails.
        // When indenting, each pair ends its own line instead.
        if (!first && !indenting) {
            out.append_char(static_cast<u32>(separator));
            --limit;
        }
        first = false;
        if (indenting) limit = append_indent(out, indent, limit);
        Cell key = *cell_of(m, i);
        // a word key is written as a set-word, or as a word when no set-word holds its name
        if (key.is(Type::set_word) && !word::has_literal(Type::set_word, key.w2)) cell::set_type(&key, Type::word);
        limit = mold_value(key, out, inner, part, limit, indent);
        out.append_char(' ');
        --limit;
        const Cell value = *cell_of(m, i + 1);
        limit = mold_value(value, out, inner, part, limit, indent);
        if (indenting) {
            out.append_char('\n');
            --limit;
        }
    }
    return limit;
}

i32 form(const Cell* value, Output& out, const Cell* part, i32 limit) {
    // Must come before the writing: a map already in progress gets its marker and is not entered
    // again.
    if (cycle::write_marker_if_seen(*value, as_series(out.value()).node, &limit, false)) return limit;
    return write_pairs(*value, out, MoldFlags{}, part, limit, false, 0);
}

i32 mold(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32 indent) {
    if (cycle::write_marker_if_seen(*value, as_series(out.value()).node, &limit, true)) return limit;
    const Cell m = *value;
    if (!flags.only) limit = append_text(out, "#[", limit);
    // An empty map molds as "#[]", without a line break between the brackets.
    if (entry_count(m) != 0) {
        if (!flags.flat && !flags.only) {
            out.append_char('\n');
            --limit;
        }
        limit = write_pairs(m, out, flags, part, limit, !flags.only, indent + 1);
        // The closing bracket goes one level left of the pairs, which were written at indent + 1;
        // at level 0 there is nothing to indent.
        if (!flags.flat && !flags.only && indent >= 1) limit = append_indent(out, indent, limit);
    }
    if (!flags.only) limit = append_text(out, "]", limit);
    return limit;
}

}  // namespace

// Taken from the table, since the data block still contains removed pairs.
u32 entry_count(const Cell& m) { return hashtable::record(table_of(m))->count; }

Cell body(const Cell& m) {
    return collect(m, 2, [](const Cell& b, const Cell& k, const Cell& v) {
        Cell key = own_copy(k);
        // The mark on each key puts every pair of the resulting block on its own line. Word keys
        // stay set-words here, unlike in `handed_key`.
        key.header |= cellflag::new_line;
        block::append_value(b, key);
        block::append_value(b, v);
    });
}

// Leaves `index` on the pair it found, so the caller must add 2 before the next call or it gets
// the same pair again. String-like keys are not copied: the key shares the map's series and must
// not be modified.
bool next_pair(const Cell& m, u32& index, Cell& key, Cell& value) {
    for (; index + 1 < cells_of(m); index += 2) {
        if (!live(m, index)) continue;
        key = as_word_key(*cell_of(m, index));
        value = *cell_of(m, index + 1);
        return true;
    }
    return false;
}

void extend(const Cell& m, const Cell& spec, bool case_) {
    Cell key;
    Cell value;
    if (spec.is(Type::map)) {
        // Word keys arrive as words, and `set_value` turns new ones back into set-words.
        for (u32 i = 0; next_pair(spec, i, key, value); i += 2) set_value(m, key, value, case_, key);
        return;
    }
    if (block::length(spec) % 2 != 0) raise(ErrorId::script_invalid_arg, &spec);
    const u32 tail = series::buffer_length(spec);
    // All keys are checked before the first pair is stored, so an invalid key further on does not
    // leave the map half extended.
    for (u32 i = spec.w1; i < tail; i += 2) check_key(*block::cell_at(spec, i), *block::cell_at(spec, i));
    // Begins at the block's current position. Key and value are copied out first because storing a
    // pair may allocate, and the length is read again at each step.
    for (u32 i = spec.w1; i + 1 < series::buffer_length(spec); i += 2) {
        key = *block::cell_at(spec, i);
        value = *block::cell_at(spec, i + 1);
        set_value(m, key, value, case_, key);
    }
}

// Takes over `data` as the map's own block and rewrites its keys, so the caller must pass a block
// that nothing else uses, with an even number of cells.
Cell* from_pairs(Cell* result, Node data) {
    object::clear_new_line_marks(data);
    const Cell pairs{header_of(Type::block), 0, data, 0};
    for (u32 i = 0; i < node::buffer(data)->cell_count(); i += 2) {
        const Cell key = *block::cell_at(pairs, i);
        // Normalizing may allocate and move the block, so the destination cell is looked up
        // afterwards.
        const Cell k = normalize_key(key, key);
        *block::cell_at(pairs, i) = k;
    }
    return make_in_cell(result, data, 0);
}

Cell* make_in_cell(Cell* cell, Node data, u32 size) {
    // Without a block of its own the map gets an empty one with room for at least one pair; `size`
    // counts cells and is ignored when `data` is given.
    if (!data) data = memory::alloc_cells(std::max<u32>(size, 2));
    *cell = map_cell(data, 0);
    // While this allocates, the data block is already reachable through the result cell, written
    // above without a table; the complete cell follows.
    const Node table = hashtable::make_map_table(data);
    *cell = map_cell(data, table);
    return cell;
}

}  // namespace zel::map

namespace zel {

constinit const ActionRecord map_actions = [] {
    ActionRecord r;
    r.on_make = map::make;
    r.on_to = map::to;
    r.on_reflect = map::reflect;
    r.on_form = map::form;
    r.on_mold = map::mold;
    r.on_eval_path = map::eval_path;
    r.on_compare = map::compare;
    r.on_clear = map::clear;
    r.on_copy = map::copy;
    r.on_find = map::find;
    r.on_length_q = map::length_q;
    r.on_put = map::put;
    r.on_remove = map::remove;
    r.on_select = map::select;
    return r;
}();

}  // namespace zel
