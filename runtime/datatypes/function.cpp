#include "runtime/datatypes/function.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/memory/gc-entry.h"
#include "runtime/memory/mark-rules.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::function {
namespace {

u32 length_of(Node series) { return node::buffer(series)->cell_count(); }

u32 length_of(const Cell& block) { return length_of(as_series(block).node); }

// Cell i of a block's series counted from its head; valid until an allocation.
Cell& at(Node series, u32 i) {
    Buffer* b = node::buffer(series);
    return reinterpret_cast<Cell*>(b->head_ptr())[i];
}
Cell& at(const Cell& block, u32 i) { return at(as_series(block).node, i); }

// A record's code index or second value.
Cell integer(u32 v) { return integer::cell(static_cast<i32>(v)); }

bool is_arg_word(Type t) { return t == Type::word || t == Type::lit_word || t == Type::get_word; }

bool same_name(const Cell& a, const Cell& b) {
    return symbol::canonical_id(as_word(a).symbol) == symbol::canonical_id(as_word(b).symbol);
}

bool is_refinement_named(const Cell& c, const Cell& refinement) {
    return c.is(Type::refinement) && same_name(c, refinement);
}

void check_type_block(const Cell& types) {
    for (u32 i = as_series(types).index; i < length_of(types); ++i) {
        const Cell item = at(types, i);
        if (item.is(Type::datatype) || item.is(Type::typeset)) continue;
        if (item.is(Type::word)) {
            const Cell* value = typeset::spec_word_value(item);
            if (value && (value->is(Type::datatype) || value->is(Type::typeset) || value->is(Type::word))) continue;
        }
        raise(ErrorId::script_invalid_type_spec, &item);
    }
}

[[noreturn]] void bad_spec(const Cell& spec) { raise(ErrorId::script_bad_func_def, &spec); }

u32 check_attributes(const Cell& attributes, const Cell& spec) {
    u32 flags = 0;
    for (u32 i = as_series(attributes).index; i < length_of(attributes); ++i) {
        const Cell item = at(attributes, i);
        if (!item.is(Type::word)) bad_spec(spec);
        const u32 name = symbol::canonical_id(as_word(item).symbol);
        if (name == symbol::canonical_id(sym::trace)) flags |= flag::trace;
        if (name == symbol::canonical_id(sym::no_trace)) flags |= flag::no_trace;
    }
    return flags;
}

void check_duplicates(const Cell& spec, u32 start) {
    const u32 n = length_of(spec);
    for (u32 i = start; i < n; ++i) {
        const Cell a = at(spec, i);
        if (!is_arg_word(a.type()) && !a.is(Type::refinement)) continue;
        for (u32 j = i + 1; j < n; ++j) {
            const Cell b = at(spec, j);
            if ((is_arg_word(b.type()) || b.is(Type::refinement)) && same_name(a, b))
                raise(ErrorId::script_dup_vars, &b);
        }
    }
}

bool ends_return_type(const Cell* next) {
    return !next || next->is(Type::refinement) || next->is(Type::string);
}

bool may_follow_refinement(Type t) {
    return is_arg_word(t) || t == Type::refinement || t == Type::set_word || t == Type::string;
}

// Appends a word! of the symbol to the block unless `exclude` already names it (its type
// blocks and doc strings name nothing).
bool collect_word(const Cell& word, Cell& result, Cell& exclude) {
    for (u32 i = 0; i < length_of(exclude); ++i)
        if (at(exclude, i).is(Type::word) && same_name(at(exclude, i), word)) return false;
    const Cell named = word_cell(Type::word, 0, as_word(word).symbol, context::no_index);
    *series_buffer::append_cell(result) = named;
    *series_buffer::append_cell(exclude) = named;
    return true;
}

bool is_word_named(const Cell& c, u32 symbol_id) {
    return c.is(Type::word) && symbol::canonical_id(as_word(c).symbol) == symbol::canonical_id(symbol_id);
}

bool collect_from_body(const Cell& body, Cell& result, Cell& exclude) {
    bool collected = false;
    for (u32 i = as_series(body).index; i < length_of(body); ++i) {
        const Cell item = at(body, i);
        const bool has_next = i + 1 < length_of(body);
        const Cell next = has_next ? at(body, i + 1) : none_cell;
        if (item.is(Type::set_word)) {
            collected |= collect_word(item, result, exclude);
        } else if (item.is(Type::block) || item.is(Type::paren)) {
            collected |= collect_from_body(item, result, exclude);
        } else if (is_word_named(item, sym::foreach) || is_word_named(item, sym::remove_each)) {
            if (next.is(Type::block)) {
                for (u32 k = as_series(next).index; k < length_of(next); ++k) {
                    const Cell w = at(next, k);
                    if (is_arg_word(w.type())) collected |= collect_word(w, result, exclude);
                }
            } else if (next.is(Type::word) || next.is(Type::set_word)) {
                collected |= collect_word(next, result, exclude);
            }
        } else if (is_word_named(item, sym::repeat) && (next.is(Type::word) || next.is(Type::set_word))) {
            collected |= collect_word(next, result, exclude);
        }
    }
    return collected;
}

}  // namespace

bool body_pending(const Cell& fn) { return record_cells(fn)[record::body].is(Type::integer); }

bool body_shared(const Cell& fn) { return record_cells(fn)[record::body].is(Type::object); }

namespace {

// A copy of the shared body of `fn`, bound as the copy of a method made for its object is:
// to the object's words it had then, and to the function's own context.
Cell bound_copy_of_shared(const Cell& fn) {
    const Cell shared = record_cells(fn)[record::body];
    Cell body;
    block::clone(block_cell(shared.w3), true, true, &body);
    context::bind_block_to_first_words(body, shared.w1, shared.w2 & ~shared_called, as_function(fn).context);
    if (fn.header & flag::library) mark_library_code(body);
    return body;
}

// Takes a compact record to `count` cells: the parameter cache it read from its shared body
// becomes its own cell, and the cells after it read unset!.
void grow_record(const Cell& fn, u32 count) {
    const Node n = as_callable(fn).record;
    while (node::buffer(n)->cell_count() < record_in_context_at + count) {
        const bool cache_next = node::buffer(n)->cell_count() == record_in_context_at + record::spec_cache;
        const Cell c = cache_next ? spec_cache_cell(fn) : unset_cell;
        *series_buffer::append_cell(node::buffer(n)) = c;
    }
}

// The calls that took their bodies from shared_body_for_call and are running, innermost
// last: for a first call, the function's record and the copy it runs, which becomes the
// function's own body (`adopted`) when something takes that body while the call runs; for
// any other, a record of 0. The running calls keep both nodes alive (the function in their
// frame, the copy on the native stack): the list only finds them.
struct RunningCall {
    Node record = 0;
    Node body = 0;
    bool adopted = false;
};
std::vector<RunningCall> running_calls;

// A function with a body of its own runs that body: a change made to it while it runs is
// seen by the rest of the run. So the body a method takes during its first call is the
// copy that call runs, already bound as a copy made here would be.
Cell own_body(const Cell& fn) {
    if (record_in_context(fn)) grow_record(fn, record::spec_cache + 1);
    const Node record = as_callable(fn).record;
    const auto first_call = std::find_if(running_calls.rbegin(), running_calls.rend(),
                                         [&](const RunningCall& c) { return c.record == record; });
    Cell body;
    if (first_call != running_calls.rend()) {
        first_call->adopted = true;
        body = block_cell(first_call->body);
    } else {
        body = bound_copy_of_shared(fn);
    }
    record_cells(fn)[record::body] = body;
    return body;
}

// Whether a body may be shared: each cell a word or a value that names nothing.
bool flat(const Cell& body) {
    Buffer* const b = node::buffer(as_series(body).node);
    const Cell* const cells = reinterpret_cast<const Cell*>(b->head_ptr());
    for (u32 i = 0, n = b->cell_count(); i < n; ++i) {
        const Type t = cells[i].type();
        if (!context::is_word_like_for_binding(t) && !gc::names_nothing[static_cast<u8>(t)]) return false;
    }
    return true;
}

// The copies of source bodies that copied methods share, kept until the next collection:
// objects are made from one prototype many at a time, and all of them share one copy of
// its method's body while that body stays as it is, with the parameter cache of that
// method's spec block.
struct Snapshot {
    Node source = 0;
    Node spec = 0;
    Node copy = 0;
    u32 collections = 0;
};
Snapshot snapshots[8];

bool same_length(Node a, Node b) { return node::buffer(a)->used() == node::buffer(b)->used(); }

bool same_cells(Node a, Node b) {
    Buffer* const x = node::buffer(a);
    Buffer* const y = node::buffer(b);
    return x->used() == y->used() && std::memcmp(x->head_ptr(), y->head_ptr(), x->used()) == 0;
}

// A copy of the cells of `body` that nothing but the shared cells reach, keeping `cache`
// before its head.
Node copy_with_cache(Node body, const Cell& cache) {
    const u32 n = node::buffer(body)->cell_count();
    const Node copy = memory::alloc_series(1 + n, sizeof(Cell), sizeof(Cell));
    Buffer* const from = node::buffer(body);
    Buffer* const to = node::buffer(copy);
    to->flags |= bufferflag::kept_front;
    to->cells()[0] = cache;
    std::memcpy(to->head_ptr(), from->head_ptr(), from->used());
    to->tail = to->head + from->used();
    return copy;
}

// A body that the copies of the method `fn` may share, or 0 when it may not be shared. A
// body equal to the copy last made of it for fn's spec block is flat as that one was.
Node snapshot_of(const Cell& fn, const Cell& body, const Cell& cache) {
    if (!body.is(Type::block) || as_series(body).index != 0) return 0;
    const Node source = as_series(body).node;
    const Node spec = as_function(fn).spec;
    Snapshot& s = snapshots[source % std::size(snapshots)];
    if (s.source == source && s.spec == spec && s.collections == gc::collection_count() && same_cells(source, s.copy))
        return s.copy;
    if (!flat(body)) return 0;
    const Node copy = copy_with_cache(source, cache);
    s = {source, spec, copy, gc::collection_count()};
    return s.copy;
}

// The body that a copy of the method `fn` made for the object context `obj` may share, with
// `cache` as the parameter cache of the copies sharing it when it is made here; 0 when it
// may not be shared.
Node shareable_body(const Cell& fn, Node obj, const Cell& cache) {
    if (context::word_count(obj) > context::max_listed_words ||
        context::word_count(as_function(fn).context) > context::max_listed_words)
        return 0;
    const Cell body = record_cells(fn)[record::body];
    return body.is(Type::object) ? body.w3 : snapshot_of(fn, body, cache);
}

// A context for a copy of the function `fn`, with `record_size` cells after its two for a
// record kept there (left unset): fn's context! cell, whose word table it shares, made not
// running, for fn may be running while it is copied.
Node copy_context(const Cell& fn, u32 record_size) {
    const u32 count = record_in_context_at + record_size;
    const Node ctx = memory::alloc_cells(count);
    Buffer* const b = node::buffer(ctx);
    Cell* const cells = reinterpret_cast<Cell*>(b->head_ptr());
    cells[0] = context::cell_of(as_function(fn).context);
    as_context(cells[0]).values = 0;
    std::fill(cells + 1, cells + count, unset_cell);
    b->tail = b->head + count * static_cast<u32>(sizeof(Cell));
    return ctx;
}

}  // namespace

Cell copy_for_object(const Cell& method, Node obj) {
    const Cell fn = method;
    if (!body_shared(fn) && record_cell(fn, record::body)->is(Type::none)) raise(ErrorId::script_bad_func_def, &fn);
    u32 flags = fn.header & ~cellflag::type_mask;
    if (making_library) flags |= flag::library;
    // Both functions read their arguments by the one spec block: the copy shares the
    // original's parameter cache, or names the original, whose cache its first call builds
    // and takes, rather than building one of its own.
    const Cell cache = record_value(fn, record::spec_cache);
    const Cell cache_cell = cache.is(Type::block) || cache.is(Type::function) ? cache : fn;
    const Cell second = record_value(fn, record::second);
    if (const Node shared = shareable_body(fn, obj, cache_cell)) {
        const Node ctx = copy_context(fn, record::compact_size);
        const Cell copy{header_of(Type::function) | flags, ctx, as_function(fn).spec, ctx};
        context::owner_slot(ctx) = copy;
        record_cells(copy)[record::body] = Cell{header_of(Type::object), obj, context::word_count(obj), shared};
        if (!second.is(Type::unset)) *record_cell(copy, record::second) = second;
        return copy;
    }
    const Node fn_ctx = copy_context(fn, 0);
    const Cell copy = make_value(spec_of(fn), nullptr, fn_ctx, 0, 0, flags);
    *record_cell(copy, record::second) = second;
    *record_cell(copy, record::spec_cache) = cache_cell;
    Cell body_copy;
    block::clone(*record_cell(fn, record::body), true, true, &body_copy);
    // `self` in the body names the object the function now belongs to; the function's own
    // words name its context. The copy made here is the function's body: making the
    // function without one and storing it saves copying it twice.
    context::bind_block(body_copy, obj, true, fn_ctx);
    *record_cell(copy, record::body) = body_copy;
    if (copy.header & flag::library) mark_library_code(body_copy);
    return copy;
}

namespace {

// The copy a first call of a method with a shared body ran, kept for the next first call
// of a method sharing that body once the call that ran it has returned: nothing else
// reaches the copy then (its body holds no series; an error, which would name the copy
// as where it happened, leaves the copy to that error), so that call takes it back and
// binds it again instead of making garbage of every first call's copy. Kept until the
// next collection, like the snapshots.
//
// Binding it again is the same walk as the last one when both objects have one word table
// (objects made from one prototype) and both functions one parameter block: each call's
// words go to the same slots of its own object and context, so the copy keeps where the
// last walk put them and takes the shared body's cells again with those words pointed at
// the new contexts.
struct CallCopy {
    static constexpr u32 max_bound = 32;
    Node shared = 0;
    Node copy = 0;
    u32 collections = 0;
    bool busy = false;
    // The last walk: the word tables it bound to, the object's words it took, and the
    // cells it bound (to the object when `to_object`, else to the function's context),
    // with their slots; `bound` is max_bound + 1 when there were more than max_bound.
    Node object_table = 0;
    Node function_table = 0;
    u32 words = 0;
    u32 bound = max_bound + 1;
    u8 at[max_bound] = {};
    bool to_object[max_bound] = {};
    u32 slot[max_bound] = {};
};
CallCopy call_copies[8];

// Binds `kept`'s copy, holding the shared body's cells, for `fn`, and notes the walk.
void bind_call_copy(CallCopy& kept, const Cell& fn, const Cell& shared) {
    const Node obj = shared.w1;
    const u32 words = shared.w2 & ~shared_called;
    const Node fn_ctx = as_function(fn).context;
    const Node object_table = context::cell_of(obj).w1;
    const Node function_table = context::cell_of(fn_ctx).w1;
    Cell* const cells = reinterpret_cast<Cell*>(node::buffer(kept.copy)->head_ptr());
    if (kept.bound <= CallCopy::max_bound && kept.object_table == object_table && kept.words == words &&
        kept.function_table == function_table) {
        for (u32 k = 0; k < kept.bound; ++k) {
            Cell& word = cells[kept.at[k]];
            word.w1 = kept.to_object[k] ? obj : fn_ctx;
            word.w3 = kept.slot[k];
        }
        return;
    }
    context::bind_block_to_first_words(block_cell(kept.copy), obj, words, fn_ctx);
    kept.object_table = object_table;
    kept.function_table = function_table;
    kept.words = words;
    kept.bound = 0;
    const u32 n = node::buffer(kept.copy)->cell_count();
    for (u32 i = 0; i < n; ++i) {
        const Cell& word = cells[i];
        if (!context::is_word_like_for_binding(word.type())) continue;
        // A word the walk would bind: to a slot of the function's context or of the
        // object's first words, or `self` to the object.
        const bool to_object = word.w1 == obj && (word.w3 < words || word.w3 == context::no_index);
        if (!to_object && word.w1 != fn_ctx) continue;
        if (kept.bound == CallCopy::max_bound || i > 255) {
            kept.bound = CallCopy::max_bound + 1;
            return;
        }
        kept.at[kept.bound] = static_cast<u8>(i);
        kept.to_object[kept.bound] = to_object;
        kept.slot[kept.bound] = word.w3;
        ++kept.bound;
    }
}

}  // namespace

namespace {

Cell first_call_body(const Cell& fn) {
    Cell& marker = record_cells(fn)[record::body];
    marker.w2 |= shared_called;
    const Cell shared = marker;
    CallCopy& kept = call_copies[shared.w3 % std::size(call_copies)];
    if (kept.shared != shared.w3 || kept.collections != gc::collection_count() || kept.busy ||
        !same_length(kept.copy, shared.w3)) {
        const Cell body = bound_copy_of_shared(fn);
        if (!kept.busy) {
            kept = CallCopy{};
            kept.shared = shared.w3;
            kept.copy = as_series(body).node;
            kept.collections = gc::collection_count();
            kept.busy = true;
        }
        return body;
    }
    Buffer* const from = node::buffer(shared.w3);
    std::memcpy(node::buffer(kept.copy)->head_ptr(), from->head_ptr(), from->used());
    bind_call_copy(kept, fn, shared);
    kept.busy = true;
    return block_cell(kept.copy);
}

}  // namespace

Cell shared_body_for_call(const Cell& fn, bool keep) {
    if (keep) return own_body(fn);
    // Room first: once the copy is taken, nothing may fail before the call is listed.
    if (running_calls.size() == running_calls.capacity()) running_calls.reserve(2 * running_calls.size() + 8);
    if (record_cells(fn)[record::body].w2 & shared_called) {
        const Cell body = own_body(fn);
        running_calls.push_back({});
        return body;
    }
    const Cell body = first_call_body(fn);
    running_calls.push_back({as_callable(fn).record, as_series(body).node});
    return body;
}

void shared_call_done(const Cell& body, bool returned) {
    // A copy its function took as its body is no later call's to take back.
    const bool adopted = running_calls.back().adopted;
    running_calls.pop_back();
    for (CallCopy& kept : call_copies) {
        if (kept.copy != as_series(body).node || !kept.busy) continue;
        if (returned && !adopted) kept.busy = false;
        else kept = CallCopy{};
    }
}

Cell* record_cell(const Cell& fn, u32 index) {
    if (index == record::body) {
        const Type t = record_cells(fn)[record::body].type();
        if (t == Type::integer) [[unlikely]]
            hooks::read_pending_body(fn);
        else if (t == Type::object) [[unlikely]]
            own_body(fn);
    } else if (index >= record::compact_size && record_in_context(fn)) [[unlikely]] {
        grow_record(fn, record::size);
    }
    return &record_cells(fn)[index];
}

Cell spec_of(const Cell& fn) { return block_cell(as_callable(fn).spec); }

bool making_library = false;

void mark_library_code(const Cell& block) {
    Buffer* const b = node::buffer(as_series(block).node);
    if (b->flags & bufferflag::library_code) return;
    b->flags = (b->flags | bufferflag::library_code) & ~bufferflag::boot_body;
    for (u32 i = 0, n = b->cell_count(); i < n; ++i) {
        const Cell& item = reinterpret_cast<const Cell*>(node::buffer(as_series(block).node)->head_ptr())[i];
        if (item.is(Type::block) || item.is(Type::paren)) mark_library_code(item);
    }
}

namespace {

// A body literal of the boot image, met where the library's code makes a function of it,
// becomes that function's body as it is: the code that holds it runs once, while the
// library loads, so no other function can be made of it. Its mark goes with that use.
bool take_boot_body(const Cell& body) {
    Buffer* const b = node::buffer(as_series(body).node);
    if (!making_library || as_series(body).index != 0 || !(b->flags & bufferflag::boot_body)) return false;
    b->flags &= ~bufferflag::boot_body;
    return true;
}

}  // namespace

Cell make_value(const Cell& spec_value, const Cell* body, Node ctx, u32 code, u32 second, u32 flags) {
    if (making_library) flags |= flag::library;
    Cell spec = spec_value;
    if (as_series(spec).index > 0) block::clone(spec_value, false, false, &spec);
    const Node rec = memory::alloc_cells(record::size);
    const bool own_context = ctx == 0;
    if (own_context) ctx = context::make_from_spec(spec, true, false, context::kind::function);
    const Cell fn{header_of(Type::function) | flags, ctx, as_series(spec).node, rec};
    context::owner_slot(ctx) = fn;

    Cell body_copy = none_cell;
    if (body) {
        Cell from = *body;
        const auto pos = as_series(from);
        pos.index = std::min(pos.index, length_of(pos.node));
        if (take_boot_body(from)) body_copy = series_cell(from.type(), pos.node);
        else block::clone(from, true, true, &body_copy);
    }
    const Cell cells[record::size] = {body_copy, unset_cell, code ? integer(code) : unset_cell, unset_cell,
                                      second ? integer(second) : unset_cell};
    Buffer* const record_buffer = node::buffer(rec);
    std::copy(std::begin(cells), std::end(cells), reinterpret_cast<Cell*>(record_buffer->tail_ptr()));
    record_buffer->tail += static_cast<u32>(sizeof(cells));
    if (own_context && body) context::bind_block(body_copy, ctx, false);
    if (body && (flags & flag::library)) mark_library_code(body_copy);
    return fn;
}

Cell make_routine_value(const Cell& spec, u32 code, const Cell& second) {
    Cell routine = make_value(spec, nullptr, 0, code, 0, 0);
    routine.header = header_of(Type::routine);
    context::owner_slot(routine.w1) = routine;
    *record_cell(routine, record::second) = second;
    return routine;
}

u32 validate_spec(const Cell& spec) {
    const u32 n = length_of(spec);
    u32 i = std::min(as_series(spec).index, n);
    u32 flags = 0;
    if (i < n && at(spec, i).is(Type::block)) flags = check_attributes(at(spec, i++), spec);
    const u32 walk_start = i;
    bool return_seen = false;
    bool local_seen = false;
    while (i < n) {
        const Cell item = at(spec, i);
        const Cell* next = i + 1 < n ? &at(spec, i + 1) : nullptr;
        const Cell next_copy = next ? *next : none_cell;
        const Type t = item.type();
        if (is_arg_word(t)) {
            if (local_seen && t != Type::word) bad_spec(spec);
            if (return_seen && !local_seen) bad_spec(spec);
            if (next && next->is(Type::string) && i + 2 < n && at(spec, i + 2).is(Type::block)) bad_spec(spec);
            if (next && next->is(Type::block)) {
                check_type_block(next_copy);
                i += 2;
                continue;
            }
        } else if (t == Type::set_word) {
            if (!same_name(item, *words::return_) || return_seen || local_seen) bad_spec(spec);
            if (!next || !next->is(Type::block)) bad_spec(spec);
            if (!ends_return_type(i + 2 < n ? &at(spec, i + 2) : nullptr)) bad_spec(spec);
            check_type_block(next_copy);
            return_seen = true;
            i += 2;
            continue;
        } else if (t == Type::refinement) {
            if (is_refinement_named(item, *refinements::local)) {
                local_seen = true;
            } else if (return_seen || local_seen) {
                bad_spec(spec);
            }
            if (next && !may_follow_refinement(next->type())) bad_spec(spec);
        } else if (t != Type::string) {
            bad_spec(spec);
        }
        ++i;
    }
    check_duplicates(spec, walk_start);
    return flags;
}

i32 count_locals(Node spec, u32 start, bool require) {
    const u32 n = length_of(spec);
    u32 i = start;
    while (i < n && !is_refinement_named(at(spec, i), *refinements::local)) ++i;
    if (i == n) return require ? -1 : 0;
    i32 count = 1;
    for (++i; i < n; ++i) count += at(spec, i).is(Type::word);
    return count;
}

u32 arg_count(Node spec) {
    u32 count = 0;
    for (u32 i = 0; i < length_of(spec); ++i) {
        const Type t = at(spec, i).type();
        if (t == Type::refinement || t == Type::set_word) break;
        count += is_arg_word(t);
    }
    return count;
}

Cell collect_locals(Cell& spec, const Cell& body) {
    Cell result = block_cell(memory::alloc_cells(8));
    Cell exclude;
    block::clone(block_cell(as_series(spec).node), false, false, &exclude);
    bool collected = false;

    u32 extern_at = length_of(spec);
    for (u32 i = 0; i < length_of(spec); ++i)
        if (is_refinement_named(at(spec, i), *refinements::extern_)) extern_at = i;
    const bool has_extern = extern_at < length_of(spec);
    if (has_extern) {
        u32 i = extern_at + 1;
        while (i < length_of(spec) && !is_refinement_named(at(spec, i), *refinements::local)) ++i;
        for (++i; i < length_of(spec); ++i) {
            const Cell local = at(spec, i);
            if (local.is(Type::word)) {
                *series_buffer::append_cell(result) = local;
                collected = true;
            }
        }
        Buffer* b = node::buffer(as_series(spec).node);
        b->tail = b->head + extern_at * static_cast<u32>(sizeof(Cell));
    }

    for (u32 i = 0; i < length_of(exclude); ++i) {
        Cell& c = at(exclude, i);
        const Type t = c.type();
        if (t == Type::set_word || t == Type::lit_word || t == Type::get_word || t == Type::refinement) {
            cell::set_type(&c, Type::word);
        } else if (has_extern && t != Type::word && t != Type::block && t != Type::string) {
            const Cell bad = c;
            raise(ErrorId::script_bad_func_extern, &bad);
        }
    }

    collected |= collect_from_body(body, result, exclude);
    if (!collected) return result;

    if (count_locals(as_series(spec).node, 0, true) == -1) *series_buffer::append_cell(spec) = *refinements::local;
    for (u32 i = 0; i < length_of(result); ++i) {
        const Cell word = at(result, i);
        if (same_name(word, *words::local)) continue;
        *series_buffer::append_cell(spec) = word;
    }
    return result;
}

namespace {

Cell* make(Cell* result, const Cell* spec, Type) {
    if (!spec->is(Type::block) || block::length(*spec) < 2) raise(ErrorId::script_bad_func_def, spec);
    const u32 index = as_series(*spec).index;
    const Cell fn_spec = at(*spec, index);
    const Cell body = at(*spec, index + 1);
    if (!fn_spec.is(Type::block) || !body.is(Type::block)) raise(ErrorId::script_bad_func_def, spec);
    const u32 flags = validate_spec(fn_spec);
    *result = make_value(fn_spec, &body, 0, 0, 0, flags);
    return result;
}

Cell* reflect(Cell* value, const Cell* field) {
    const u32 name = symbol::canonical_id(as_word(*field).symbol);
    if (name == symbol::canonical_id(sym::spec)) {
        *value = spec_of(*value);
    } else if (name == symbol::canonical_id(sym::body)) {
        *value = *record_cell(*value, record::body);
    } else if (name == symbol::canonical_id(sym::words)) {
        const Node ctx = as_function(*value).context;
        const u32 n = context::word_count(ctx);
        Cell words = block_cell(memory::alloc_cells(n));
        for (u32 i = 0; i < n; ++i) {
            const u32 symbol = as_word(*context::word_at(ctx, i)).symbol;
            *series_buffer::append_cell(words) = word_cell(Type::word, ctx, symbol, i);
        }
        *value = words;
    } else {
        raise(ErrorId::internal_not_done);
    }
    return value;
}

i32 form(const Cell* value, Output& out, const Cell*, i32 limit) {
    return append_text(out, value->is(Type::routine) ? "?routine?" : "?function?", limit);
}

i32 mold(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32 indent) {
    const Cell fn = *value;
    const bool routine = fn.is(Type::routine);
    limit = append_text(out, routine ? "routine " : "func ", limit);
    flags.only = false;
    limit = mold_value(spec_of(fn), out, flags, part, limit, indent);
    const Cell body = *record_cell(fn, record::body);
    if (body.is(Type::block)) return mold_value(body, out, flags, part, limit, indent);
    if (!routine) return append_text(out, " none", limit);
    out.append_char(' ');
    return mold_value(body, out, flags, part, limit - 1, indent);
}

i32 compare(const Cell* value1, const Cell* value2, i32 code) {
    if (value1->type() != value2->type()) return not_comparable;
    if (!compare_code::asks_equality_or_sort(code)) return not_comparable;
    const Node a = as_function(*value1).record;
    const Node b = as_function(*value2).record;
    return a == b ? 0 : a < b ? -1 : 1;
}

}  // namespace
}  // namespace zel::function

namespace zel {

constinit const ActionRecord function_actions = [] {
    ActionRecord r;
    r.on_make = function::make;
    r.on_reflect = function::reflect;
    r.on_form = function::form;
    r.on_mold = function::mold;
    r.on_compare = function::compare;
    return r;
}();

namespace {

// `make routine!` answers only while the library loads, through the constructor the
// routine table installs for that time.
Cell* make_routine(Cell* result, const Cell* arg, Type) {
    if (!hooks::make_routine) {
        const Cell type = datatype::of(Type::routine);
        raise(ErrorId::script_bad_make_arg, &type, arg);
    }
    *result = hooks::make_routine(*arg);
    return result;
}

}  // namespace

constinit const ActionRecord routine_actions = [] {
    ActionRecord r;
    r.on_make = make_routine;
    r.on_reflect = inherit;
    r.on_form = function::form;
    r.on_mold = function::mold;
    r.on_compare = function::compare;
    return r;
}();

}  // namespace zel
