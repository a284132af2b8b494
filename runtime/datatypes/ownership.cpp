#include "runtime/datatypes/ownership.h"

#include <cstring>

#include "runtime/datatypes/series.h"
#include "runtime/hash/hashtable.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/node.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/text/cycle.h"

namespace zel::ownership {

DeepChangeHook deep_change_hook = nullptr;

namespace {

// An entry is its key cell alone: word 1 the owned series' node, word 2 the number of its
// owner and field word's pair.
Node owned_table = 0;
// The pairs of an owner object and a field word that entries name, each with the count of
// entries naming it (word 2 of its third cell); a pair goes with the last of them, or with
// its owner. A series claimed takes the pair recorded last when it has the same owner and
// word, as every series inside one field does: a field's hundred thousand strings take one.
Node pair_table = 0;
u32 last_pair = 0;  // 0: none
u32 pair_count = 0;  // the number of the last pair made

constexpr u32 initial_entries = 1000;
constexpr u32 initial_pairs = 16;
constexpr u32 pair_cells = 3;

bool is_object(Type t) { return t == Type::object || t == Type::error || t == Type::port; }

// The mark is on the series' buffer (an image's: its record's), so that every reference to
// the series sees it. An empty image has no record: nothing to own.
bool has_buffer(const Cell& v) { return v.w2 != 0; }

bool marked(const Cell& v) { return has_buffer(v) && owned(node::buffer(v.w2)); }

void set_mark(const Cell& v, bool on) {
    if (!has_buffer(v)) return;
    Buffer* b = node::buffer(v.w2);
    b->flags = on ? b->flags | bufferflag::owned : b->flags & ~bufferflag::owned;
}

bool same_cell(const Cell& a, const Cell& b) { return std::memcmp(&a, &b, sizeof(Cell)) == 0; }

// The owner and the field word of a pair (two cells), null when there is none; valid until
// the next allocation or release.
Cell* pair_of(u32 number) { return number ? hashtable::get_int_key(pair_table, number) : nullptr; }

u32 pair_number(Cell* entry) { return hashtable::key_cell_of(entry)->w2; }

// The pair of this owner and word, counting one more entry naming it: the last one recorded
// when it is the same, else a new one.
u32 take_pair(const Cell& owner, const Cell& word) {
    if (Cell* last = pair_of(last_pair); last && same_cell(last[0], owner) && same_cell(last[1], word)) {
        ++last[2].w2;
        return last_pair;
    }
    // Copies: making the pair allocates, which may move the cells given.
    const Cell kept[2] = {owner, word};
    do ++pair_count;
    while (pair_count == 0 || pair_of(pair_count));
    Cell* pair = hashtable::put_int_key(pair_table, pair_count);
    pair[0] = kept[0];
    pair[1] = kept[1];
    pair[2] = Cell{header_of(Type::integer), 0, 1, 0};
    last_pair = pair_count;
    return last_pair;
}

void forget_pair(u32 number) {
    hashtable::delete_int_key(pair_table, number);
    if (last_pair == number) last_pair = 0;
}

// One entry fewer names the pair.
void drop_pair(u32 number) {
    Cell* pair = pair_of(number);
    if (pair && --pair[2].w2 == 0) forget_pair(number);
}

void record(const Cell& v, const Cell& owner, const Cell& word) {
    const Node series = v.w2;
    const u32 pair = take_pair(owner, word);
    Cell* key = hashtable::key_cell_of(hashtable::put_int_key(owned_table, series));
    const u32 before = key->w2;
    key->w2 = pair;
    if (before) drop_pair(before);
}

// Removes the series' entry; false when it had none.
bool forget(Node series) {
    Cell* entry = hashtable::get_int_key(owned_table, series);
    if (!entry) return false;
    const u32 pair = pair_number(entry);
    hashtable::delete_int_key(owned_table, series);
    drop_pair(pair);
    return true;
}

// The owner and field word recorded for a series node, null when it is not owned.
Cell* recorded_pair(Node series) {
    Cell* entry = hashtable::get_int_key(owned_table, series);
    return entry ? pair_of(pair_number(entry)) : nullptr;
}

u32 block_length(Node n) { return node::buffer(n)->cell_count(); }
Cell* block_cell(Node n, u32 i) { return reinterpret_cast<Cell*>(node::buffer(n)->head_ptr()) + i; }

// Claims or releases each cell of a block from `from` in a copy written back after it:
// recording an entry allocates, which may move any buffer.
template <class Step>
void each_cell(Node n, u32 from, Step step) {
    for (u32 i = from; i < block_length(n); ++i) {
        Cell c = *block_cell(n, i);
        step(c);
        if (i < block_length(n)) *block_cell(n, i) = c;
    }
}

void claim_object(const Cell& object, const Cell& owner) {
    const Node ctx = object.w1;
    if ((context::cell_of(ctx).header & cellflag::owns_series) != 0 || cycle::find(ctx)) return;
    cycle::Entry guard(ctx);
    u32 i = 0;
    each_cell(context::cell_of(ctx).w2, 0, [&](Cell& value) {
        const Cell word = context::word_of(ctx, i++);
        if (!is_object(value.type()) || value.w1 != owner.w1) claim(value, owner, word);
    });
}

// Stands for the owner recorded for each value met, in place of an owner's context node.
constexpr Node recorded_owner = ~Node{0};

// Releases the value and everything inside it; with an owner (its context node), only
// what is recorded for that owner: a series another object claimed stays that object's,
// and so does what is inside it. With recorded_owner, a series is released for the owner
// recorded for it (nothing when it has none), and so is everything inside it that this
// owner claimed; each field of an object so for itself.
void release_claims(Cell& value, Node owner);

void release_object(const Cell& object, Node owner) {
    const Node ctx = object.w1;
    if ((context::cell_of(ctx).header & cellflag::owns_series) != 0 || cycle::find(ctx)) return;
    cycle::Entry guard(ctx);
    each_cell(context::cell_of(ctx).w2, 0, [&](Cell& c) { release_claims(c, owner); });
}

void release_claims(Cell& value, Node owner) {
    const Type t = value.type();
    if (is_object(t)) {
        release_object(value, owner);
        return;
    }
    if ((t != Type::bitset && !series::any_series(t)) || !has_buffer(value)) return;
    if (owner && owned_table) {
        const Cell* pair = recorded_pair(value.w2);
        if (owner == recorded_owner) {
            if (!pair) return;
            owner = pair[0].w1;
        }
        if (pair && pair[0].w1 != owner) return;
    }
    set_mark(value, false);
    if (!owned_table) return;
    if (!forget(value.w2)) return;
    if (series::any_block(t)) each_cell(value.w2, value.w1, [&](Cell& c) { release_claims(c, owner); });
}

// The collector keeps the table's own series but not what its entries name: an owned
// series lives only while something else holds it, and an entry dies with its series or
// with its owner object.
void mark_table(void*) {
    if (owned_table) gc::mark_node(owned_table);
    if (pair_table) gc::mark_node(pair_table);
}

void drop_dead_entries(void*) {
    if (!owned_table) return;
    // From the last entry down: a deletion moves the last entry, met already, into the hole.
    Buffer* data = node::buffer(hashtable::record(owned_table)->data);
    for (u32 e = data->cell_count(); e-- > 0;) {
        const Cell& key = reinterpret_cast<const Cell*>(data->head_ptr())[e];
        const Node series = key.w1;
        const u32 pair = key.w2;
        const Cell* owner = pair_of(pair);
        const bool series_alive = gc::is_marked(series);
        if (series_alive && owner && gc::is_marked(owner->w1)) continue;
        if (series_alive) node::buffer(series)->flags &= ~bufferflag::owned;
        hashtable::delete_int_key(owned_table, series);
        drop_pair(pair);
    }
    // A pair whose owner is gone has lost its entries above, unless it was made for an entry
    // never added (an allocation between them ran out of memory).
    constexpr u32 entry_cells = 1 + pair_cells;
    Buffer* pairs = node::buffer(hashtable::record(pair_table)->data);
    for (u32 e = pairs->cell_count() / entry_cells; e-- > 0;) {
        const Cell* entry = reinterpret_cast<const Cell*>(pairs->head_ptr()) + e * entry_cells;
        if (!gc::is_marked(entry[1].w1)) forget_pair(entry[0].w1);
    }
}

// The words that follow a change which put values into a series.
bool adds_values(const Cell* action) {
    for (const Cell* added : {words::inserted, words::appended, words::poked, words::changed, words::put_ed})
        if (action->w2 == added->w2) return true;
    return false;
}

// Values put into an owned block are owned by the same field, as if they had been there
// when it was claimed: changes inside a string appended to the block reach the owner too.
void claim_added(const Cell& block, const Cell& owner, const Cell& word, i32 index, i32 count) {
    if (index < 0 || count <= 0) return;
    const Node n = block.w2;
    const u32 end = static_cast<u32>(index) + static_cast<u32>(count);
    for (u32 i = static_cast<u32>(index); i < end && i < block_length(n); ++i) {
        Cell c = *block_cell(n, i);
        claim(c, owner, word);
        if (i < block_length(n)) *block_cell(n, i) = c;
    }
}

}  // namespace

void init() {
    owned_table = hashtable::make_table(initial_entries, 0, hashtable::kind::ownership, 0);
    pair_table = hashtable::make_table(initial_pairs, 0, hashtable::kind::ownership, pair_cells);
    last_pair = 0;
    pair_count = 0;
    gc::remove_mark_callback(mark_table);
    gc::add_mark_callback(mark_table);
    gc::remove_weak_callback(drop_dead_entries);
    gc::add_weak_callback(drop_dead_entries);
}

void claim(Cell& value, const Cell& owner, const Cell& word) {
    const Type t = value.type();
    if (is_object(t)) {
        claim_object(value, owner);
        return;
    }
    if ((t == Type::bitset || series::any_series(t)) && has_buffer(value)) {
        if (!marked(value)) {
            set_mark(value, true);
            record(value, owner, word);
        }
    }
    if (!series::any_block(t) || cycle::find(value.w2)) return;
    cycle::Entry guard(value.w2);
    each_cell(value.w2, value.w1, [&](Cell& c) { claim(c, owner, word); });
}

void claim_for_object(Cell& value, const Cell& owner, const Cell& word) {
    claim(value, owner, word);
    context::cell_of(owner.w1).header |= cellflag::owns_series;
}

void release(Cell& value) { release_claims(value, 0); }

void release_from(Cell& value, const Cell& owner) { release_claims(value, owner.w1); }

void release_own(Cell& value) { release_claims(value, recorded_owner); }

const Cell* owner_of(Node n) { return owned_table ? recorded_pair(n) : nullptr; }

bool notify(const Cell& changed, const Cell* action, const Cell& new_value, i32 index, i32 part) {
    const bool object = is_object(changed.type());
    if (!owned_table || (!object && !marked(changed))) return false;
    const Cell* pair = recorded_pair(object ? changed.w1 : changed.w2);
    if (!pair) return false;
    // The hook runs language code: it gets copies, never cells of a series.
    const Cell owner = pair[0];
    const Cell word = pair[1];
    if (!object && series::any_block(changed.type()) && adds_values(action)) claim_added(changed, owner, word, index, part);
    if (owner.w3 == 0 || !deep_change_hook) return false;
    const Cell target = changed;
    const Cell what = *action;
    const Cell value = new_value;
    deep_change_hook(owner, word, target, what, value, index, part);
    return true;
}

}  // namespace zel::ownership
