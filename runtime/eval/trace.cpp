/*
 * Decides which steps of the evaluation are reported to the installed trace callback and delivers
 * them. start stores the callback, works out its event mask and picks a native handler that claims
 * it; pass then filters each event by that mask, offers it to the handler and otherwise calls the
 * callback through call_quietly. The shared switches follow from state, resumed and mask, so code
 * that changes one of these calls update() afterwards. The scope classes change state for a
 * callback or a function body, and their Saved base puts it back.
 */
#include "runtime/eval/trace.h"

#include <algorithm>
#include <iterator>

#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/standard.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/position.h"
#include "runtime/eval/stack.h"
#include "runtime/memory/node.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::trace {

bool active = false;
u32 mask = 0;
bool steps = false;
bool watching = false;
bool counts_calls = false;
bool pictures = false;
bool stepwise = false;
u32 body_expect = 0;
State state{false, false, false, false};
bool resumed = true;
const NativeHandler* handler = nullptr;

namespace {

Cell* callback = nullptr;  // the installed callback, none! without one

// The registered native handlers.
constexpr u32 max_handlers = 4;
NativeHandler handlers[max_handlers];
u32 handler_count = 0;

// The word of each event, in flag order.
Cell* const* event_words() {
    static Cell* const* const words[] = {&words::init,   &words::end,     &words::prolog, &words::epilog,
                                         &words::enter,  &words::exit_,   &words::open,   &words::return_,
                                         &words::fetch,  &words::push,    &words::set,    &words::call,
                                         &words::error,  &words::throw_,  &words::catch_, &words::expr};
    // Filled on the first call and kept, so the runtime words must exist by then.
    static Cell* resolved[std::size(words)] = {};
    if (!resolved[0])
        for (u32 i = 0; i < std::size(words); ++i) resolved[i] = *words[i];
    return resolved;
}
constexpr u32 event_count = 16;

// The position in event_words gives the bit: call is at index 11, so its flag is 1 << 11 = 2048. A
// word that names no event gives 0 and adds nothing to a mask.
u32 flag_of_word(const Cell& word) {
    const u32 wanted = symbol::canonical_id(as_word(word).symbol);
    Cell* const* events = event_words();
    for (u32 i = 0; i < event_count; ++i)
        if (symbol::canonical_id(as_word(*events[i]).symbol) == wanted) return 1u << i;
    return 0;
}

// The events of calls, of their bodies and of the run's start and end.
constexpr u32 call_events = event::init | event::end | event::call | event::return_ | event::prolog | event::epilog;

// The events whose reference is passed on; the others get none!.
constexpr u32 with_reference = event::set | event::prolog | event::epilog | event::return_ | event::call;

}  // namespace

void init() {
    callback = series_buffer::append_cell(roots::block());
    *callback = none_cell;
    state = State{false, false, false, false};
    mask = 0;
    handler = nullptr;
    // Handlers added earlier are forgotten here, so add_handler has to come after init.
    handler_count = 0;
    counts_calls = false;
    pictures = false;
    update();
    // The error stays in the pending cell while the callback runs (which may raise and
    // catch errors of its own).
    hooks::error_traced = [](const Cell& err) {
        if (!active) return;
        // A copy, because the callback can overwrite the pending cell, which err may itself refer
        // to.
        const Cell kept = err;
        pass_here(event::error, &kept, nullptr);
        *exits::pending = kept;
    };
}

void add_handler(const NativeHandler& added) {
    if (handler_count < max_handlers) handlers[handler_count++] = added;
}

// A body starting with [init end call] gives 1 | 2 | 2048 = 2051. An empty first block gives 0, so
// no event passes, while a body that starts with anything else takes them all.
u32 mask_of(const Cell& fn) {
    if (!fn.is(Type::function)) return all_events;
    const Cell body = *function::record_cell(fn, function::record::body);
    if (!body.is(Type::block)) return all_events;
    const auto pos = as_series(body);
    Buffer* const b = node::buffer(pos.node);
    if (pos.index >= b->cell_count()) return all_events;
    const Cell first = reinterpret_cast<const Cell*>(b->head_ptr())[pos.index];
    if (!first.is(Type::block)) return all_events;
    u32 bits = 0;
    const auto names = as_series(first);
    Buffer* const nb = node::buffer(names.node);
    for (u32 i = names.index; i < nb->cell_count(); ++i) {
        const Cell item = reinterpret_cast<const Cell*>(nb->head_ptr())[i];
        if (item.is(Type::word)) bits |= flag_of_word(item);
    }
    return bits;
}

// The added bit 16 keeps the count of trailing zeros defined for a flag of 0, and the minimum then
// holds the index within the table.
const Cell& word_of(u32 flag) { return *event_words()[std::min<u32>(static_cast<u32>(__builtin_ctz(flag | 0x10000)), event_count - 1)]; }

void call_quietly(const Cell& name, const Cell& fn, const Cell* args, u32 count, Cell& result) {
    // The exit under way is set aside so that the called function does not run as if it were
    // exiting. If the call throws, the lines that put it back are skipped, but Saved still
    // restores the tracing state.
    const bool exiting = exits::exiting;
    const ExitThrow status = exits::status;
    exits::exiting = false;
    {
        const Saved saved;
        state.quiet = true;
        update();
        // The cell at the top may be a value the traced code is about to take.
        Cell* const top = stack::push(unset_cell);
        hooks::call_function(name, fn, args, count, 0, result);
        stack::top = top;
    }
    exits::exiting = exiting;
    exits::status = status;
}

void pass(u32 flag, Node code, u32 index, const Cell* value, const Cell* ref) {
    if (!(flag & mask)) return;
    // A value whose header is zero counts as no value and is passed as none.
    const Cell value_cell = value && value->header ? *value : none_cell;
    const Cell ref_cell = ref && (flag & with_reference) ? *ref : none_cell;
    // Taken before call_quietly pushes its own cell, so the pair describes the stack of the traced
    // code.
    const Cell frame{header_of(Type::pair), 0, stack::index_of(stack::base), stack::index_of(stack::top)};
    i32 offset = -1;
    // The tail is a valid position: in a block of 5 cells index 5 is kept, while 6 leaves the
    // offset at -1.
    if (code && index <= node::buffer(code)->cell_count()) offset = static_cast<i32>(index);
    // The handler runs with tracing still on, so a function it calls has to go through
    // call_quietly or its events would come back here.
    if (handler && handler->event(flag, code, offset, value_cell, ref_cell, frame)) return;
    const Cell args[6] = {
        word_of(flag),
        code ? block_cell(code) : none_cell,
        Cell{header_of(Type::integer), 0, static_cast<u32>(offset), 0},
        value_cell,
        ref_cell,
        frame,
    };
    Cell ignored;
    call_quietly(*words::tag_interp_callback, *callback, args, 6, ignored);
}

void pass_here(u32 flag, const Cell* value, const Cell* ref) {
    const bool in_block = interp::position->is(Type::block);
    pass(flag, in_block ? as_series(*interp::position).node : 0, in_block ? as_series(*interp::position).index : 0,
         value, ref);
}

bool start(const Cell& fn) {
    if (state.installed) return false;
    *callback = fn;
    mask = mask_of(fn);
    handler = nullptr;
    // The first handler that claims the function wins, so the order of registration matters.
    for (u32 i = 0; i < handler_count && !handler; ++i)
        if (handlers[i].claims(fn)) handler = &handlers[i];
    // One event outside call_events turns counting off: a mask of call and push, 2048 | 512,
    // leaves 512. Operators are then called for their events.
    counts_calls = handler && handler->count_calls && !(mask & ~call_events);
    pictures = handler && handler->pictures;
    // The code handed over is the user's, even when library code hands it.
    state = State{true, true, false, false};
    resumed = true;
    update();
    return true;
}

void stop() {
    *callback = none_cell;
    mask = 0;
    handler = nullptr;
    counts_calls = false;
    pictures = false;
    state.installed = false;
    resumed = true;
    update();
}

void switch_events(bool on) {
    if (!state.installed) return;
    resumed = on;
    update();
}

// Unlike active, this leaves out in_library, so library code that asks still gets the answer for
// the user's code.
bool user_visible() { return state.installed && state.user_on && resumed && !state.quiet; }

CallbackScope::CallbackScope(u32 callback_class) {
    // Saved has already copied the state by now, so its destructor is harmless on this early
    // return.
    if (!state.installed) return;
    // a call of no class (a tool's own helpers) is never traced: the bits are not read
    const Cell* bits = callback_class ? standard::system_value({standard::Field::system_state,
                                                                standard::Field::state_callbacks,
                                                                standard::Field::callbacks_bits})
                                      : nullptr;
    const bool enabled = bits && bits->is(Type::integer) && (static_cast<u32>(as_integer(*bits).value) & callback_class);
    // Quiet is only ever set here, never cleared: an enabled callback that runs inside a quiet one
    // stays untraced.
    if (!enabled) state.quiet = true;
    update();
}

BodyScope::BodyScope(u32 header) {
    // Assigned rather than only set, so a user function called from a library body is traced
    // again.
    state.in_library = (header & function::flag::library) != 0;
    // With neither attribute the body keeps its caller's setting; with both, trace wins.
    if (header & function::flag::trace) state.user_on = true;
    else if (header & function::flag::no_trace) state.user_on = false;
    update();
}

}  // namespace zel::trace
