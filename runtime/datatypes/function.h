// function! and routine!: a spec block, a function context (kind 1, values on the
// evaluation stack; its owner slot holds the function) and a 5-cell record [body or none,
// spec cache, compiled-code index, wrapping op!, second value]; a method copied for an
// object may hold no series of its own (is_shared_method), reading its record's first cell
// from a context shared with the other copies of its method (record_cells).
// Every record cell is written at creation; a spec is checked whole before anything is made.
#pragma once
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/action-signatures.h"
#include "runtime/memory/node.h"

namespace zel::function {

// Header bits of a function!: the trace and no-trace attributes of its spec, and the
// library flag of the functions made while the library loads (tracing shows calls of
// them but not their insides, and errors inside them report the caller's position).
namespace flag {
constexpr u32 trace = 0x400;
constexpr u32 no_trace = 0x200;
constexpr u32 library = 0x800;
// A method held by an object in the shared form (see below).
constexpr u32 shared_method = 0x1000;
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
// The cells a compact record holds: the others read as unset!, but for the parameter
// cache, which is the shared body's while the body is shared (see copy_for_object).
constexpr u32 compact_size = 1;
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
// A cell of the record of a function!, routine! or op! over one, to read or write; valid
// until an allocation. A body the boot image left pending (an integer! in the body cell) is
// read first, so every reader of a body through here sees it whole; a cell a compact record
// leaves out is added first.
Cell* record_cell(const Cell& fn, u32 index);
// Whether the function's body is one the boot image left pending, not yet read.
bool body_pending(const Cell& fn);

// A method copied for an object made from a prototype may share the body of the method it
// copies instead of holding a deep copy bound to the object and to a context of its own:
// objects are made from one prototype by the thousand, and most never read their method's
// body. Such a method is a function! cell of no series of its own, [function! |
// flag::shared_method, the shared context, its spec block, the object's context]: the
// shared context is a function context (its word table that of the method copied, not
// running) whose series holds, after its two cells, the record's body cell: an object!
// cell [the orphans block or the shared context itself, the count of the object's words its
// body binds (the words the object had when the method was copied), the shared body's
// node]. Every method copied from one body for objects of one word count names the same
// shared context, and its calls run in it as calls of one function do.
//
// The shared body is a copy of the source's body that nothing else reaches, so a change to
// any function's body reaches no other; its series keeps one cell before its head
// (bufferflag::kept_front): the parameter cache of every method sharing it, which all read
// their arguments by one spec block. A call runs a copy of it bound to the object's first
// words and to the shared context (a call copy). Whatever needs the method as a function
// of its own (its body as a block to change, bind or save, its words, an op! over it) takes
// `unshared`: a function with a context and a record of its own and a bound copy of the
// body, which replaces the shared form in the object's fields that hold it and is found
// again from any copy of the shared form (resolved), so that the method stays one function.
inline bool is_shared_method(const Cell& c) {
    return (c.header & (cellflag::type_mask | flag::shared_method)) ==
           (header_of(Type::function) | flag::shared_method);
}
// The copy of the method `fn` that an object with the context `obj` holds, made from a
// prototype holding fn: a method in the shared form when fn's body allows it (only words
// and values that name nothing: one series literal of a body is one series that the copy's
// body would have had of its own) and the object holds no other such copy of it; else a
// function over fn's spec block and parameter cache, with a context of its own (not
// running), whose body names the object's words, `self` the object, and its own words its
// context. Raises script/bad-func-def when fn has no body.
Cell copy_for_object(const Cell& fn, Node obj);
// The method as a function of its own (the function itself for any other callable).
Cell unshared(const Cell& fn);
// The owner a context answers (its owner slot), but for a shared context, which answers the
// method whose call runs innermost in it, or else the method its copies were made from.
Cell context_owner(Node ctx);
// The function a method in the shared form became, or null while it is in the shared form.
// Allocates nothing; valid until an allocation.
const Cell* resolved(const Cell& fn);

// A method in the shared form reads its record from its shared context, after the context's
// two cells: the body's cell alone (record::compact_size), every other cell reading as
// unset! but for the parameter cache, which its shared body keeps before its head. Every
// other callable has a record series of its own, of record::size cells (a native's or an
// action's first word is its index, never a node).
constexpr u32 record_in_context_at = 2;
// The record's first cell; the cells are valid until an allocation.
ZEL_HOT_INLINE Cell* record_cells(const Cell& callable) {
    if (!is_shared_method(callable)) [[likely]]
        return reinterpret_cast<Cell*>(node::buffer(as_callable(callable).record)->head_ptr());
    return reinterpret_cast<Cell*>(node::buffer(callable.w1)->head_ptr()) + record_in_context_at;
}
// The record cell holding the parameter cache. Valid until an allocation; allocates nothing.
ZEL_HOT_INLINE Cell& spec_cache_cell(const Cell& callable) {
    Cell* const cells = record_cells(callable);
    if (is_shared_method(callable)) [[unlikely]]
        return node::buffer(cells[record::body].w3)->cells()[0];
    return cells[record::spec_cache];
}
// Record cell `index` as it reads. Valid until an allocation; allocates nothing.
inline const Cell& record_value(const Cell& callable, u32 index) {
    if (index == record::spec_cache) return spec_cache_cell(callable);
    if (index >= record::compact_size && is_shared_method(callable)) return unset_cell;
    return record_cells(callable)[index];
}

// The body a call of a method in the shared form runs, in the shared context: the body of
// the function the method became, bound to that context, or a call copy. A call with
// `keep` (a trace may see the body), and a call repeating the last call of the same method,
// make the method a function of its own whose body is that call's copy, which stays bound
// to the shared context until the call ends. Every call tells shared_call_done after it,
// `returned` when it returned rather than unwound.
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

