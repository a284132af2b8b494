// Every upward call of the runtime: a lower layer calls up through one of these pointers,
// and the layer that owns the work installs it at start-up. A hook that is not installed yet
// either raises internal/not-done (through the wrappers) or is skipped where the comment
// says so, so nothing runs half-way. This header is the whole list: the include graph runs
// only downwards.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/core/error-ids.h"

namespace zel::hooks {

// Installed by the evaluator.

// Evaluates the block from its position; the value of its last expression goes to
// `result` (unset! for an empty block).
extern void (*eval_block)(const Cell& block, Cell& result);
// Calls a function! or routine! in a frame named by the word `name`, with `count`
// positional arguments matching its spec; the evaluator sets up its locals. The
// function's value goes to `result`.
extern void (*call_function)(const Cell& name, const Cell& function, const Cell* args, u32 count,
                             u32 trace_class, Cell& result);
// Appends the words of the calls open from the bottom frame up to frame `end` to the
// block, bound to the global context, `depth` levels at most: an error's call trace.
// Skipped while not installed: the trace is then not written.
extern void (*collect_call_words)(u32 depth, u32 end, const Cell& block);
// The value slots of a running function's context: the evaluation-stack cell at `position`.
extern Cell* (*stack_values)(u32 position);
// The word of the innermost open call and the word of its parameter `index`; `open` tells
// whether any call is open at all.
extern bool (*call_open)();
extern Cell (*current_call_word)();
extern Cell (*current_param_word)(u32 index);
// An error! is about to be thrown: fills its where, near and stack fields and keeps it
// where the collector sees it while it is in flight. Skipped while not installed.
extern void (*error_raised)(const Cell& error);

// Installed by the plans (runtime/eval/plan.h), above the evaluator that calls them.

// Whether a function's body (`body`, a block) takes a plan, decoding it. Skipped while not
// installed: no body then takes one.
extern bool (*plan_body)(const Cell& function, const Cell& body);
// Runs the body of `function` by its plan, its frame the top one and its body started:
// true when it ran; false, nothing done, when the evaluator is to run it. Installed
// whenever a body took a plan.
extern bool (*run_plan)(const Cell& function, const Cell& body);

// Installed by the tracer (runtime/eval/trace.h), below the evaluator and above the exits.

// An error on its way out, told to the trace callback while events are passed on. Skipped
// while not installed.
extern void (*error_traced)(const Cell& error);

// Installed by the datatypes.

// Builds the error! of a catalogue entry with its arguments (any of them null).
extern Cell (*make_error)(ErrorId id, const Cell* arg1, const Cell* arg2, const Cell* arg3);
// Tells an object that one of its fields changed (its on-change* handler runs). Skipped
// while not installed.
extern void (*object_changed)(const Cell& owner, const Cell& word, const Cell& old_value, const Cell& new_value);
// A field of an object with change handlers now holds another value (`old_value` is the
// one it replaced), whether or not its handlers are told: what the object owns follows the
// field. Runs no language code but may allocate. Skipped while not installed.
extern void (*field_stored)(const Cell& owner, u32 index, const Cell& old_value);
// Compares two values under a comparison code through the first one's type.
extern bool (*compare_values)(const Cell& value1, const Cell& value2, i32 code);
// The currency codes a script has appended to the currency list, past the shipped ones:
// the 1-based index of a three-letter code (any case), 0 when it is not there; the code
// of such an index, upper case and NUL-ended, false when there is none. Skipped while not
// installed.
extern u32 (*added_currency_index)(const char* code);
extern bool (*added_currency_code)(u32 index, char* code);

// Installed by the natives while the library loads, and removed after it: makes a
// routine! of `make routine! [spec code]`, the code named by a word of the routine table.
extern Cell (*make_routine)(const Cell& spec_and_code);

// Installed by the natives with their table: whether the entry of a native! or action! just
// made can serve its spec's frame (spec_cache::serves_entry). Skipped while not installed.
extern bool (*entry_serves)(const Cell& made);

// Installed by the boot image's reader while the image has function bodies it has not read:
// reads the body of the function, whose record's body cell holds the integer! that marks it
// as pending, into that cell.
extern void (*read_pending_body)(const Cell& function);

// Installed by the GUI module when it loads (runtime/natives/gui-module.h).

// The backend's entries behind system/view/platform's routines and the backend start-up,
// by the routine that forwards to each (runtime/core/view-entries.def); an entry the
// module leaves empty raises internal/not-done naming its routine.
enum class ViewEntry : u32 {
#define ZEL_VIEW_ENTRY(cpp_name, text) cpp_name,
#include "runtime/core/view-entries.def"
#undef ZEL_VIEW_ENTRY
    count
};
using ViewRoutine = void (*)(const Cell& routine, const Cell* args, Cell& result);
extern ViewRoutine view_entries[static_cast<u32>(ViewEntry::count)];
// read-clipboard and write-clipboard on the display's clipboard. Not installed while no
// display is open: the routines then answer none and false.
extern void (*read_clipboard)(Cell& result);
extern void (*write_clipboard)(const Cell& data, Cell& result);
// wait's time spent in the display's wait (which serves other programs meanwhile), then at
// most one pending message handled. Not installed while no display is open: wait sleeps.
extern void (*display_wait)(double seconds);

// Installed by the names.

// The symbol id every case variant of `symbol` shares.
extern u32 (*canonical_symbol)(u32 symbol);

// Installed by the GUI backend.

// Field `field` (1-15, numbered as event! numbers them) of a native event of the dispatch
// that is running, read from the backend's record of it into `result`; false when the
// backend cannot answer. Skipped while not installed: native events then read none.
extern bool (*native_event_field)(const Cell& event, u32 field, Cell& result);
// Hands a synthetic event to the backend as input, posted to its queue when `queued`, else
// handled at once; true when the event became a message. Skipped while not installed:
// nothing is sent.
extern bool (*send_event)(const Cell& event, bool queued);

// The tracer's event class of a call made from value code.
namespace trace_class {
constexpr u32 lexer = 1;
constexpr u32 parse = 2;
constexpr u32 sort = 4;
constexpr u32 on_change = 8;
constexpr u32 on_deep_change = 16;
constexpr u32 port_actor = 32;
}  // namespace trace_class

// The evaluator's hooks for value code, raising internal/not-done before it is installed.
void run(const Cell& block, Cell& result);
Cell call(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 trace_class);

}  // namespace zel::hooks
