// function! and routine!: a spec block, a function context (kind 1, values on the
// evaluation stack; its owner slot holds the function) and a 5-cell record [body or none,
// spec cache, compiled-code index, wrapping op!, second value]. Every record cell is
// written at creation; a spec is checked whole before anything is made.
#pragma once
#include "runtime/datatypes/action-signatures.h"

namespace zel::function {

// Header bits of a function!: the trace and no-trace attributes of its spec, and the
// library flag of the functions made while the library loads (tracing shows calls of
// them but not their insides, and errors inside them report the caller's position).
namespace flag {
constexpr u32 trace = 0x400;
constexpr u32 no_trace = 0x200;
constexpr u32 library = 0x800;
}  // namespace flag

// Set while the library loads: every function made then carries the library flag.
extern bool making_library;

// Cells of the function record.
namespace record {
constexpr u32 body = 0;
constexpr u32 spec_cache = 1;
constexpr u32 code = 2;
constexpr u32 op_function = 3;
constexpr u32 second = 4;
constexpr u32 size = 5;
}  // namespace record

// A new function! over a spec block (taken from its position) with a deep copy of the
// body (null: none!), in `ctx` or a new context made from that spec block (then the body
// copy is bound to it), its code index and second value stored when non-zero. While the
// library loads, a body literal that the boot image marks is taken as it is, not copied.
Cell make_value(const Cell& spec, const Cell* body, Node ctx, u32 code, u32 second, u32 flags);
// Marks a library function's body, and every block and paren in it, as library code. A
// body literal nested in it is no longer taken in place: this body may run many times.
void mark_library_code(const Cell& block);
// A routine! over a spec block with no body, running the routine table's code `code`;
// `second` is kept in its record for the code to read.
Cell make_routine_value(const Cell& spec, u32 code, const Cell& second);
// A cell of the record of a function!, routine! or op! over one; valid until an allocation.
// A body the boot image left pending (an integer! in the body cell) is read first, so every
// reader of a body through here sees it whole.
Cell* record_cell(const Cell& fn, u32 index);
// Whether the function's body is one the boot image left pending, not yet read.
bool body_pending(const Cell& fn);

// A method copied for an object made from a prototype may share the body of the method it
// copies instead of holding a deep copy bound to the object and to its own context. Its
// record's body cell then holds an object! cell [the object's context, the count of its
// words when the copy was made (with `shared_called` once a call ran), the shared body's
// node]: the collector keeps both alive, and the cell is no body to any reader, so every
// reader that takes the body through record_cell gets the copy it would have had, made
// there, bound to those first words of the object and to the copy's own context, and kept
// from then on. A shared body is a copy of the source's body that nothing else reaches, so
// a change to any function's body reaches no other.
constexpr u32 shared_called = 0x80000000;
// Gives `copy`, a copy of the method `source` made for the object context `obj` (not yet
// bound to it), `source`'s body to share when its body allows it: only words and values
// that name nothing (no block, string or other series: one such literal of a body is
// one series that the copy's body would have had of its own). False when it does not.
bool share_body(const Cell& copy, const Cell& source, Node obj);
bool body_shared(const Cell& fn);
// The body a call of a function whose body is shared runs: its first call runs a copy
// for that call alone, bound as record_cell's would be; a later call, or any call with
// `keep`, makes that copy the function's own body, as record_cell does. A call that ran a
// copy for itself alone tells shared_call_done after it, `returned` when it returned
// rather than unwound.
Cell shared_body_for_call(const Cell& fn, bool keep);
void shared_call_done(const Cell& body, bool returned);
// A function's spec block as a block! value at its head.
Cell spec_of(const Cell& fn);

// The attribute flags of a valid spec; raises script/bad-func-def, script/invalid-type-spec
// or script/dup-vars.
u32 validate_spec(const Cell& spec);
// From `start`: 1 + the words after the first /local; without /local -1 with `require`,
// else 0.
i32 count_locals(Node spec, u32 start, bool require);
// The argument words (word!, get-word!, lit-word!) before the first refinement or return:
// of its spec block — what a caller must supply.
u32 arg_count(Node spec);
// The native `function`'s spec preparation: moves the body's set-words and loop words
// that its spec block does not name into its locals; returns the words collected.
Cell collect_locals(Cell& spec, const Cell& body);

}  // namespace zel::function

