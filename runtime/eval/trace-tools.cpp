#include "runtime/datatypes/logic.h"
#include "runtime/eval/trace-tools.h"

#include <time.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "runtime/core/cell-views.h"
#include "runtime/core/compare-codes.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/eval/at-hand.h"
#include "runtime/eval/tool-blocks.h"
#include "runtime/eval/trace.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"

namespace zel::trace_tools {
namespace {

using standard::Field;

// Root cells: the adopted profiler and debugger (none! until adopted) and the block in the
// profiler's body that holds the anonymous-call counter.
Cell* profiler_fn = nullptr;
Cell* debugger_fn = nullptr;
Cell* counter = nullptr;

// The slots of the fields of system/tools the handlers read at each event, as their bodies
// read them (a script may put other values, or other objects on the way, there at any
// time); a slot is null when its path leads nowhere. Found by their paths, then kept
// while no buffer has moved (a count of moves never repeats) and each object on the way is
// still the one found: a test of four cells instead of a walk of up to ten fields per
// event.
struct ToolSlots {
    Cell* expr_stk;
    Cell* fun_stk;
    Cell* profiling;
    Cell* active;  // options/debug/active?
    Cell* types;   // options/profile/types
};

// The objects on the way, each with the slot it was read from: system/tools, tools/options,
// options/debug and options/profile (system itself is the runtime's root cell, which only
// the start-up sets).
//
// Where a path leads nowhere, the way's slot is this cell, and what it saw there a cell it
// never holds: the way never holds, and the path is walked again at each event.
const Cell nowhere{};

constexpr u32 way_length = 4;
struct Way {
    u32 moves = 0;  // memory::moves and memory::move_wraps when the slots were found
    u32 wraps = 0;
    const Cell* slot[way_length] = {&nowhere, &nowhere, &nowhere, &nowhere};
    Cell seen[way_length] = {none_cell, none_cell, none_cell, none_cell};
    ToolSlots leaves{};
};
Way way;

Cell* field_in(const Cell* object, Field field) {
    return object ? const_cast<Cell*>(standard::field_value(*object, field)) : nullptr;
}

bool way_holds() {
    using interp::quick::same_cell;
    static_assert(way_length == 4);
    return way.moves == memory::moves && way.wraps == memory::move_wraps &&
           same_cell(*way.slot[0], way.seen[0]) && same_cell(*way.slot[1], way.seen[1]) &&
           same_cell(*way.slot[2], way.seen[2]) && same_cell(*way.slot[3], way.seen[3]);
}

const ToolSlots& tool_slots() {
    if (way_holds()) [[likely]]
        return way.leaves;
    const Cell* const system = standard::refs.system;
    const Cell* const tools = system && system->is(Type::object) ? field_in(system, Field::system_tools) : nullptr;
    const Cell* const options = field_in(tools, Field::tools_options);
    const Cell* const debug = field_in(options, Field::tool_options_debug);
    const Cell* const profile = field_in(options, Field::tool_options_profile);
    const Cell* const slots[way_length] = {tools, options, debug, profile};
    way.moves = memory::moves;
    way.wraps = memory::move_wraps;
    for (u32 i = 0; i < way_length; ++i) {
        way.slot[i] = slots[i] ? slots[i] : &nowhere;
        way.seen[i] = slots[i] ? *slots[i] : none_cell;
    }
    way.leaves = ToolSlots{field_in(tools, Field::tools_expr_stk), field_in(tools, Field::tools_fun_stk),
                           field_in(tools, Field::tools_profiling), field_in(debug, Field::debug_active_q),
                           field_in(profile, Field::profile_types)};
    return way.leaves;
}

// A block field's slot, or null when it holds no block.
const Cell* block_slot(const Cell* slot) { return slot && slot->is(Type::block) ? slot : nullptr; }

using logic::truthy;

using namespace tool_blocks;

// The record of a name among the heads of the records of three (find/only/skip ... 3),
// from index `from` on, any head compared as find compares: its index from the buffer's
// head, or -1.
[[gnu::noinline]] i64 record_compared(const Cell& records, const Cell& name, u32 from) {
    for (u32 i = from; i < tail_of(records); i += 3)
        if (compare_values(cells_of(records)[i], name, compare_code::find)) return i;
    return -1;
}

// The same from the first record, a word among word heads, the common case, compared as
// find compares two words: by spelling, letter case aside.
i64 record_of(const Cell& records, const Cell& name) {
    if (!name.is(Type::word)) return record_compared(records, name, as_series(records).index);
    const u32 wanted = symbol::canonical_id(as_word(name).symbol);
    const Cell* const items = cells_of(records);
    const u32 tail = tail_of(records);
    for (u32 i = as_series(records).index; i < tail; i += 3) {
        if (!items[i].is(Type::word)) return record_compared(records, name, i);
        if (symbol::canonical_id(as_word(items[i]).symbol) == wanted) return i;
    }
    return -1;
}

void append(const Cell& b, const Cell& value) {
    const Cell copy = value;
    *series_buffer::append_cell(node::buffer(as_series(b).node)) = copy;
}

// now/precise. The date and zone of the current second are worked out once per second
// (localtime and the calendar are the costly part of the clock); each reading adds its
// fraction of a second to that second's time of day, which stays below a day's end.
Cell precise_now() {
    static time_t second = -1;
    static Cell whole{};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec != second) {
        tm parts{};
        localtime_r(&ts.tv_sec, &parts);
        whole = date::clock_time(parts, false, 0.0);
        second = ts.tv_sec;
    }
    Cell now = whole;
    set_float_payload(now, float_payload(whole) + static_cast<double>(ts.tv_nsec) / 1e9);
    return now;
}

// The seconds from `start` to `end`, two precise times, as difference counts them: on the
// same day in the same zone, the common case, the difference of their seconds.
double seconds_between(Cell end, const Cell& start) {
    if (end.w1 == start.w1) return float_payload(end) - float_payload(start);
    date::difference(&end, &start);
    return float_payload(end);
}

// The datatype of what a call event names, as the body works it out.
u32 called_type(const Cell& ref, bool anonymous) {
    if (in_family(ref.type(), family::any_function)) return static_cast<u32>(ref.type());
    if (anonymous) return static_cast<u32>(Type::function);
    const Cell word = ref.is(Type::word) ? ref : *cell_at(ref, as_series(ref).index);
    if (!in_family(word.type(), family::any_word)) return static_cast<u32>(word.type());
    return static_cast<u32>(context::get_word(word)->type());
}

bool anonymous_call(const Cell& ref) {
    // each spelling is its own symbol: the word <anon> exactly, as its body tests with ==
    if (ref.is(Type::word)) return as_word(ref).symbol == as_word(*words::tag_anon).symbol;
    return !ref.is(Type::path);
}

Cell anonymous_name(i32 n) { return unicode::string_of_utf8("anon" + std::to_string(n), Type::tag); }

// The blocks an event changes: `profiling`, the records, and `fun-stk`, the open calls.
struct Blocks {
    Cell records;
    Cell calls;
};
inline bool blocks(const ToolSlots& slots, Blocks& b) {
    const Cell* profiling = block_slot(slots.profiling);
    const Cell* open = block_slot(slots.fun_stk);
    if (!profiling || !open) return false;
    b = Blocks{*profiling, *open};
    return true;
}

// Each event's handling checks first that the blocks have the shapes the profiler gives
// them; when a script has changed them otherwise, the body runs and does what it does.

bool call(const Cell& ref, const Cell& frame) {
    const ToolSlots& slots = tool_slots();
    Blocks b;
    if (!blocks(slots, b)) return false;
    const Cell& records = b.records;
    const Cell& calls = b.calls;
    if (ref.is(Type::path) && empty(ref)) return false;
    const Cell time = precise_now();
    const bool anonymous = anonymous_call(ref);
    const u32 type = called_type(ref, anonymous);
    Cell name = none_cell;
    i32 anonymous_count = 0;
    const Cell* types = slots.types;
    if (types && types->is(Type::typeset) && typeset::has(*types, type)) {
        if (anonymous) {
            const Cell count = empty(*counter) ? none_cell : *cell_at(*counter, as_series(*counter).index);
            if (!count.is(Type::integer)) return false;
            anonymous_count = integer::get(count) + 1;
            name = anonymous_name(anonymous_count);
        } else {
            name = ref.is(Type::path) ? *cell_at(ref, as_series(ref).index) : ref;
        }
        const i64 record = record_of(records, name);
        if (record >= 0) {
            if (static_cast<u32>(record) + 1 >= tail_of(records)) return false;
            const Cell count = *cell_at(records, static_cast<u32>(record) + 1);
            if (!count.is(Type::integer)) return false;
            *cell_at(records, static_cast<u32>(record) + 1) = integer::cell(integer::get(count) + 1);
        } else {
            append(records, name);
            append(records, integer::cell(1));
            append(records, integer::cell(0));
        }
        if (anonymous) *cell_at(*counter, as_series(*counter).index) = integer::cell(anonymous_count);
    }
    const Cell open[4] = {name, time, none_cell, integer::cell(static_cast<i32>(frame.w2))};
    Cell* const at = reinterpret_cast<Cell*>(
        series_buffer::reserve_tail(node::buffer(as_series(calls).node), static_cast<u32>(sizeof open)));
    std::copy(std::begin(open), std::end(open), at);
    return true;
}

// Sets one of the times of the last open call, `back` cells from the tail.
bool mark(u32 back) {
    const Cell* open = block_slot(tool_slots().fun_stk);
    if (!open) return false;
    if (empty(*open)) return true;
    if (length_of(*open) < back) return false;
    *cell_at(*open, tail_of(*open) - back) = precise_now();
    return true;
}

bool is_time_or_none(const Cell& c) { return c.is(Type::date) || !truthy(c); }

// Closes the open calls down to the one the return is made to: those that an error left
// lie on deeper frames and are each charged to their own name first.
bool return_(const Cell& frame) {
    Blocks b;
    if (!blocks(tool_slots(), b)) return false;
    const Cell& records = b.records;
    const Cell& calls = b.calls;
    const Cell time = precise_now();
    const i32 top = static_cast<i32>(frame.w3);
    while (!empty(calls)) {
        if (length_of(calls) < 4) return false;
        const u32 at = tail_of(calls) - 4;
        const Cell name = *cell_at(calls, at);
        const Cell start = *cell_at(calls, at + 1);
        Cell end = *cell_at(calls, at + 2);
        const Cell base = *cell_at(calls, at + 3);
        if (!start.is(Type::date) || !is_time_or_none(end) || !base.is(Type::integer)) return false;
        if (truthy(name)) {
            const i64 record = record_of(records, name);
            if (record < 0 || static_cast<u32>(record) + 2 >= tail_of(records)) return false;
            Cell* total = cell_at(records, static_cast<u32>(record) + 2);
            if (!total->is(Type::integer) && !total->is(Type::time)) return false;
            if (!truthy(end)) end = time;
            const double before = total->is(Type::integer) ? integer::get(*total) : float_payload(*total);
            *total = float_::cell(before + seconds_between(end, start), Type::time);
        }
        block::set_tail(calls, at);
        if (top >= integer::get(base)) break;
    }
    return true;
}

// The debugger's picture of the expressions (its body says what each event does to it).

// A frame gathers an operator's or a function's values after its own: room for a few, so
// that they go in without moving the block.
Cell block_of(Type type, const Cell& value) {
    Cell b{header_of(type), 0, memory::alloc_cells(4), 0};
    append(b, value);
    return b;
}

// The value goes into the last frame, or in a paren of its own when there is none.
void store(const Cell& stack, const Cell& value) {
    const Cell last = last_of(stack);
    if (!empty(stack) && in_family(last.type(), family::any_block)) append(last, value);
    else append(stack, block_of(Type::paren, value));
}

void remove_first(const Cell& b) {
    Buffer* const buf = node::buffer(as_series(b).node);
    Cell* const cells = reinterpret_cast<Cell*>(buf->head_ptr());
    const u32 n = buf->cell_count();
    for (u32 i = as_series(b).index; i + 1 < n; ++i) cells[i] = cells[i + 1];
    buf->tail -= static_cast<u32>(sizeof(Cell));
}

// Whether a frame's cells may be written here one by one: a hash! keeps a table of its
// cells as well, which the body's append keeps, so an event storing into one is left to the
// body. (A block an object owns is written in place too: the body's append would tell the
// owner's handler, whose own events would store into that block again, without end.)
bool written_in_place(const Cell& frame) { return !frame.is(Type::hash); }

// The debugger's fields when they have the shapes it gives them and it is not active: its
// picture is then kept here; null otherwise, for its body.
[[gnu::always_inline]] inline const ToolSlots* idle_debugger() {
    const ToolSlots& slots = tool_slots();
    const Cell* const stack_field = slots.expr_stk;
    const Cell* const calls_field = slots.fun_stk;
    const Cell* const active = slots.active;
    if (!stack_field || !stack_field->is(Type::block) || !calls_field || !calls_field->is(Type::block) || !active ||
        truthy(*active))
        return nullptr;
    return &slots;
}

// Whether store would write in place into the picture were its position `index` and its
// tail `tail`: its last cell, where the value goes, is no frame or a frame written in place.
bool stores_in_place(const Cell& stack, u32 index, u32 tail) {
    if (index >= tail) return true;
    const Cell& last = *cell_at(stack, tail - 1);
    return !in_family(last.type(), family::any_block) || written_in_place(last);
}

bool picture(u32 flag, const Cell& value_in) {
    const ToolSlots* const slots = idle_debugger();
    if (!slots) return false;
    Cell stack = *slots->expr_stk;
    const u32 position = as_series(stack).index;
    const Cell calls = *slots->fun_stk;
    Cell value = value_in;
    const Cell head = block_cell(as_series(stack).node);
    switch (flag) {
    case trace::event::fetch:
        if (value.is(Type::ref)) return false;
        if (!empty(stack) && cell_at(stack, as_series(stack).index)->is(Type::paren)) remove_first(stack);
        break;
    case trace::event::enter:
        if (!empty(head)) {
            append(stack, integer::cell(static_cast<i32>(as_series(stack).index + 1)));
            as_series(stack).index = tail_of(stack);
        }
        break;
    case trace::event::exit: {
        if (as_series(stack).index == 0) {
            block::set_tail(stack, 0);
            break;
        }
        u32 pos = tail_of(stack);
        while (pos > 0 && !cell_at(stack, --pos)->is(Type::integer)) {}
        const Cell at = pos < tail_of(stack) ? *cell_at(stack, pos) : none_cell;
        // The picture the section's marker leaves: cut at the marker, its position the one
        // the marker kept.
        u32 index = as_series(stack).index;
        u32 tail = tail_of(stack);
        if (at.is(Type::integer)) {
            const i32 marker = integer::get(at);
            index = marker > 1 ? std::min(static_cast<u32>(marker - 1), pos) : 0;
            tail = pos;
        }
        if (!stores_in_place(stack, index, tail)) return false;
        if (!empty(stack)) {
            const Cell first = *cell_at(stack, as_series(stack).index);
            if (first.is(Type::paren)) value = empty(first) ? none_cell : *cell_at(first, as_series(first).index);
        }
        if (at.is(Type::integer)) {
            block::set_tail(stack, tail);
            as_series(stack).index = index;
        }
        store(stack, value);
        break;
    }
    case trace::event::open: append(stack, block_of(Type::block, value)); break;
    case trace::event::push:
        if (value.is(Type::set_word) || value.is(Type::set_path)) {
            append(stack, block_of(Type::block, value));
            break;
        }
        if (!stores_in_place(stack, as_series(stack).index, tail_of(stack))) return false;
        store(stack, value);
        break;
    case trace::event::prolog:
        if (!empty(head)) append(calls, last_of(head));
        break;
    case trace::event::epilog: drop_last(calls); break;
    case trace::event::set:
    case trace::event::return_:
        if (!stores_in_place(stack, as_series(stack).index, tail_of(stack) - (empty(stack) ? 0 : 1))) return false;
        drop_last(stack);
        store(stack, value);
        break;
    case trace::event::expr:
    case trace::event::call:
    case trace::event::throw_:
    case trace::event::catch_: break;
    default: return false;
    }
    // Only a move of expr-stk's position is written back: the cells are changed in place.
    if (as_series(stack).index != position)
        if (Cell* field = tool_slots().expr_stk) *field = stack;
    return true;
}

// A frame the runs' values may go into: one written in place, not the picture itself.
bool takes_runs(const Cell& frame, const Cell& stack) {
    return in_family(frame.type(), family::any_block) && written_in_place(frame) &&
           as_series(frame).node != as_series(stack).node;
}

// Whether a block holds a ref! value.
bool holds_ref(const Cell& block) {
    for (u32 i = as_series(block).index; i < tail_of(block); ++i)
        if (cell_at(block, i)->is(Type::ref)) return true;
    return false;
}

}  // namespace

bool start_runs(PictureRuns& runs, const Cell& body, const Cell* condition) {
    runs = PictureRuns{};
    const ToolSlots* const slots = idle_debugger();
    if (!slots || holds_ref(body) || (condition && holds_ref(*condition))) return false;
    const Cell stack = *slots->expr_stk;
    const u32 tail = tail_of(stack);
    // An empty picture takes no marker at the block's entry, and is cleared at its exit.
    if (tail == 0) {
        runs.discard_ = true;
        return true;
    }
    if (empty(stack)) return true;
    const Cell last = *cell_at(stack, tail - 1);
    if (!in_family(last.type(), family::any_block)) return true;
    if (!takes_runs(last, stack)) return false;
    runs.frame_ = as_series(last).node;
    Buffer* const b = node::buffer(runs.frame_);
    runs.at_ = reinterpret_cast<Cell*>(b->tail_ptr());
    runs.end_ = runs.at_ + (b->size - b->tail) / sizeof(Cell);
    return true;
}

bool end_runs(PictureRuns& runs, const Cell& last) {
    const PictureRuns ended = runs;
    runs = PictureRuns{};
    if (ended.frame_) {
        Buffer* const b = node::buffer(ended.frame_);
        b->tail = static_cast<u32>(reinterpret_cast<u8*>(ended.at_) - b->data());
    }
    if (!ended.pending_) return false;
    // The frame was full, or is still to be made: stored as the block's exit stores.
    store(*tool_slots().expr_stk, last);
    return true;
}

void adopt() {
    *profiler_fn = none_cell;
    const Cell* debugger = standard::system_value({Field::system_tools, Field::tools_debugger});
    *debugger_fn = debugger && debugger->is(Type::function) ? *debugger : none_cell;
    const Cell* found = standard::system_value({Field::system_tools, Field::tools_profiler});
    if (!found || !found->is(Type::function)) return;
    const Cell body = *function::record_cell(*found, function::record::body);
    if (!body.is(Type::block)) return;
    const u32 tail = tail_of(body);
    for (u32 i = as_series(body).index; i + 1 < tail; ++i) {
        const Cell item = *cell_at(body, i);
        const Cell next = *cell_at(body, i + 1);
        if (item.is(Type::set_word) && symbol::name(as_word(item).symbol) == "anonymous" && next.is(Type::block) &&
            !empty(next) && cell_at(next, as_series(next).index)->is(Type::integer)) {
            *counter = next;
            *profiler_fn = *found;
            return;
        }
    }
}


// Operators' calls and returns, each with nothing between them: their records counted,
// their totals made time! values as a return makes them; an open call pushed and closed
// again leaves `fun-stk` as it was. The quick paths that compute them hold places in
// buffers, which an allocation may move: an operator without a record yet, or named by
// the word <anon> (a new anonymous name each time), is left to its call, which makes the
// record.
bool count_calls(const Cell* ops, const Cell* end, Cell** counts) {
    const ToolSlots& slots = tool_slots();
    Blocks b;
    if (!blocks(slots, b)) return false;
    const Cell* types = slots.types;
    if (!types || !types->is(Type::typeset) || !typeset::has(*types, static_cast<u32>(Type::op))) {
        if (counts)
            for (const Cell* op = ops; op < end; op += 2) *counts++ = nullptr;
        return true;
    }
    const Cell& records = b.records;
    // Each record is found before any is counted; a statement holds a few operators.
    constexpr u32 most = 16;
    u32 found[most];
    u32 n = 0;
    for (const Cell* op = ops; op < end; op += 2) {
        const i64 record = anonymous_call(*op) ? -1 : record_of(records, *op);
        if (n == most || record < 0 || static_cast<u32>(record) + 2 >= tail_of(records)) return false;
        const Cell& count = *cell_at(records, static_cast<u32>(record) + 1);
        const Cell& total = *cell_at(records, static_cast<u32>(record) + 2);
        if (!count.is(Type::integer) || (!total.is(Type::integer) && !total.is(Type::time))) return false;
        found[n++] = static_cast<u32>(record);
    }
    for (u32 k = 0; k < n; ++k) {
        Cell* const count = cell_at(records, found[k] + 1);
        Cell* const total = cell_at(records, found[k] + 2);
        *count = integer::cell(integer::get(*count) + 1);
        if (total->is(Type::integer)) *total = float_::cell(integer::get(*total), Type::time);
        if (counts) counts[k] = count;
    }
    return true;
}

namespace {

// Which adopted handler a trace callback is.
enum class Handler : u8 { other, profiler, debugger };

Handler handler_of(const Cell& callback) {
    if (!profiler_fn || !callback.is(Type::function)) return Handler::other;
    const u32 record = as_callable(callback).record;
    if (profiler_fn->is(Type::function) && record == as_callable(*profiler_fn).record) return Handler::profiler;
    if (debugger_fn->is(Type::function) && record == as_callable(*debugger_fn).record) return Handler::debugger;
    return Handler::other;
}

// Handles one event as the debugger's body would, which reads only the event's value; false
// when the body must run instead.
bool debugger_event(u32 flag, const Cell& value) { return picture(flag, value); }

// The same for the profiler, which reads the event's reference and frame pair.
bool profiler_event(u32 flag, const Cell& ref, const Cell& frame) {
    switch (flag) {
    case trace::event::init: {
        Blocks b;
        if (!blocks(tool_slots(), b)) return false;
        block::set_tail(b.records, as_series(b.records).index);
        block::set_tail(b.calls, as_series(b.calls).index);
        return true;
    }
    case trace::event::call: return call(ref, frame);
    case trace::event::prolog: return mark(3);
    case trace::event::epilog: return mark(2);
    case trace::event::return_: return return_(frame);
    default: return true;
    }
}

}  // namespace

void init() {
    // the slots found in a runtime that is gone
    way = Way{};
    for (Cell** root : {&profiler_fn, &debugger_fn, &counter}) {
        *root = series_buffer::append_cell(roots::block());
        **root = none_cell;
    }
    trace::add_handler({[](const Cell& fn) { return handler_of(fn) == Handler::profiler; },
                        [](u32 flag, Node, i32, const Cell&, const Cell& ref, const Cell& frame) {
                            return profiler_event(flag, ref, frame);
                        },
                        count_calls, false});
    trace::add_handler({[](const Cell& fn) { return handler_of(fn) == Handler::debugger; },
                        [](u32 flag, Node, i32, const Cell& value, const Cell&, const Cell&) {
                            return debugger_event(flag, value);
                        },
                        nullptr, true});
}

}  // namespace zel::trace_tools
