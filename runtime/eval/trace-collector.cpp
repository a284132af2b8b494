#include "runtime/eval/trace-collector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/core/cell-views.h"
#include "runtime/core/compare-codes.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/eval/at-hand.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/tool-blocks.h"
#include "runtime/eval/trace.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"

namespace zel::trace_collector {
namespace {

using logic::truthy;
using interp::quick::same_cell;
using namespace tool_blocks;
namespace event = trace::event;

// The fields the collector's body reads, of its own objects: the collector object
// (tracers/data), tracers, tracers/free and tracers/inspector. Their slots are found by
// name when the library is adopted; an object never loses a field.
enum DataField : u32 {
    debug_q, inspect, event_filter, scope_filter, sub_exprs_q, func_depth, expr_depth, path, fetched, fetched_m,
    pushed, pushed_m, subexprs, stack, saved, stack_period, save_level, unroll_level, collector, data_field_count
};
constexpr const char* data_names[] = {
    "debug?", "inspect", "event-filter", "scope-filter", "inspect-sub-exprs?", "func-depth", "expr-depth",
    "path", "fetched", "fetched'", "pushed", "pushed'", "subexprs", "stack", "saved", "stack-period",
    "save-level", "unroll-level", "collector"};
static_assert(std::size(data_names) == data_field_count);
// A saved level: the frame pair, the length of `path`, then these fields in this order.
constexpr DataField saved_fields[] = {func_depth, expr_depth, fetched, fetched_m, pushed, pushed_m, subexprs};
constexpr u32 level_size = 2 + std::size(saved_fields);

enum TracersField : u32 { emit, opening_marker, closing_markers, mold_part, pop, mold_size, free_, tracers_field_count };
constexpr const char* tracers_names[] = {"emit", "opening-marker", "closing-markers", "mold-part", "pop", "mold-size",
                                         "free"};
static_assert(std::size(tracers_names) == tracers_field_count);

enum FreeField : u32 { list, put, get, free_field_count };
constexpr const char* free_names[] = {"list", "put", "get"};

enum InspectorField : u32 { fixed_width, last_path, ignored_words, inspect_fn, inspector_field_count };
constexpr const char* inspector_names[] = {"fixed-width", "last-path", "ignored-words", "inspect"};

// Root cells: the four objects, the <anon> tag of the body's call event, the values of the
// helper fields as the library made them (the native work stands for those helpers), and
// the two tails of the collector's body that follow its reports, as functions of its spec.
enum Kept : u32 {
    data_object, tracers_object, free_object, inspector_object, anon_tag,
    kept_save_level, kept_unroll_level, kept_saved, kept_stack_period, kept_mold_part, kept_pop, kept_free,
    kept_put, kept_get, kept_inspect, kept_collector, after_first_report, after_last_report, kept_count
};
Cell* kept_cells[kept_count] = {};
struct Kept_ {
    Cell& operator[](u32 k) const { return *kept_cells[k]; }
} const kept;
bool adopted = false;

u32 data_index[data_field_count];
u32 tracers_index[tracers_field_count];
u32 free_index[free_field_count];
u32 inspector_index[inspector_field_count];

// The node of each object's values, which an object keeps for its life (extending it
// grows that series): a field is read from it in two steps.
Node values_node[inspector_object + 1] = {};

Cell& slot(Kept object, const u32* index, u32 field) {
    return reinterpret_cast<Cell*>(node::buffer(values_node[object])->head_ptr())[index[field]];
}
Cell& data(DataField f) { return slot(data_object, data_index, f); }
Cell& tracers(TracersField f) { return slot(tracers_object, tracers_index, f); }
Cell& free_field(FreeField f) { return slot(free_object, free_index, f); }
Cell& inspector(InspectorField f) { return slot(inspector_object, inspector_index, f); }

template <class Index, size_t n>
bool find_fields(const Cell& object, const char* const (&names)[n], Index* index) {
    if (!object.is(Type::object)) return false;
    for (size_t i = 0; i < n; ++i) {
        const i32 found = context::find_symbol(as_object(object).context, symbol::intern_cstring(names[i]), true);
        if (found < 0) return false;
        index[i] = static_cast<Index>(found);
    }
    return true;
}

// The first tag spelt <anon> inside a block, at any depth.
bool find_anon(const Cell& b, Cell& found) {
    const u32 tail = tail_of(b);
    for (u32 i = as_series(b).index; i < tail; ++i) {
        const Cell item = *block::cell_at(b, i);
        if (item.is(Type::tag) && unicode::utf8_of(item) == "anon") {
            found = item;
            return true;
        }
        if (item.is(Type::block) && find_anon(item, found)) return true;
    }
    return false;
}

// Series helpers, on a block position as the body's actions see it.
// take/last
Cell pop_last(const Cell& b) {
    const Cell last = last_of(b);
    drop_last(b);
    return last;
}
// clear head: the head position, emptied.
Cell cleared_head(const Cell& b) {
    block::set_tail(b, 0);
    return block_cell(as_series(b).node);
}

bool is_integer_in_range(const Cell& c) {
    return c.is(Type::integer) && integer::get(c) > INT32_MIN + 1 && integer::get(c) < INT32_MAX - 1;
}

// Whether the fields a saved level keeps hold what the native work reads: a level unrolled
// puts back what the stack holds.
bool saved_fields_hold(const Cell* d) {
    const auto block_at = [d](DataField f) { return d[data_index[f]].is(Type::block); };
    return block_at(fetched) && block_at(fetched_m) && block_at(pushed) && block_at(pushed_m) && block_at(subexprs) &&
           is_integer_in_range(d[data_index[func_depth]]) && is_integer_in_range(d[data_index[expr_depth]]);
}

// The collector object's values, where its fields are read in place.
const Cell* data_values() { return &data(debug_q) - data_index[debug_q]; }

// Whether the pool, the path and the blocks the fields hold lie in other series than the
// stack: then a level's cells may be written to or taken from the stack at once, before or
// after the blocks come from or go back to the pool, as the body's one at a time does;
// else the body saves and unrolls levels.
bool stack_apart() {
    // Nothing here allocates: the collector's values are found once.
    const Cell* const d = data_values();
    const Node s = as_series(d[data_index[stack]]).node;
    if (as_series(free_field(list)).node == s || as_series(d[data_index[path]]).node == s) return false;
    for (DataField f : saved_fields)
        if (d[data_index[f]].is(Type::block) && as_series(d[data_index[f]]).node == s) return false;
    return true;
}

// The events whose handling by the body saves or unrolls levels (save-level, unroll-level,
// the pool's put and get) or pops a block (tracers/pop): only these call those helpers, so
// only these need them to be the library's.
constexpr u32 level_events = event::enter | event::exit | event::return_ | event::catch_;

// Whether each part of the machinery that the body uses for the event `flag` is still the
// library's, and each field the body reads holds what the body can work with: else the
// body runs and does what it does.
bool machinery_holds(u32 flag) {
    // Nothing here allocates: each object's values are found once.
    const Cell* const d = data_values();
    const Cell* const t = &tracers(emit) - tracers_index[emit];
    const Cell* const fr = &free_field(list) - free_index[list];
    if (!same_cell(d[data_index[stack_period]], kept[kept_stack_period]) ||
        !same_cell(d[data_index[inspect]], kept[kept_inspect]) ||
        !same_cell(t[tracers_index[mold_part]], kept[kept_mold_part]))
        return false;
    if ((flag & level_events) &&
        !(same_cell(d[data_index[save_level]], kept[kept_save_level]) &&
          same_cell(d[data_index[unroll_level]], kept[kept_unroll_level]) &&
          same_cell(d[data_index[saved]], kept[kept_saved]) && same_cell(t[tracers_index[pop]], kept[kept_pop]) &&
          same_cell(t[tracers_index[free_]], kept[kept_free]) && same_cell(fr[free_index[put]], kept[kept_put]) &&
          same_cell(fr[free_index[get]], kept[kept_get]) && fr[free_index[list]].is(Type::block)))
        return false;
    const Cell& size = t[tracers_index[mold_size]];
    if (truthy(d[data_index[debug_q]]) || !size.is(Type::integer) || integer::get(size) < 5) return false;
    const auto filter = [](const Cell& c) { return c.is(Type::none) || c.is(Type::block) || c.is(Type::hash); };
    return d[data_index[path]].is(Type::block) && d[data_index[stack]].is(Type::block) && saved_fields_hold(d) &&
           filter(d[data_index[event_filter]]) && filter(d[data_index[scope_filter]]);
}

// The molded text of the words and integers that the traced code fetches and pushes most,
// when it is ASCII and not longer than the width (so not cut): an affix of at most one
// character before or after a name or digits.
struct ShortMold {
    char prefix = 0;
    std::string_view text;
    char suffix = 0;
    integer::DecimalText digits{};
    u32 length() const { return static_cast<u32>(text.size()) + (prefix != 0) + (suffix != 0); }
    template <class Out>
    Out write(Out at) const {
        using Unit = std::remove_reference_t<decltype(*at)>;
        if (prefix) *at++ = static_cast<Unit>(prefix);
        at = std::copy(text.begin(), text.end(), at);
        if (suffix) *at++ = static_cast<Unit>(suffix);
        return at;
    }
};

bool short_mold(const Cell& value, i32 part, ShortMold& m) {
    if (value.is(Type::integer)) {
        m.digits = integer::to_decimal_text(integer::get(value));
        m.text = m.digits.view();
    } else {
        switch (value.type()) {
        case Type::word: break;
        case Type::set_word: m.suffix = ':'; break;
        case Type::get_word: m.prefix = ':'; break;
        case Type::lit_word: m.prefix = '\''; break;
        default: return false;
        }
        m.text = symbol::name(as_word(value).symbol);
        if (!std::all_of(m.text.begin(), m.text.end(), [](char c) { return static_cast<u8>(c) < 0x80; }))
            return false;
    }
    return static_cast<i32>(m.length()) <= part;
}

// A one-byte string of `length` ASCII characters made to its size, which `write` writes
// from the pointer it is given.
template <class Write>
Cell ascii_string(u32 length, Write write) {
    Buffer* const b = node::buffer(memory::alloc_units(length, 1));
    write(b->tail_ptr());
    b->tail += length;
    return Cell{header_of(Type::string), 0, b->node, 0};
}

// The short mold as a one-byte string made to its size.
Cell short_string(const ShortMold& m) {
    return ascii_string(m.length(), [&](u8* at) { m.write(at); });
}

// mold-part: the value molded flat to at most `part` characters; a cut inside an opened
// block or string keeps its closing character. The library's function runs instead when
// its markers are not ones this can read.
Cell mold_cut(const Cell& value, i32 part) {
    if (ShortMold m; short_mold(value, part, m)) return short_string(m);
    const Cell markers = tracers(opening_marker);
    const Cell closings = tracers(closing_markers);
    if (markers.is(Type::bitset) && closings.is(Type::string)) {
        Output out;
        const Cell limit = integer::cell(part + 1);
        MoldFlags flags;
        flags.flat = true;
        zel::mold(value, flags, &limit, out);
        if (static_cast<u32>(part) >= out.length()) return out.value();
        const u32 look = static_cast<u32>(part - 4);
        u32 at = 0;
        while (at < look && !bitset::has(markers, out.at(at))) ++at;
        if (at == look) {
            out.limit_length(static_cast<u32>(part - 3));
            out.append_ascii("...");
            return out.value();
        }
        const u32 marker = out.at(at);
        const u32 n = chars_from_position(closings);
        u32 k = 0;
        while (k < n && char_at(closings, k) != marker) ++k;
        if (k + 1 < n) {
            const u32 closing = char_at(closings, k + 1);
            out.limit_length(look);
            out.append_ascii("...");
            out.append_char(closing);
            return out.value();
        }
    }
    const Cell args[2] = {value, integer::cell(part)};
    Cell result;
    trace::call_quietly(*object::node_word_at(as_object(kept[tracers_object]).context, tracers_index[mold_part]),
                        kept[kept_mold_part], args, 2, result);
    return result;
}

// Appends the value to one block and its molded form to the other.
void append_molded(DataField values, DataField molded, const Cell& value) {
    block::append_value(data(values), value);
    const Cell text = mold_cut(value, integer::get(tracers(mold_size)));
    block::append_value(data(molded), text);
}

// free/get and free/put: the pool of blocks the saved levels take.
Cell free_get() {
    const Cell pool = free_field(list);
    if (empty(pool)) {
        Cell b;
        block::make_at(&b, 10);
        return b;
    }
    return pop_last(pool);
}
void free_put(const Cell& b) {
    if (node::buffer(as_series(b).node)->cell_count() >= 100) return;
    block::append_value(free_field(list), cleared_head(b));
}

// A saved field's value after its level is saved: a fresh block from the pool for a block.
void reset_saved(DataField f) {
    if (data(f).is(Type::block)) {
        const Cell fresh = free_get();
        data(f) = fresh;
    } else {
        data(f) = integer::cell(0);
    }
}

// save-level, while the stack lies apart: the level's cells written at the stack's tail at
// once (the fields still hold their blocks meanwhile).
void push_level(const Cell& frame) {
    Cell level[level_size] = {frame, integer::cell(static_cast<i32>(length_of(data(path))))};
    for (u32 i = 0; i < std::size(saved_fields); ++i) level[2 + i] = data(saved_fields[i]);
    std::memcpy(series_buffer::reserve_tail(node::buffer(as_series(data(stack)).node), sizeof level), level,
                sizeof level);
    for (DataField f : saved_fields) reset_saved(f);
}

// Whether the last saved level has the shape save-level gives it (a script may have
// changed the stack).
bool level_holds(const Cell& s) {
    if (length_of(s) < level_size) return false;
    const u32 start = tail_of(s) - level_size;
    return block::cell_at(s, start)->is(Type::pair) && block::cell_at(s, start + 1)->is(Type::integer);
}

// clear skip path n: the path cut to the length a level kept.
void cut_path(i32 kept_length) {
    const Cell p = data(path);
    const i64 at = std::clamp<i64>(static_cast<i64>(as_series(p).index) + kept_length, 0, tail_of(p));
    if (at < tail_of(p)) block::set_tail(p, static_cast<u32>(at));
}

// unroll-level, while the stack lies apart: the level's cells read at once and dropped from
// the stack after the fields took them, which keeps them where the collector sees them while
// the pool grows.
void pop_level() {
    const u32 start = tail_of(data(stack)) - level_size;
    Cell level[level_size];
    std::memcpy(level, cell_at(data(stack), start), sizeof level);
    for (u32 i = std::size(saved_fields); i-- > 0;) {
        const DataField f = saved_fields[i];
        if (data(f).is(Type::block)) free_put(data(f));
        data(f) = level[2 + i];
    }
    block::set_tail(data(stack), start);
    cut_path(integer::get(level[1]));
}

// The event's word matches one of the filter's values, as find compares them.
bool filter_holds(const Cell& filter, const Cell& word) {
    const u32 wanted = symbol::canonical_id(as_word(word).symbol);
    for (u32 i = as_series(filter).index, tail = tail_of(filter); i < tail; ++i) {
        // read again after each comparison, which may run code that moves the buffer
        const Cell item = *cell_at(filter, i);
        if (item.is(Type::word) ? symbol::canonical_id(as_word(item).symbol) == wanted
                                : compare_values(item, word, compare_code::find))
            return true;
    }
    return false;
}

// find/only/same scope-filter head code
bool in_scope(const Cell& filter, Node code) {
    const Cell head = block_cell(code);
    for (u32 i = as_series(filter).index, tail = tail_of(filter); i < tail; ++i) {
        const Cell item = *cell_at(filter, i);
        if (item.is(Type::block) ? same_cell(item, head) : compare_values(item, head, compare_code::same)) return true;
    }
    return false;
}

// The events an event filter of words holds, as a mask of their flags, kept with the cells
// it was made from: while the filter is the same series at the same place holding the same
// cells, the mask answers (a word's cell tells its spelling, so the event it names).
struct FilterMask {
    Cell filter = none_cell;
    u32 count = 0;
    Cell items[8] = {};
    u32 mask = 0;
};
FilterMask filter_mask;

bool filter_mask_holds(const Cell& filter) {
    const FilterMask& m = filter_mask;
    if (!same_cell(m.filter, filter) || m.count != length_of(filter)) return false;
    // the cells compared bit for bit, as same_cell does, all at once
    return m.count == 0 || std::memcmp(cell_at(filter, as_series(filter).index), m.items, m.count * sizeof(Cell)) == 0;
}

void take_filter_mask(const Cell& filter) {
    FilterMask& m = filter_mask;
    m.filter = none_cell;
    const u32 n = length_of(filter);
    if (n > std::size(m.items)) return;
    for (u32 i = 0; i < n; ++i) {
        m.items[i] = *cell_at(filter, as_series(filter).index + i);
        if (!m.items[i].is(Type::word)) return;
    }
    m.mask = 0;
    for (u32 flag = 1; flag < 0x10000; flag <<= 1)
        if (filter_holds(filter, trace::word_of(flag))) m.mask |= flag;
    m.count = n;
    m.filter = filter;
}

bool report_wanted(u32 flag, Node code) {
    const Cell events = data(event_filter);
    if (!events.is(Type::none)) {
        if (!filter_mask_holds(events)) take_filter_mask(events);
        // a filter whose mask could not be taken is read at each event
        const bool masked = same_cell(filter_mask.filter, events);
        if (masked ? !(filter_mask.mask & flag) : !filter_holds(events, trace::word_of(flag))) return false;
    }
    const Cell scope = data(scope_filter);
    if (!scope.is(Type::none) && code && !in_scope(scope, code)) return false;
    const i32 depth = integer::get(data(expr_depth));
    return truthy(data(sub_exprs_q)) || (flag & (event::error | event::throw_)) || depth == 0 ||
           (depth == 1 && (flag & (event::call | event::return_)));
}

Cell code_cell(Node code) { return code ? block_cell(code) : none_cell; }

// Whether two blocks hold the same words and tags, cell for cell, from their positions (the
// names of a call path): then they are equal; else they may still be.
bool same_names(const Cell& a, const Cell& b) {
    if (!a.is(Type::block) || !b.is(Type::block) || length_of(a) != length_of(b)) return false;
    const Cell* const x = cell_at(a, as_series(a).index);
    const Cell* const y = cell_at(b, as_series(b).index);
    for (u32 i = 0, n = length_of(a); i < n; ++i)
        if (!(x[i].is(Type::word) || x[i].is(Type::tag)) || !same_cell(x[i], y[i])) return false;
    return true;
}

// The console's width as the inspector reads it (system/console/size/x, 80 when that is
// not there); false when it is something this does not read.
bool console_width(i32& width) {
    width = 80;
    const Cell* console = standard::system_value({standard::Field::system_console});
    if (!console || !console->is(Type::object)) return !console || console->is(Type::none);
    static const u32 size_symbol = symbol::intern_cstring("size");
    const i32 found = context::find_symbol(as_object(*console).context, size_symbol, true);
    if (found < 0) return true;
    const Cell size = object::values_head(*console)[found];
    if (!size.is(Type::pair)) return size.is(Type::none);
    width = as_pair(size).x;
    return true;
}

// The form of a block of strings (each string's characters, a blank between two), its
// first `room` characters written into `line` from `at`, OR-ed into `seen`; false when the
// block holds something else, which the generic form writes.
template <class Char>
bool formed_into(const Cell& b, std::basic_string<Char>& line, u32 at, u32 room, u32& seen) {
    const u32 tail = tail_of(b);
    for (u32 i = as_series(b).index; i < tail; ++i)
        if (!cell_at(b, i)->is(Type::string)) return false;
    u32 written = 0;
    for (u32 i = as_series(b).index; i < tail && written < room; ++i) {
        if (i > as_series(b).index) line[at + written++] = Char(' ');
        const Cell text = *cell_at(b, i);
        const u32 n = std::min(chars_from_position(text), room - written);
        Buffer* const units = node::buffer(as_series(text).node);
        if (units->unit() == 1) {
            // a one-byte string's characters are its bytes
            const u8* const from = units->head_ptr() + as_series(text).index;
            for (u32 k = 0; k < n; ++k) seen |= from[k];
            std::copy(from, from + n, line.begin() + at + written);
            written += n;
        } else {
            for (u32 k = 0; k < n; ++k) {
                const u32 c = char_at(text, k);
                seen |= c;
                line[at + written++] = static_cast<Char>(c);
            }
        }
    }
    return true;
}

// The inspector's report line, `full` - 1 characters: the expression's molded values from
// column `level` up to column `left`, " => " there and the molded value after it. False
// when a line of bytes was to take a character beyond ASCII: it is made of wider
// characters then.
template <class Char>
bool report_line(std::basic_string<Char>& line, i32 full, i32 level, i32 left, i32 right, const Cell& value) {
    line.assign(static_cast<size_t>(full - 1), Char(' '));
    u32 seen = 0;
    const u32 room = static_cast<u32>(std::max(0, left - level));
    if (!formed_into(data(fetched_m), line, static_cast<u32>(level), room, seen)) {
        Output text;
        zel::form(data(fetched_m), nullptr, text);
        const u32 shown = std::min<u32>(text.length(), room);
        for (u32 i = 0; i < shown; ++i) {
            seen |= text.at(i);
            line[static_cast<size_t>(level) + i] = static_cast<Char>(text.at(i));
        }
    }
    const std::string_view arrow = " => ";
    std::copy(arrow.begin(), arrow.end(), line.begin() + left);
    const size_t value_at = static_cast<size_t>(left) + arrow.size();
    if (ShortMold m; short_mold(value, right, m)) {
        m.write(line.begin() + static_cast<std::ptrdiff_t>(value_at));
    } else {
        const Cell molded = mold_cut(value, right);
        const u32 n = chars_from_position(molded);
        for (u32 i = 0; i < n; ++i) {
            seen |= char_at(molded, i);
            line[value_at + i] = static_cast<Char>(char_at(molded, i));
        }
    }
    return sizeof(Char) > 1 || seen < 0x80;
}

// The library's inspector, for what it prints without a header line: whether the event is
// reported and, when it is, its line made and emitted; `body` when its body must run.
enum class Inspected { body, quiet, printed };
Inspected inspect_natively(u32 flag, const Cell& value) {
    if (truthy(data(sub_exprs_q))) return Inspected::body;
    if (flag == event::expr) {
        if (integer::get(data(expr_depth)) != 0 || empty(data(fetched_m))) return Inspected::quiet;
    } else if (!(flag & (event::error | event::throw_))) {
        // push and return are reported with sub-expressions only
        return Inspected::quiet;
    }
    const Cell width_field = inspector(fixed_width);
    i32 full = 0;
    if (truthy(width_field)) {
        if (!width_field.is(Type::integer)) return Inspected::body;
        full = integer::get(width_field);
    } else if (!console_width(full)) {
        return Inspected::body;
    }
    if (full < 30 || full > 4096) return Inspected::body;
    if (!same_names(data(path), inspector(last_path)) &&
        !compare_values(data(path), inspector(last_path), compare_code::equal))
        return Inspected::body;
    const Cell emitter = tracers(emit);
    if (!emitter.is(Type::function) && !emitter.is(Type::native) && !emitter.is(Type::action) &&
        !emitter.is(Type::routine))
        return Inspected::body;
    const i32 width = full - 7;
    const i32 left = std::min(60, width / 2);
    const i32 right = width - left;
    const i32 levels = static_cast<i32>(length_of(data(stack)) / level_size) - 1;
    const i32 level = (((levels % 10) + 10) % 10 + 1) * 2;
    // the line's characters, kept between events so that a line takes no allocation of its own
    static std::string bytes;
    static std::u32string chars;
    Cell text;
    if (report_line(bytes, full, level, left, right, value)) {
        // one byte a character, in a string made to its size
        text = ascii_string(static_cast<u32>(bytes.size()),
                            [&](u8* at) { std::memcpy(at, bytes.data(), bytes.size()); });
    } else {
        report_line(chars, full, level, left, right, value);
        Output out;
        for (char32_t c : chars) out.append_char(c);
        text = out.value();
    }
    const Cell args[1] = {text};
    Cell ignored;
    trace::call_quietly(*object::node_word_at(as_object(kept[tracers_object]).context, tracers_index[emit]), emitter,
                        args, 1, ignored);
    return Inspected::printed;
}

// The report step: the inspecting function called with the collector and the event.
// Whether code of the language ran (the inspector's output, its body).
bool report(u32 flag, Node code, i32 offset, const Cell& value, const Cell& ref) {
    if (!report_wanted(flag, code)) return false;
    const Inspected inspected = inspect_natively(flag, value);
    if (inspected != Inspected::body) return inspected == Inspected::printed;
    const Cell args[6] = {kept[data_object], trace::word_of(flag), code_cell(code),
                          integer::cell(offset), value, ref};
    Cell ignored;
    trace::call_quietly(*object::node_word_at(as_object(kept[data_object]).context, data_index[inspect]),
                        kept[kept_inspect], args, 6, ignored);
    return true;
}

bool is_operator(const Cell& value) {
    if (value.is(Type::op)) return true;
    return interp::quick::op_value(value) != nullptr;
}

void step(DataField f, i32 by) { data(f) = integer::cell(integer::get(data(f)) + by); }

// The state changes of one event, after or before its report as the body orders them.
void change_state(u32 flag, const Cell& value, const Cell& ref, const Cell& frame) {
    switch (flag) {
    case event::prolog: step(func_depth, 1); break;
    case event::epilog: step(func_depth, -1); break;
    case event::fetch: append_molded(fetched, fetched_m, value); break;
    case event::push: append_molded(pushed, pushed_m, value); break;
    case event::open: {
        const bool operator_ = is_operator(value);
        for (DataField f : {pushed, pushed_m}) {
            Cell b = data(f);
            const u32 tail = tail_of(b);
            as_series(b).index = operator_ ? (tail ? tail - 1 : 0) : tail;
            data(f) = b;
        }
        block::append_value(data(subexprs), integer::cell(static_cast<i32>(as_series(data(pushed)).index) + 1));
        append_molded(pushed, pushed_m, value);
        if (operator_) append_molded(fetched, fetched_m, value);
        step(expr_depth, 1);
        break;
    }
    case event::call: {
        const Cell name = ref.is(Type::path)   ? *block::cell_at(ref, as_series(ref).index)
                          : ref.is(Type::word) ? ref
                                               : kept[anon_tag];
        block::append_value(data(path), name);
        break;
    }
    case event::return_: {
        pop_last(data(path));
        step(expr_depth, -1);
        const Cell popped = pop_last(data(subexprs));
        const i32 start = truthy(popped) ? integer::get(popped) : 1;
        for (DataField f : {pushed, pushed_m}) {
            Cell b = data(f);
            const u32 at = static_cast<u32>(std::clamp<i64>(static_cast<i64>(start) - 1, 0, tail_of(b)));
            block::set_tail(b, at);
            as_series(b).index = at;
            data(f) = b;
        }
        append_molded(pushed, pushed_m, value);
        break;
    }
    case event::enter: push_level(frame); break;
    case event::exit:
        if (!empty(data(stack))) pop_level();
        break;
    case event::expr:
        if (integer::get(data(expr_depth)) == 0)
            for (DataField f : {fetched, fetched_m, pushed, pushed_m}) data(f) = cleared_head(data(f));
        break;
    default: break;
    }
}

// What an event needs of the state beyond machinery_holds, checked before anything changes.
bool event_holds(u32 flag, const Cell& ref) {
    switch (flag) {
    case event::call: return !ref.is(Type::path) || !empty(ref);
    case event::return_: {
        const Cell last = last_of(data(subexprs));
        if (!last.is(Type::integer) && truthy(last)) return false;
        [[fallthrough]];
    }
    case event::catch_:
    case event::exit: {
        const Cell s = data(stack);
        return empty(s) || level_holds(s);
    }
    default: return true;
    }
}

// The unrolling of the levels that an unwinding left: those whose frame lies deeper than
// the one returned to. False when it stops at such a level that the body must unroll (a
// level put back left the stack sharing a series with what the fields hold).
bool unroll_left(const Cell& frame) {
    while (!empty(data(stack)) && level_holds(data(stack)) &&
           as_pair(frame).x < as_pair(*block::cell_at(data(stack), tail_of(data(stack)) - level_size)).x) {
        if (!stack_apart()) return false;
        pop_level();
    }
    return true;
}

constexpr u32 reported_first = event::return_ | event::epilog | event::exit | event::expr | event::error | event::throw_;

// A tail of the collector's body (from a top-level word to its end), as a function of the
// collector's spec: the first from its `switch`, which the events reported first reach
// after their report, the last from its final `if debug? [...]`, the step after the report
// of the others. None when the body does not end in those statements. Made at the first
// need, which few traces have.
bool after_report_taken = false;
void take_after_report(const Cell& collector_fn) {
    after_report_taken = true;
    const Cell body = *function::record_cell(collector_fn, function::record::body);
    const u32 head = as_series(body).index;
    const u32 tail = tail_of(body);
    const auto word_at = [&](u32 i, const char* name) {
        const Cell c = *cell_at(body, i);
        return c.is(Type::word) && symbol::canonical_id(as_word(c).symbol) ==
                                       symbol::canonical_id(symbol::intern_cstring(name));
    };
    u32 switch_at = head;
    while (switch_at < tail && !word_at(switch_at, "switch")) ++switch_at;
    if (tail < head + 3 || switch_at >= tail - 3 || !word_at(tail - 3, "if") || !word_at(tail - 2, "debug?") ||
        !cell_at(body, tail - 1)->is(Type::block))
        return;
    const Cell spec = function::spec_of(collector_fn);
    const u32 flags = function::validate_spec(spec);
    for (const auto& [k, from] : {std::pair{after_first_report, switch_at}, std::pair{after_last_report, tail - 3}}) {
        Cell part = body;
        as_series(part).index = from;
        kept[k] = function::make_value(spec, &part, 0, 0, 0, flags);
    }
}

// The tail of the collector's body `k` run for the event, in the collector's name.
void run_after_report(Kept k, u32 flag, Node code, i32 offset, const Cell& value, const Cell& ref,
                      const Cell& frame) {
    if (!after_report_taken) take_after_report(kept[kept_collector]);
    if (!kept[k].is(Type::function)) return;
    const Cell args[6] = {trace::word_of(flag), code_cell(code), integer::cell(offset), value, ref, frame};
    Cell ignored;
    trace::call_quietly(*object::node_word_at(as_object(kept[data_object]).context, data_index[collector]), kept[k],
                        args, 6, ignored);
}

}  // namespace

void adopt() {
    adopted = false;
    const Cell* found = standard::system_value({standard::Field::system_tools, standard::Field::tools_tracers});
    if (!found) return;
    const Cell tracers_value = *found;
    if (!find_fields(tracers_value, tracers_names, tracers_index)) return;
    kept[tracers_object] = tracers_value;
    const i32 data_at =
        context::find_symbol(as_object(tracers_value).context, symbol::intern_cstring("data"), true);
    const i32 inspector_at =
        context::find_symbol(as_object(tracers_value).context, symbol::intern_cstring("inspector"), true);
    if (data_at < 0 || inspector_at < 0) return;
    kept[data_object] = object::values_head(tracers_value)[data_at];
    kept[inspector_object] = object::values_head(tracers_value)[inspector_at];
    kept[free_object] = object::values_head(tracers_value)[tracers_index[free_]];
    if (!find_fields(kept[data_object], data_names, data_index) ||
        !find_fields(kept[free_object], free_names, free_index) ||
        !find_fields(kept[inspector_object], inspector_names, inspector_index))
        return;
    for (u32 k = data_object; k <= inspector_object; ++k)
        values_node[k] = as_context(frame::context_cell(as_object(kept[k]).context)).values;
    const Cell collector_fn = data(collector);
    if (!collector_fn.is(Type::function) || !data(stack_period).is(Type::integer) ||
        integer::get(data(stack_period)) != static_cast<i32>(level_size) || !data(saved).is(Type::block) ||
        block::length(data(saved)) != static_cast<i32>(std::size(saved_fields)))
        return;
    for (u32 i = 0; i < std::size(saved_fields); ++i) {
        const Cell w = *block::cell_at(data(saved), as_series(data(saved)).index + i);
        if (!w.is(Type::word) || symbol::canonical_id(as_word(w).symbol) !=
                                     symbol::canonical_id(symbol::intern_cstring(data_names[saved_fields[i]])))
            return;
    }
    Cell anon;
    if (!find_anon(*function::record_cell(collector_fn, function::record::body), anon)) return;
    kept[anon_tag] = anon;
    kept[kept_save_level] = data(save_level);
    kept[kept_unroll_level] = data(unroll_level);
    kept[kept_saved] = data(saved);
    kept[kept_stack_period] = data(stack_period);
    kept[kept_mold_part] = tracers(mold_part);
    kept[kept_pop] = tracers(pop);
    kept[kept_free] = tracers(free_);
    kept[kept_put] = free_field(put);
    kept[kept_get] = free_field(get);
    kept[kept_inspect] = inspector(inspect_fn);
    kept[kept_collector] = collector_fn;
    kept[after_first_report] = none_cell;
    kept[after_last_report] = none_cell;
    after_report_taken = false;
    adopted = kept[kept_inspect].is(Type::function);
}

namespace {

// Whether a trace callback is the adopted collector.
bool is_collector(const Cell& callback) {
    return adopted && callback.is(Type::function) &&
           as_callable(callback).record == as_callable(kept[kept_collector]).record;
}

// Handles one event as the collector's body would; false when the body must run instead.
bool handle_event(u32 flag, Node code, i32 offset, const Cell& value, const Cell& ref, const Cell& frame) {
    if (!machinery_holds(flag) || !event_holds(flag, ref)) return false;
    if ((flag & (event::enter | event::exit)) && !stack_apart()) return false;
    if (flag & (event::return_ | event::catch_)) {
        // the levels unrolled put back what a script may have left on the stack: the body
        // goes on from here, unrolling what is left
        if (!unroll_left(frame) || !saved_fields_hold(data_values())) return false;
    }
    if ((flag & reported_first) && report(flag, code, offset, value, ref)) {
        // the code the report ran may have changed the machinery or left the fields in
        // other shapes: what the body does after its report runs then
        if (!machinery_holds(flag) || !event_holds(flag, ref) || ((flag & event::exit) && !stack_apart())) {
            run_after_report(after_first_report, flag, code, offset, value, ref, frame);
            return true;
        }
    }
    change_state(flag, value, ref, frame);
    // a report's code that turned debug? on: the body's debug line follows its report
    if (!(flag & reported_first) && report(flag, code, offset, value, ref) && truthy(data(debug_q)))
        run_after_report(after_last_report, flag, code, offset, value, ref, frame);
    return true;
}

}  // namespace

void init() {
    adopted = false;
    for (Cell*& cell : kept_cells) {
        cell = series_buffer::append_cell(roots::block());
        *cell = none_cell;
    }
    trace::add_handler({is_collector, handle_event, nullptr, false});
}

}  // namespace zel::trace_collector
