// Interpreter tracing: while a trace callback is installed (do/trace), the interpreter
// reports each step of the evaluation to it as an event. Every emission point tests one
// flag, `active`, first; nothing else is done while it is clear. The evaluator's calling
// path also has a form without these tests, which blocks take while no callback is
// installed.
//
// The switch is the conjunction of four things, kept apart so that each can be put back
// on its own: a callback is installed; the user has tracing on (the trace and no-trace
// attributes of functions set and clear it for their bodies); no callback made by the
// runtime is running with tracing off for it (the trace callback itself, a sort
// comparator, a change hook... unless enabled in system/state/callbacks/bits); and the
// code running is not the body of a library function (one made while the library
// loaded), whose insides stay hidden while the user code it calls is traced again.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/datatypes/function.h"

namespace zel::trace {

// The events, by flag.
namespace event {
constexpr u32 init = 1;
constexpr u32 end = 2;
constexpr u32 prolog = 4;
constexpr u32 epilog = 8;
constexpr u32 enter = 16;
constexpr u32 exit = 32;
constexpr u32 open = 64;
constexpr u32 return_ = 128;
constexpr u32 fetch = 256;
constexpr u32 push = 512;
constexpr u32 set = 1024;
constexpr u32 call = 2048;
constexpr u32 error = 4096;
constexpr u32 throw_ = 8192;
constexpr u32 catch_ = 0x4000;
constexpr u32 expr = 0x8000;
}  // namespace event

// The mask of a callback that names no events: every event.
constexpr u32 all_events = 0x1FFFF;

// Whether events are passed on now.
extern bool active;
// The events the installed callback takes (its mask), and whether events are passed on now
// that only the evaluation of each expression step by step emits: a value fetched, pushed
// or ended, a path entered. While it is clear, expressions are evaluated without those
// steps, which the callback would not take.
extern u32 mask;
constexpr u32 step_events = event::fetch | event::push | event::expr | event::enter;
extern bool steps;
// Whether blocks need the watched evaluation: tracing is on and the callback takes the
// events of blocks, or library code runs.
constexpr u32 block_events = event::enter | event::exit;
extern bool watching;
// Whether the installed callback is handled natively by one that counts calls (the
// library's profiler), taking only the events of calls (and of their bodies, and the run's
// start and end): the evaluator then keeps its quick paths, and an operator they compute
// on the spot is counted as the call it stands for (NativeHandler::count_calls) instead of
// being made for its events.
extern bool counts_calls;
// Whether the installed callback is handled natively by one that keeps a picture of the
// expressions (the library's debugger, while it is not active): a loop's body run wholly
// quickly then leaves that picture as the events of the run would
// (trace_tools::PictureRuns).
extern bool pictures;
// Whether the evaluator makes every call for its events: tracing is on and calls are not
// counted on the spot.
extern bool stepwise;

// The function flags that decide whether a call's body changes the tracing state.
constexpr u32 body_flags = function::flag::trace | function::flag::no_trace | function::flag::library;
// What a function's flags (masked by body_flags) equal when its body can run as it stands:
// the library flag while a library body runs, none otherwise; while tracing, a bit that no
// masked header has, so that every body takes the traced run. A call tests this one word.
extern u32 body_expect;
constexpr u32 body_traced = 1;
static_assert(!(body_traced & body_flags));

// What the switch is made of; a guard saves it whole and puts it back.
struct State {
    bool installed;   // a callback is installed
    bool user_on;     // tracing as the user's code has it
    bool quiet;       // a runtime callback runs with tracing off
    bool in_library;  // a library function's body runs
};
extern State state;
// The pause switch of `trace false` / `trace true`: kept apart from `state`, which the
// scopes of function bodies put back, so that it outlives the call that sets it. A new
// trace starts unpaused.
extern bool resumed;

inline void update() {
    active = state.installed && state.user_on && resumed && !state.quiet && !state.in_library;
    steps = active && (mask & step_events);
    watching = (active && (mask & block_events)) || state.in_library;
    stepwise = active && !counts_calls;
    body_expect = (state.in_library ? function::flag::library : 0) | (active ? body_traced : 0);
}

// Makes the root cell holding the callback, forgets the native handlers and installs the
// tracer's hook.
void init();

// A trace callback that a client above the evaluator handles natively (the library's
// profiler and debugger, trace-tools.h, and its collector, trace-collector.h): each
// registers itself once the tracer is made, so that the tracer includes none of them.
struct NativeHandler {
    // Whether the callback is the one handled.
    bool (*claims)(const Cell& callback);
    // Handles one event (`code` the block evaluated, 0: none; `offset` the event's offset
    // argument): false when the callback must run instead.
    bool (*event)(u32 flag, Node code, i32 offset, const Cell& value, const Cell& ref, const Cell& frame);
    // For one that counts calls, null otherwise: the operators of one statement computed on
    // the spot (the words at `ops`, every other cell up to `end`) counted as their calls,
    // with `counts` the places of the counts kept there; false, nothing counted, when they
    // cannot be counted: the operators are then called, for their events.
    bool (*count_calls)(const Cell* ops, const Cell* end, Cell** counts);
    // Whether it keeps a picture of the expressions (see `pictures`).
    bool pictures;
};
void add_handler(const NativeHandler& handler);
// The handler of the installed callback; null while none handles it.
extern const NativeHandler* handler;

// The event mask of a callback: the OR of the event words of the block its body starts
// with, else every event.
u32 mask_of(const Cell& callback);

// Passes one event to the callback when its flag is in the mask: the code block `code`
// (0: none) and the position `index` in it, the value and the reference (null: none).
// The callback runs with tracing off; an error or exit it raises goes on from here.
void pass(u32 flag, Node code, u32 index, const Cell* value, const Cell* ref);

inline void emit(u32 flag, Node code, u32 index, const Cell* value = nullptr, const Cell* ref = nullptr) {
    if (active) [[unlikely]]
        pass(flag, code, index, value, ref);
}
// The word of an event's flag.
const Cell& word_of(u32 flag);

// Calls a function from a native handler of events as the callback is called: with tracing
// off, the stack's top cell kept, and an exit on its way out held meanwhile.
void call_quietly(const Cell& name, const Cell& fn, const Cell* args, u32 count, Cell& result);

// An event at the current position (the block being evaluated and its expression).
void pass_here(u32 flag, const Cell* value, const Cell* ref);
inline void emit_here(u32 flag, const Cell* value = nullptr, const Cell* ref = nullptr) {
    if (active) [[unlikely]]
        pass_here(flag, value, ref);
}

// Installs the callback and switches tracing on; false (nothing done) when a callback is
// installed already.
bool start(const Cell& callback);
// Removes the callback and switches tracing off.
void stop();

// Pauses (false) or resumes (true) the events of the running trace; nothing changes while
// no callback is installed.
void switch_events(bool on);

// Whether tracing is switched on, as the user's code sees it: a callback is installed and
// the user has tracing on, outside the callback's own run.
bool user_visible();

// Saves the whole state and puts it back when it ends.
class Saved {
public:
    Saved() : saved_(state) {}
    ~Saved() {
        state = saved_;
        update();
    }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

private:
    State saved_;
};

// A runtime callback of a class (a bit of system/state/callbacks/bits): traced only when
// that bit is set, while it lives.
class CallbackScope : Saved {
public:
    explicit CallbackScope(u32 callback_class);
};

// The body of a function with attribute flags `header`: applies its trace and no-trace
// attributes and the library flag while it lives.
class BodyScope : Saved {
public:
    explicit BodyScope(u32 header);
};

// A block of library code (`library`), or of the user's code run from library code.
class CodeScope : Saved {
public:
    explicit CodeScope(bool library) {
        state.in_library = library;
        update();
    }
};

// Whether a function's body runs in a BodyScope, or with its prolog and epilog events: an
// attribute, a library function called from user code, user code called from a library
// function, or tracing on.
inline bool body_watched(u32 header) { return ((header & body_flags) ^ body_expect) != 0; }

}  // namespace zel::trace
