/*
 * Holds the actions that work alike on block, string, binary, vector and hash! series, and the
 * range, search and set-operation helpers behind them. A series cell is a position over a buffer
 * reached through its node, so other cells may shorten or regrow that buffer at any time. Changing
 * actions therefore run in one order: check the arguments, tell the owner, measure the series
 * again because the hook may have changed it, change the units, then tell the owner a second time.
 * A hash!'s table has to follow each change, either by re-entering cells in notify or by the exact
 * inserted and removed counts. Answers are written over the cell passed in, and the action record
 * at the end gathers the shared actions.
 */
#include "runtime/datatypes/series.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/random.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/vector.h"
#include "runtime/datatypes/word.h"
#include "runtime/hash/hashtable.h"
#include "runtime/memory/fatal.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-units.h"

namespace zel::series {
namespace {

// Where `move origin target` has its target, for the error naming it.
constexpr u32 move_target_parameter = 1;

// Goes through the node on each call, because growing or widening can put another buffer behind
// it. Don't keep a Buffer pointer across a hook, open_units or widen; fetch it again.
Buffer* buffer_of(const Cell& s) { return node::buffer(as_series(s).node); }
// The buffer counts in bytes, while indexes count units; shift converts between the two.
u32 units_in(Buffer* b) { return b->used() >> b->shift(); }
// The index is widened to 64 bits before the shift, so a large unit index can't wrap in 32 bits.
u8* unit_at(Buffer* b, u32 i) { return b->head_ptr() + (static_cast<u64>(i) << b->shift()); }

// A missing refinement word is reported as unset, so the error still has a cell to name.
[[noreturn]] void bad_refine(const Cell* word, const Cell& arg) {
    raise(ErrorId::script_invalid_refine_arg, word ? word : &unset_cell, &arg);
}

// The element `i` units from the head, as `pick` answers it.
Cell element(const Cell& s, u32 i) {
    // The index is not checked here; callers bound it first. Block cells are addressed from the
    // start of the cell array, so the head's byte offset becomes a cell count before i is added.
    Buffer* b = buffer_of(s);
    if (any_block(s.type())) return b->cells()[b->head / sizeof(Cell) + i];
    if (s.is(Type::vector)) return vector::element(s, i);
    // One read covers the different string widths, since the buffer states its own unit size. Only
    // the type of the answer differs: an integer for a binary, a char for a string.
    const u32 v = unicode::read_unit(unit_at(b, i), b->unit());
    if (s.is(Type::binary)) return integer::cell(static_cast<i32>(v));
    return char_::cell(v);
}

// The element index of `pick` and `poke`, or -1 for none.
i64 element_index(const Cell& s, const Cell& n) {
    if (!n.is(Type::integer)) raise(ErrorId::script_invalid_arg, &n);
    const i64 k = integer::get(n);
    if (k == 0) return -1;
    // Positive numbers count from 1 at the position, negative ones back from just before it. At
    // index 2, 1 gives element 2, -1 gives element 1 and -3 gives -1, which is before the head and
    // so none.
    const i64 e = i64{as_series(s).index} + (k > 0 ? k - 1 : k);
    return e < 0 || e >= buffer_length(s) ? -1 : e;
}

// A hash!'s table follows the cells of its block from `from` on.
void keep_table(const Cell& s, u32 from) {
    // The type is tested before extra, because extra is not reserved for tables: a vector carries
    // its own value there.
    if (s.is(Type::hash) && as_series(s).extra) hashtable::reindex_from(as_series(s).extra, from);
}

// Tells the owner of a change of `count` units at the series' index.
void notify_at_index(const Cell& s, const Cell* action, i64 count) {
    notify(s, action, static_cast<i32>(as_series(s).index), static_cast<i32>(count));
}

// ---- navigation --------------------------------------------------------------------

Cell* head(Cell* s) {
    as_series(*s).index = 0;
    return s;
}
Cell* tail(Cell* s) {
    as_series(*s).index = buffer_length(*s);
    return s;
}
Cell* back(Cell* s) {
    u32& index = as_series(*s).index;
    // Stops quietly at the head, where an unsigned index would otherwise wrap.
    if (index > 0) --index;
    return s;
}
Cell* next(Cell* s) {
    // At the tail the step is refused by advance, so the position stays where it is.
    advance(*s, 1);
    return s;
}
// Differs from skip only for positive numbers, being one-based: from index 0, 3 leads to index 2
// here and to index 3 with skip.
Cell* at(Cell* s, const Cell* n) { return offset_index(s, n, true); }
Cell* skip(Cell* s, const Cell* n) { return offset_index(s, n, false); }
Cell* head_q(Cell* s) {
    *s = logic::cell(as_series(*s).index == 0);
    return s;
}
Cell* tail_q(Cell* s) {
    *s = logic::cell(at_tail(*s));
    return s;
}
Cell* index_q(Cell* s) {
    *s = integer::cell(static_cast<i32>(as_series(*s).index + 1));
    return s;
}
// Also pulls an index left past the tail back to the tail, as a side effect of remaining_length.
i32 length_q(Cell* s) { return static_cast<i32>(remaining_length(*s, false)); }

// ---- elements ----------------------------------------------------------------------

Cell* pick(Cell* s, const Cell* n) {
    // An index outside the series answers none here, while poke raises for the same index.
    const i64 e = element_index(*s, *n);
    *s = e < 0 ? none_cell : element(*s, static_cast<u32>(e));
    return s;
}

// Needs e to be in range and value to have a type that poke has accepted: the string path reads it
// as a char without looking. It tells no owner and leaves a hash!'s table alone.
void store_unit(const Cell& s, u32 e, const Cell& value) {
    Buffer* b = buffer_of(s);
    if (any_block(s.type())) {
        b->cells()[b->head / sizeof(Cell) + e] = value;
        return;
    }
    if (s.is(Type::vector)) {
        vector::write_value(s, e, value);
        return;
    }
    if (s.is(Type::binary)) {
        // A char is stored in a binary by its code point, so 255 fits in the byte and 256 raises.
        const i64 byte = value.is(Type::char_) ? i64{as_char(value).code_point} : integer::get(value);
        if (byte < 0 || byte > 255) raise(ErrorId::script_out_of_range, &value);
        b->head_ptr()[e] = static_cast<u8>(byte);
        return;
    }
    const u32 cp = as_char(value).code_point;
    // A code point too wide for the present units widens the whole string first. The result must
    // replace b, and the unit's address is worked out only afterwards, as both may have changed.
    if (unicode::unit_for(cp) > b->unit()) b = unicode::widen(b, unicode::unit_for(cp));
    unicode::write_unit(unit_at(b, e), b->unit(), cp);
}

Cell* poke(Cell* s, const Cell* n, const Cell* value) {
    const i64 e = element_index(*s, *n);
    if (e < 0) raise(ErrorId::script_out_of_range, n);
    // Type checks come before the first notice, so a value of the wrong type raises before the
    // owner hears of a change.
    if (s->is(Type::vector)) vector::check_value(*value);
    if (s->is(Type::binary) && !value->is(Type::integer) && !value->is(Type::char_))
        raise(ErrorId::script_invalid_arg, value);
    if (any_string(s->type()) && !value->is(Type::char_)) raise(ErrorId::script_invalid_arg, value);
    // Both cells are copied before the hook runs language code; the second notice and the answer
    // then use the same series and value as the first.
    const Cell series = *s;
    const Cell poked = *value;
    notify(series, words::poke, static_cast<i32>(e), 1, &poked);
    // The hook may have shortened the series.
    if (e < buffer_length(series)) store_unit(series, static_cast<u32>(e), poked);
    // Sent through notify, which also re-enters a hash!'s cells from e on, now that the new value
    // is in place.
    notify(series, words::poked, static_cast<i32>(e), 1, &poked);
    *s = poked;
    return s;
}

// ---- removal and reordering --------------------------------------------------------

Cell* remove(Cell* s, const Cell* part, const Cell* key) {
    // Without /part one unit goes. A count below 1 returns before the key is looked up, so the
    // position stays too.
    i64 count = part ? part_count(*s, *part) : 1;
    if (count < 1) return s;
    if (key) {
        Cell found = *s;
        FindRefinements exact;
        // The key is matched with case, through whatever find the series' own type provides.
        exact.case_ = true;
        const sig::on_find find = actions_of(*s).on_find;
        if (!find) raise(ErrorId::internal_not_done);
        find(&found, key, exact);
        // A find without success changes the cell's type, and that is how the miss is recognised;
        // remove then answers none.
        if (!found.is(s->type())) {
            *s = none_cell;
            return s;
        }
        // Removal starts at the key itself, so the count grows by one to cover it: without /part
        // the key and the unit after it go, 2 in all.
        as_series(*s).index = as_series(found).index;
        ++count;
    }
    if (remaining_length(*s, false) == 0) return s;
    const Cell series = *s;
    const u32 at = as_series(series).index;
    // tell_owner is used instead of notify because removed_cells below updates the table itself.
    tell_owner(series, words::remove, static_cast<i32>(at), static_cast<i32>(count));
    // The number removed is measured, not assumed: the hook may have shortened the series and
    // drop_units clips the count. The table must be told exactly what went.
    const u32 before = buffer_length(series);
    drop_units(series, at, static_cast<u32>(std::min<i64>(count, 0x7FFFFFFF)));
    removed_cells(series, at, before - buffer_length(series));
    tell_owner(series, words::removed, static_cast<i32>(at), 0);
    return s;
}

// Swaps whole records from both ends inwards, keeping the order inside each. With record 2, a b c
// d e f becomes e f c d a b: the first and third records change places and the middle one stays.
// The record size must be at least 1, and the caller does the notifying.
void reverse_records(const Cell& s, u32 from, u32 count, u32 record) {
    Buffer* b = buffer_of(s);
    const u32 length = units_in(b);
    if (from >= length) return;
    count = std::min(count, length - from);
    // Drops an incomplete record at the end, which appears when a hook has shortened the range: 5
    // units left with record 2 reverse only the first 4.
    count -= count % record;
    const std::size_t bytes = static_cast<std::size_t>(record) << b->shift();
    std::vector<u8> scratch(bytes);
    // j is one past the last record not yet swapped, so the loop ends when the two sides meet and
    // an odd middle record is left alone.
    for (u32 i = 0, j = count / record; i + 1 < j; ++i, --j) {
        u8* x = unit_at(b, from + i * record);
        u8* y = unit_at(b, from + (j - 1) * record);
        std::memcpy(scratch.data(), x, bytes);
        std::memcpy(x, y, bytes);
        std::memcpy(y, scratch.data(), bytes);
    }
}

Cell* reverse(Cell* s, const Cell* part, const Cell* skip_arg) {
    const u32 remaining = remaining_length(*s, false);
    i64 count = part ? i64{part_count(*s, *part)} : i64{remaining};
    if (count < 1) return s;
    count = std::min<i64>(count, remaining);
    i64 record = 1;
    if (skip_arg) {
        if (!skip_arg->is(Type::integer)) bad_refine(words::skip, *skip_arg);
        record = integer::get(*skip_arg);
        // A single record covering the whole range has nothing to change places with.
        if (record == count) return s;
        if (record < 1) raise(ErrorId::script_out_of_range, skip_arg);
        // The range must divide into whole records: for 6 units, 2 and 3 are accepted and 4 is
        // refused.
        if (count < record || count % record != 0) bad_refine(words::skip, *skip_arg);
    }
    if (count < 2) return s;
    const Cell series = *s;
    notify_at_index(series, words::reverse, count);
    reverse_records(series, as_series(series).index, static_cast<u32>(count), static_cast<u32>(record));
    notify_at_index(series, words::reversed, count);
    return s;
}

// Cuts the series at its position by moving the tail, so the units before it and the buffer's
// capacity stay.
Cell* clear(Cell* s) {
    const u32 remaining = remaining_length(*s, false);
    if (remaining == 0) return s;
    const Cell series = *s;
    notify_at_index(series, words::clear, remaining);
    const u32 index = as_series(series).index;
    Buffer* b = buffer_of(series);
    // The hook may have cut the series to before this index already; setting the tail then would
    // lengthen it again.
    if (index < units_in(b)) b->tail = b->head + (index << b->shift());
    notify_at_index(series, words::cleared, 0);
    return s;
}

// ---- move --------------------------------------------------------------------------

void move_within(const Cell& s, u32 from, u32 count, u32 to) {
    // The target index is counted before anything moves. In a b c d e, moving 1 unit from 1 to 4
    // shifts c and d down and puts b at 4 - 1 = 3, giving a c d b e. Moving 1 unit from 3 to 1
    // shifts b and c up and gives a d b c e.
    Buffer* b = buffer_of(s);
    const u32 length = units_in(b);
    if (from >= length) return;
    count = std::min(count, length - from);
    to = std::min(to, length);
    // A target inside the moved range or at either edge of it leaves the order as it is. Past this
    // test the two subtractions below can't go negative.
    if (to >= from && to <= from + count) return;
    const u32 shift = b->shift();
    // The moved units are saved first, since the shift of their neighbours writes over them.
    std::vector<u8> moved(unit_at(b, from), unit_at(b, from + count));
    if (to > from) {
        std::memmove(unit_at(b, from), unit_at(b, from + count), static_cast<std::size_t>(to - from - count) << shift);
        std::memcpy(unit_at(b, to - count), moved.data(), moved.size());
    } else {
        std::memmove(unit_at(b, to + count), unit_at(b, to), static_cast<std::size_t>(from - to) << shift);
        std::memcpy(unit_at(b, to), moved.data(), moved.size());
    }
}

// Needs two different nodes and unit kinds that move has found compatible. Neither hash table is
// updated here; the notices move sends afterwards re-enter the cells from each position on.
void move_across(const Cell& source, u32 count, const Cell& target) {
    const u32 from = as_series(source).index;
    const u32 length = units_in(buffer_of(source));
    if (from >= length) return;
    count = std::min(count, length - from);
    const u32 unit = buffer_of(source)->unit();
    Buffer* tb = buffer_of(target);
    // A string target narrower than the source is widened before the gap is opened, so the gap is
    // measured in the final unit size. Cells are excluded, as their size is no character width.
    if (unit > tb->unit() && unit != sizeof(Cell)) tb = unicode::widen(tb, unit, count);
    const u32 to = std::min(as_series(target).index, units_in(tb));
    tb = open_units(target, to, count);
    // The units go straight from the source, read after the target grew: the addresses
    // hold until they are copied.
    const memory::NoAllocation steady;
    Buffer* sb = buffer_of(source);
    if (unit == sizeof(Cell)) {
        std::memcpy(unit_at(tb, to), unit_at(sb, from), static_cast<std::size_t>(count) * sizeof(Cell));
    } else {
        // Each unit is read at the source's width and written at the target's, which lets a narrow
        // string move into a wider one.
        for (u32 i = 0; i < count; ++i)
            unicode::write_unit(unit_at(tb, to + i), tb->unit(), unicode::read_unit(unit_at(sb, from + i), unit));
    }
    // The source gives up its units only after they are copied, so a target that fails to grow
    // leaves the source with all of them.
    drop_units(source, from, count);
}

Cell* move(Cell* s, Cell* target, const Cell* part) {
    if (!any_series(target->type())) raise_expect_arg(*target, move_target_parameter);
    const Cell source = *s;
    const Cell destination = *target;
    if (remaining_length(*s, false) == 0) {
        *s = destination;
        return s;
    }
    // The count_only rule accepts just an integer for /part; a series position or a pair raises.
    i64 count = part ? part_count(source, *part, PartRule::count_only) : 1;
    count = std::min<i64>(count, remaining_length(*s, false));
    if (count < 1) {
        *s = destination;
        return s;
    }
    const auto from = as_series(source);
    if (from.node == as_series(destination).node) {
        const u32 to = std::min(as_series(destination).index, buffer_length(destination));
        // The target lies within the range being moved, so nothing changes and no owner is told.
        if (to >= from.index && to <= from.index + count) return s;
        notify_at_index(source, words::move, count);
        move_within(source, from.index, static_cast<u32>(count), to);
        // A move towards the head changes cells before the source index, which the notice below
        // would not cover. Moving cell 5 to 2 changes cells 2 to 5, so the table is followed from
        // 2.
        keep_table(source, std::min(to, from.index));
        notify_at_index(source, words::moved, count);
        *s = destination;
        return s;
    }
    const bool blocks = any_block(source.type());
    const u32 source_unit = buffer_of(source)->unit();
    const u32 target_unit = buffer_of(destination)->unit();
    const bool raw = source.is(Type::binary) || source.is(Type::vector) || destination.is(Type::binary) ||
                     destination.is(Type::vector);
    // Blocks exchange units only with blocks. Strings of different widths may mix because
    // move_across converts them, but once a binary or vector is involved the unit sizes must be
    // equal.
    if (blocks != any_block(destination.type()) || (raw && source_unit != target_unit)) {
        const Cell from_type = datatype::of(source.type());
        const Cell to_type = datatype::of(destination.type());
        raise(ErrorId::script_move_bad, &from_type, &to_type);
    }
    notify_at_index(source, words::move, count);
    notify_at_index(destination, words::move, count);
    move_across(source, static_cast<u32>(count), destination);
    notify_at_index(source, words::moved, count);
    notify_at_index(destination, words::moved, count);
    *s = destination;
    return s;
}

// ---- random ------------------------------------------------------------------------

Cell* random_action(Cell* s, bool seed, bool secure, bool only) {
    const u32 remaining = remaining_length(*s, false);
    if (seed) {
        // A string seeds by its characters, so equal strings seed alike whatever width
        // their buffers have grown to.
        if (in_family(s->type(), family::any_string)) {
            random::seed(hashtable::hash_string(*s, true));
        } else {
            // The other types seed by the raw bytes from the position to the tail.
            Buffer* b = buffer_of(*s);
            const std::size_t bytes = static_cast<std::size_t>(remaining) << b->shift();
            random::seed(hashtable::murmur3_bytes(unit_at(b, as_series(*s).index), bytes));
        }
        *s = unset_cell;
        return s;
    }
    if (only) {
        if (remaining == 0) {
            *s = none_cell;
            return s;
        }
        notify_at_index(*s, words::random, remaining);
        // The length is read again after the hook. The random number counts from 1, hence the - 1;
        // a result below 1 answers none.
        const i32 k = random::int_up_to(secure, static_cast<i32>(remaining_length(*s, false)));
        *s = k < 1 ? none_cell : element(*s, as_series(*s).index + static_cast<u32>(k) - 1);
        return s;
    }
    if (remaining < 2) return s;
    const Cell series = *s;
    notify_at_index(series, words::random, remaining);
    // A copy is measured, because remaining_length may write a clipped index back into the cell it
    // is given.
    Cell at_now = series;
    const u32 length = remaining_length(at_now, false);
    const u32 index = as_series(series).index;
    const u32 shift = buffer_of(series)->shift();
    std::vector<u8> scratch(std::size_t{1} << shift);
    // Each place in turn receives a random one of the units not yet placed. With 4 units and i at
    // 1, the draw is from 1 to 3, so j falls between 1 and 3 and may be i itself. The last unit
    // needs no draw.
    for (u32 i = 0; i + 1 < length; ++i) {
        const u32 j = i + static_cast<u32>(random::int_up_to(secure, static_cast<i32>(length - i))) - 1;
        if (j == i) continue;
        Buffer* b = buffer_of(series);
        u8* x = unit_at(b, index + i);
        u8* y = unit_at(b, index + j);
        std::memcpy(scratch.data(), x, scratch.size());
        std::memcpy(x, y, scratch.size());
        std::memcpy(y, scratch.data(), scratch.size());
    }
    notify_at_index(series, words::randomized, length);
    return s;
}

bool names_owned(const Cell& field) {
    // Symbols are compared by canonical id, so a word whose symbol shares that id with owned
    // counts as well.
    return word::any_word_type(field.type()) &&
           symbol::canonical_id(as_word(field).symbol) == symbol::canonical_id(sym::owned);
}

}  // namespace

// Closes the gap by moving the later units down, and clips both ends so an index or count past the
// tail is harmless. Tables and owners are left to the caller.
void drop_units(const Cell& s, u32 at, u32 count) {
    Buffer* b = buffer_of(s);
    const u32 length = units_in(b);
    if (at >= length) return;
    count = std::min(count, length - at);
    const u32 shift = b->shift();
    std::memmove(unit_at(b, at), unit_at(b, at + count), static_cast<std::size_t>(length - at - count) << shift);
    b->tail -= count << shift;
}

// Makes room for count units at the given index and returns the buffer to use from then on. The
// index must not exceed the length, and the gap holds leftover bytes until the caller fills it.
Buffer* open_units(const Cell& s, u32 at, u32 count) {
    Buffer* b = buffer_of(s);
    const u64 needed = static_cast<u64>(b->used()) + (static_cast<u64>(count) << b->shift());
    if (needed > max_series_bytes) memory::raise_no_memory();
    // Growth asks for twice the bytes needed, up to the limit, so repeated inserts don't each
    // expand: 40 bytes needed requests 80.
    if (b->head + needed > b->size) b = series_buffer::expand(b, static_cast<i64>(std::min<u64>(needed * 2, max_series_bytes)));
    const u32 shift = b->shift();
    const u32 length = units_in(b);
    std::memmove(unit_at(b, at + count), unit_at(b, at), static_cast<std::size_t>(length - at) << shift);
    b->tail += count << shift;
    return b;
}

// ---- ownership field ---------------------------------------------------------------

Cell* reflect(Cell* s, const Cell* field) {
    // Ownership is the only field a series reflects; any other raises.
    if (!names_owned(*field)) raise(ErrorId::internal_not_done);
    const Cell* owner = ownership::owner_of(as_series(*s).node);
    *s = owner ? *owner : none_cell;
    return s;
}

Cell* modify(Cell* s, const Cell* field, const Cell* value, bool) {
    // Unlike reflect, another field is ignored and the series is returned unchanged.
    if (!names_owned(*field)) return s;
    if (value->is(Type::none)) {
        ownership::release_own(*s);
    } else if (value->is(Type::block)) {
        // [owner word] at the block's position.
        const u32 index = as_series(*value).index;
        // Fewer than two elements from the block's position claim nothing. The sum is taken in 64
        // bits so it can't wrap.
        if (u64{index} + 2 <= buffer_length(*value))
            ownership::claim(*s, element(*value, index), element(*value, index + 1));
    }
    return s;
}

// The test is >= because the buffer may have been shortened through another cell, leaving this
// index beyond the tail.
bool at_tail(const Cell& s) { return as_series(s).index >= buffer_length(s); }

// A step that would leave the series is refused entirely, not shortened: at index 4 of 5, a step
// of 2 stays at 4, where offset_index would stop at 5. The answer tells whether the position is
// now at the tail.
bool advance(Cell& s, i32 n) {
    u32& index = as_series(s).index;
    const i64 to = i64{index} + n;
    if (to >= 0 && to <= buffer_length(s)) index = static_cast<u32>(to);
    return at_tail(s);
}

Cell* offset_index(Cell* s, const Cell* offset, bool at) {
    if (!offset->is(Type::integer)) raise(ErrorId::script_invalid_arg, offset);
    const i64 n = integer::get(*offset);
    u32& index = as_series(*s).index;
    // Only positive numbers lose one for at; zero and below act as in skip, so from index 3, -1
    // leads to 2 either way. The sum is 64-bit and is clamped to head and tail.
    const i64 to = i64{index} + (at && n >= 1 ? n - 1 : n);
    index = static_cast<u32>(std::clamp<i64>(to, 0, buffer_length(*s)));
    return s;
}

// Repairs an index beyond the tail in the caller's cell, and answers 0 in that case even with
// from_head.
u32 remaining_length(Cell& s, bool from_head) {
    const u32 length = buffer_length(s);
    u32& index = as_series(s).index;
    if (index > length) {
        index = length;
        return 0;
    }
    return from_head ? length : length - index;
}

PartRange part_range(const Cell& s, const Cell& part, PartRule rule) {
    const auto pos = as_series(s);
    const i64 index = pos.index;
    // The count keeps its sign; copy, for one, reads a negative one as units before the position.
    if (part.is(Type::integer)) return {index, integer::get(part)};
    // A pair gives its own start, one-based from the position: at index 2, 2x4 gives start 3 and
    // count 4 - 2 = 2. A start before the head becomes 0, and a second number below the first
    // gives an empty range.
    if (rule == PartRule::range && part.is(Type::pair)) {
        const i64 x = as_pair(part).x;
        const i64 y = as_pair(part).y;
        return {std::max<i64>(index + (x > 0 ? x - 1 : x), 0), y < x ? 0 : y - x};
    }
    // A position counts only in the same buffer and with the same type. The result is a signed
    // distance, negative when the position lies before the series' own: from index 5 to index 3 is
    // -2.
    if (rule != PartRule::count_only && part.type() == s.type() && as_series(part).node == pos.node)
        return {index, i64{std::min(as_series(part).index, buffer_length(part))} - index};
    // For insertions a value that is no series has its own error; a series that didn't match falls
    // through to the general one.
    if (rule == PartRule::insertion && !any_series(part.type())) raise(ErrorId::script_invalid_part, &part);
    bad_refine(words::part, part);
}

// The table is updated before the owner is told. Use tell_owner where inserted_cells or
// removed_cells keeps the table instead.
void notify(const Cell& s, const Cell* action, i32 index, i32 count, const Cell* new_value) {
    // Before the owner's hook runs language code that may search it, a hash!'s table
    // follows its block: after a change, the cells from the change on are entered again.
    keep_table(s, static_cast<u32>(std::max(index, 0)));
    tell_owner(s, action, index, count, new_value);
}

void tell_owner(const Cell& s, const Cell* action, i32 index, i32 count, const Cell* new_value) {
    ownership::notify(s, action, new_value ? *new_value : none_cell, index, count);
}

void inserted_cells(const Cell& s, u32 at, u32 count) {
    if (s.is(Type::hash) && as_series(s).extra) hashtable::cells_inserted(as_series(s).extra, at, count);
}

// Call this after the units are gone, with the number really removed, as remove and take do.
void removed_cells(const Cell& s, u32 at, u32 count) {
    if (s.is(Type::hash) && as_series(s).extra) hashtable::cells_removed(as_series(s).extra, at, count);
}

// Settles the refinements into plain numbers for search_window, and clips the series' own index as
// it goes. The none flag marks a search that can't find anything.
SearchRange search_range(Cell& series, u32 total, const FindRefinements& r, SearchRule rule) {
    SearchRange range;
    u32& index = as_series(series).index;
    index = std::min(index, total);
    range.index = index;
    range.end = total;
    range.last = r.last;
    range.reverse = r.reverse;
    range.match = r.match;
    range.rule = rule;
    // At the tail only a reverse search still has units to look at.
    if (total == 0 || (range.index >= total && !r.reverse)) {
        range.none = true;
        return range;
    }
    if (rule == SearchRule::units && (r.any || r.with)) raise(ErrorId::internal_not_done);
    if (r.skip) {
        if (!r.skip->is(Type::integer)) bad_refine(words::skip, *r.skip);
        range.step = integer::get(*r.skip);
        if (range.step < 1) raise(ErrorId::script_out_of_range, r.skip);
    }
    if (r.part) {
        range.count = part_count(series, *r.part);
        // A count below 1 ends the search, except for a position before the series' index under
        // the cells rule: that negative count is kept and puts the end before the index.
        if (range.count < 1 && (rule == SearchRule::units || r.part->is(Type::integer))) {
            range.none = true;
            return range;
        }
        range.end = std::min<i64>(range.index + range.count, total);
    }
    return range;
}

// Turns the range into the first and last places where a match may start, and the step between
// them. A match of the sought length must fit: with end 10 and 3 units sought, the last start is
// 7.
SearchWindow search_window(const SearchRange& range, u32 sought) {
    SearchWindow w;
    w.match = range.match;
    if (range.none) return w;
    const bool cells = range.rule == SearchRule::cells;
    if (range.last) {
        w.first = range.end - sought;
        // Under the cells rule a backward search runs on to the head; under the units rule /last
        // stops at the series' position.
        w.last = cells ? 0 : range.index;
    } else if (range.reverse) {
        // The match must end at or before the position: from index 6 with 2 units sought, the
        // first try is at 4.
        w.first = range.index - sought;
        w.last = cells || range.count < 0 ? 0 : std::max<i64>(range.index - range.count, 0);
    } else {
        w.first = range.index;
        // When the range is shorter than what is sought, last falls before first and the window is
        // empty.
        w.last = range.end - sought;
        w.step = range.step;
        return w;
    }
    w.step = -range.step;
    // A backward start before the head finds nothing.
    if (w.first < 0) w.last = w.first + 1;
    return w;
}

// With tail the position goes past the match: a match at 4 of length 3 gives index 7.
Cell* found(Cell* series, const Match& match, bool tail) {
    if (match.at < 0) {
        *series = none_cell;
    } else {
        as_series(*series).index = static_cast<u32>(match.at + (tail ? match.length : 0));
    }
    return series;
}

Cell* selected(Cell* series, const Match& match) {
    // A negative match position becomes a huge number here, so the next line tests the sign before
    // relying on it. A match at 2 of length 1 selects element 3, and one that ends the series
    // selects none.
    const u64 after = static_cast<u64>(match.at) + match.length;
    *series = match.at < 0 || after >= buffer_length(*series) ? none_cell : element(*series, static_cast<u32>(after));
    return series;
}

namespace {

// The record size of a /skip argument, 1 without one.
u32 set_record_size(const Cell* skip) {
    if (!skip) return 1;
    if (!skip->is(Type::integer) || integer::get(*skip) < 1) bad_refine(words::skip, *skip);
    return static_cast<u32>(integer::get(*skip));
}

// The record keys already seen of one or both series of a set operation: open addressing
// with the hash tables' probe over references to records, bit 31 telling the second series.
class RecordIndex {
public:
    // Asks for at least twice as many slots as records expected, and never fewer than 8, so probes
    // stay short. The series array and the record functions are kept by reference and must outlive
    // the index.
    RecordIndex(const Cell* series[2], bool case_sensitive, const SetRecords& how, u32 expected)
        : series_(series), case_(case_sensitive), how_(how),
          slots_(hashtable::next_pow2(std::max<u32>(expected * 2, 8)), empty_slot) {}

    // Packs the series and the position into one word, so positions must stay below bit 31.
    static u32 reference(bool second, u32 at) { return at | (second ? second_bit : 0); }

    // Whether a record with the referenced one's key is in the index; adds it when not and
    // asked to.
    bool contains(u32 ref, bool add) {
        const Cell& s = *series_[ref >> 31];
        const u32 at = ref & ~second_bit;
        for (hashtable::Probe p(how_.hash(s, at, case_), static_cast<u32>(slots_.size())); p.more(); p.next()) {
            const u32 slot = slots_[p.at()];
            // An empty slot proves the key absent, because entries are never taken out. It is also
            // where the new record goes.
            if (slot == empty_slot) {
                if (add) slots_[p.at()] = ref;
                return false;
            }
            // The slot's record may belong to the other series, so its own bit 31 chooses where to
            // read it.
            if (how_.equal(s, at, *series_[slot >> 31], slot & ~second_bit, case_)) return true;
        }
        return false;
    }

private:
    static constexpr u32 second_bit = 0x80000000;
    static constexpr u32 empty_slot = 0xFFFFFFFF;
    const Cell** series_;
    bool case_;
    const SetRecords& how_;
    std::vector<u32> slots_;
};

}  // namespace

void set_operation(SetOp op, const Cell& first_arg, const Cell* second_arg, const Cell* skip, bool case_,
                   const SetRecords& how, void* result) {
    const u32 record = set_record_size(skip);
    Cell first = first_arg;
    // Unique runs on one series; the first stands in for the second so that both references stay
    // valid.
    Cell second = second_arg && op != SetOp::unique ? *second_arg : first;
    // These refer to the local copies, so clipping the indexes leaves the caller's cells alone.
    u32& start1 = as_series(first).index;
    u32& start2 = as_series(second).index;
    start1 = std::min(start1, how.length(first));
    start2 = std::min(start2, how.length(second));
    const Cell* series[2] = {&first, &second};
    const u32 length1 = how.length(first) - start1;
    const u32 length2 = how.length(second) - start2;
    RecordIndex taken(series, case_, how, length1 + length2);
    // Takes each record of series `from` whose membership in `other` is `wanted` and that
    // is new to the result.
    auto pass = [&](bool from_second, RecordIndex* other, bool wanted) {
        const Cell& from = *series[from_second];
        // Stops before an incomplete record at the tail: 7 units in records of 3 are read at 0 and
        // 3, and the last unit is left out. The 64-bit position keeps the sum from wrapping.
        for (u64 at = as_series(from).index; at + record <= how.length(from); at += record) {
            const u32 ref = RecordIndex::reference(from_second, static_cast<u32>(at));
            // Membership is tested before the record is entered in taken, so that only records of
            // the result are held there.
            if (other && other->contains(ref, false) != wanted) continue;
            // Looks up and adds in one call, so a repeated key reaches the result once, with its
            // first record.
            if (taken.contains(ref, true)) continue;
            how.take(result, from, static_cast<u32>(at), record);
        }
    };
    // Every record of one series in an index, for the membership test of the other.
    auto index_of = [&](bool second_series, u32 length) {
        RecordIndex index(series, case_, how, length);
        const Cell& s = *series[second_series];
        for (u64 at = as_series(s).index; at + record <= how.length(s); at += record)
            index.contains(RecordIndex::reference(second_series, static_cast<u32>(at)), true);
        return index;
    };
    // For 1 2 3 and 2 3 4: union takes 1 2 3 4, intersect 2 3, exclude 1, and difference 1 from
    // the first pass and 4 from the second. Results keep the order of the series, the first one's
    // records leading.
    switch (op) {
    case SetOp::unique:
        pass(false, nullptr, true);
        break;
    case SetOp::union_:
        pass(false, nullptr, true);
        pass(true, nullptr, true);
        break;
    case SetOp::intersect:
    case SetOp::exclude: {
        RecordIndex in_second = index_of(true, length2);
        pass(false, &in_second, op == SetOp::intersect);
        break;
    }
    case SetOp::difference: {
        RecordIndex in_second = index_of(true, length2);
        pass(false, &in_second, false);
        RecordIndex in_first = index_of(false, length1);
        pass(true, &in_first, false);
        break;
    }
    default:
        fatal::exit_with_error(fatal::no_switch_match);
    }
}

// Both positions are tested again after the notices, since either hook may have shortened a
// series; the exchange is then left out, but the closing notices are still sent.
void swap_elements(const Cell& a, const Cell& b, void (*exchange)(const Cell& a, const Cell& b)) {
    if (at_tail(a) || at_tail(b)) return;
    notify_at_index(a, words::swap, 1);
    notify_at_index(b, words::swap, 1);
    if (!at_tail(a) && !at_tail(b)) exchange(a, b);
    notify_at_index(a, words::swaped, 1);
    notify_at_index(b, words::swaped, 1);
}

Cell* copy(Cell* value, Cell* result, const Cell* part, bool, const Cell*) {
    const auto pos = as_series(*value);
    const i64 length = buffer_length(*value);
    const i64 index = pos.index;
    i64 start = index;
    i64 count = index > length ? 0 : length - index;
    if (part) {
        const PartRange range = part_range(*value, *part, PartRule::range);
        start = range.start;
        count = range.count;
        // A negative count copies the units before the position: at index 5, -2 gives start 3 and
        // count 2. When it reaches past the head, only the units that exist are copied: at index
        // 1, -3 gives start 0 and count 1.
        if (count < 0) {
            count = -count;
            start -= count;
            if (start < 0) {
                start = 0;
                count = index;
            }
        }
    }
    // Clips to the present length, so an index or count past the tail gives a shorter or empty
    // copy.
    start = std::min(start, length);
    count = std::min(count, length - start);
    const Node slice = series_buffer::copy_slice(pos.node, static_cast<u32>(start), static_cast<u32>(count));
    Cell copied = series_cell(value->type(), slice);
    // The copy is a fresh cell, so the line-break flag has to be carried over separately, and a
    // vector's extra likewise.
    copied.header |= value->header & cellflag::new_line;
    if (value->is(Type::vector)) as_series(copied).extra = pos.extra;
    *result = copied;
    return result;
}

// Copies a range out and then removes it from the source. The answer is a series even for one
// unit; single tells the caller that one unit was taken without /part.
Cell* take(Cell* s, const Cell* part, bool last, bool* single) {
    *single = false;
    const u32 remaining = remaining_length(*s, false);
    if (remaining == 0) {
        *s = none_cell;
        return s;
    }
    const Cell source = *s;
    const i64 index = as_series(source).index;
    const i64 end = index + remaining;
    i64 count = 1;
    if (!part) {
        *single = true;
    } else if (part->is(Type::integer)) {
        const i64 n = integer::get(*part);
        if (n > 0) {
            count = std::min<i64>(n, remaining);
        } else {
            // A count below 1 takes backwards from just before the position; nothing with
            // /last, for 0, or when fewer units lie before the position.
            count = last || n == 0 || index < -n ? 0 : -n;
            last = false;
        }
    } else {
        // A position counts from the series' index, or with /last from it to the tail.
        const i64 span = part_count(source, *part);
        // With 5 units remaining and a position 2 further on, a plain take gets the first 2 and
        // /last the other 3. A position before the series' index has a negative span, which
        // becomes 0, or with /last all that remains.
        count = std::clamp<i64>(last ? remaining - span : span, 0, remaining);
    }
    i64 start = last ? end - count : index;
    if (part && part->is(Type::integer) && integer::get(*part) < 0) start = index - count;
    if (count > 0) tell_owner(source, words::take, static_cast<i32>(start), static_cast<i32>(count));
    // The hook may have changed the series: take what is still there.
    const i64 length = buffer_length(source);
    start = std::min(start, length);
    count = std::min(count, length - start);
    Cell taken{};
    Cell from = source;
    // A temporary cell at the start lets copy do the slicing, whichever direction the range was
    // counted in.
    as_series(from).index = static_cast<u32>(start);
    const Cell count_cell = integer::cell(static_cast<i32>(count));
    copy(&from, &taken, &count_cell, false, nullptr);
    // Replaces the header copy made, so the source's line-break flag is not handed on.
    taken.header = header_of(source.type());
    if (count > 0) {
        // The order matters: the units are already copied, the table learns the exact count once
        // they are gone, and the owner hears last.
        drop_units(source, static_cast<u32>(start), static_cast<u32>(count));
        removed_cells(source, static_cast<u32>(start), static_cast<u32>(count));
        tell_owner(source, words::taken, static_cast<i32>(start), static_cast<i32>(count));
    }
    *single = *single && count == 1;
    *s = taken;
    return s;
}

namespace {
// The single flag is dropped here, so this action answers a one-unit take with a series of one.
Cell* take_action(Cell* s, const Cell* part, bool, bool last) {
    bool single;
    return take(s, part, last, &single);
}
}  // namespace

}  // namespace zel::series

namespace zel {

// Built at compile time, so it is ready before any run-time initialisation. Actions not set keep
// their defaults; on_find is one of them, which is why remove looks it up by type and checks for
// null.
constinit const ActionRecord series_actions = [] {
    using namespace series;
    ActionRecord r;
    r.on_random = random_action;
    r.on_reflect = reflect;
    r.on_at = at;
    r.on_back = back;
    r.on_clear = clear;
    r.on_copy = copy;
    r.on_head = head;
    r.on_head_q = head_q;
    r.on_index_q = index_q;
    r.on_length_q = length_q;
    r.on_move = move;
    r.on_next = next;
    r.on_pick = pick;
    r.on_poke = poke;
    r.on_remove = remove;
    r.on_reverse = reverse;
    r.on_skip = skip;
    r.on_tail = tail;
    r.on_tail_q = tail_q;
    r.on_take = take_action;
    r.on_modify = modify;
    return r;
}();

}  // namespace zel
