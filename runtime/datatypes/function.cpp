#include "runtime/datatypes/function.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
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
#include "runtime/text/cycle.h"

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
    // A block met again inside itself holds no word not collected already.
    if (cycle::find(as_series(body).node)) return false;
    const cycle::Entry guard(as_series(body).node);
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

namespace {

// The shared context's record cell: [the orphans block, or the shared context while there
// is none; the count of the object's words the shared body binds; the shared body's node].
const Cell& shared_marker(const Cell& fn) { return record_cells(fn)[record::body]; }

// The values of an object's context; valid until an allocation.
Cell* values_of(Node obj) {
    return reinterpret_cast<Cell*>(node::buffer(as_context(context::cell_of(obj)).values)->head_ptr());
}

// Whether `c` is the method in the shared form `fn` (a field's new-line marker aside).
bool same_method(const Cell& c, const Cell& fn) {
    return is_shared_method(c) && c.w1 == fn.w1 && c.w2 == fn.w2 && c.w3 == fn.w3;
}

bool holds(Node obj, const Cell& fn) {
    const Cell* const values = values_of(obj);
    for (u32 i = 0, n = context::word_count(obj); i < n; ++i)
        if (same_method(values[i], fn)) return true;
    return false;
}

// The record cell, after the five of any function, of a function that a method in the
// shared form became: [object!, the object, 0, the shared context], where it came from.
constexpr u32 unshared_origin = record::size;

bool unshared_from(const Cell& c, Node obj, Node shared_ctx) {
    if (!c.is(Type::function) || is_shared_method(c)) return false;
    Buffer* const b = node::buffer(as_function(c).record);
    if (b->cell_count() <= unshared_origin) return false;
    const Cell& origin = reinterpret_cast<const Cell*>(b->head_ptr())[unshared_origin];
    return origin.w1 == obj && origin.w3 == shared_ctx;
}

// Points every word of the series bound to the context `from` at `to`, a context of the same
// words, in its blocks, parens and paths too. Allocates nothing.
void move_words(Node series, Node from, Node to) {
    if (cycle::find(series)) return;
    const cycle::Entry guard(series);
    Buffer* const b = node::buffer(series);
    Cell* const cells = reinterpret_cast<Cell*>(b->head_ptr());
    for (u32 i = 0, n = b->cell_count(); i < n; ++i) {
        Cell& c = cells[i];
        if (context::is_word_like_for_binding(c.type())) {
            if (c.w1 == from) c.w1 = to;
        } else if (in_family(c.type(), family::any_block)) {
            move_words(as_series(c).node, from, to);
        }
    }
}

void move_words(const Cell& block, Node from, Node to) { move_words(as_series(block).node, from, to); }

// A copy of the shared body of the method `fn`, bound as the copy of a method made for its
// object is: to the object's words it had then, and to the context `ctx`.
Cell bound_copy_of_shared(const Cell& method, Node ctx) {
    const Cell fn = method;
    const Cell marker = shared_marker(fn);
    Cell body;
    block::clone(block_cell(marker.w3), true, true, &body);
    context::bind_block_to_first_words(body, fn.w3, marker.w2, ctx);
    if (fn.header & flag::library) mark_library_code(body);
    return body;
}

// The calls of methods in the shared form that run a call copy, innermost last: the shared
// context, the object, the copy and where the call's values are, and the context of the
// function the method became while the call ran (`adopted`), whose body the copy is. The
// running calls keep the nodes alive (the method in their frame, the copy on the native
// stack): the list only finds them.
struct RunningCall {
    Node shared_ctx = 0;
    Node object = 0;
    Node body = 0;
    u32 values = 0;
    Node adopted = 0;
};
std::vector<RunningCall> running_calls;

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

// What making copies of methods keeps for the next copies, until the next collection (which
// may give its nodes to other series): a series made for a key node and a detail.
struct Kept {
    Node key = 0;
    u32 detail = 0;
    Node made = 0;
    u32 collections = 0;
};

Kept& kept_for(Kept (&entries)[8], Node key, u32 detail) { return entries[(key ^ detail) % std::size(entries)]; }

bool holds_for(const Kept& k, Node key, u32 detail) {
    return k.key == key && k.detail == detail && k.collections == gc::collection_count();
}

// The copies of source bodies that copied methods share, by source and spec block: objects
// are made from one prototype many at a time, and all of them share one copy of its
// method's body while that body stays as it is, with the parameter cache of that method's
// spec block.
Kept snapshots[8];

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
    Kept& s = kept_for(snapshots, source, spec);
    if (holds_for(s, source, spec) && same_cells(source, s.made)) return s.made;
    if (!flat(body)) return 0;
    const Node copy = copy_with_cache(source, cache);
    s = {source, spec, copy, gc::collection_count()};
    return copy;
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

// The shared contexts made for shared bodies, by body and word count: the copies of one
// method for objects of one word count take the same one.
Kept shared_contexts[8];

// The shared context that a copy of the method `fn` for the object context `obj` may name,
// with `cache` as the parameter cache of the copies sharing its body when the body is made
// here; 0 when the copy may not share its body.
Node shared_context_for(const Cell& fn, Node obj, const Cell& cache) {
    const u32 count = context::word_count(obj);
    if (count > context::max_listed_words ||
        context::word_count(as_function(fn).context) > context::max_listed_words)
        return 0;
    Node body;
    if (is_shared_method(fn)) {
        const Cell marker = shared_marker(fn);
        if (marker.w2 == count) return fn.w1;
        body = marker.w3;
    } else {
        body = snapshot_of(fn, record_cells(fn)[record::body], cache);
        if (!body) return 0;
    }
    Kept& s = kept_for(shared_contexts, body, count);
    if (holds_for(s, body, count)) return s.made;
    const Node ctx = copy_context(fn, record::compact_size);
    // A word bound to the shared context answers the method copied as its owner.
    context::owner_slot(ctx) = is_shared_method(fn) ? context::owner_slot(fn.w1) : fn;
    reinterpret_cast<Cell*>(node::buffer(ctx)->head_ptr())[record_in_context_at + record::body] =
        Cell{header_of(Type::object), ctx, count, body};
    s = {body, count, ctx, gc::collection_count()};
    return ctx;
}

// Notes `unfolded` as what the method `fn`, held by no field of its object, became.
void add_orphan(const Cell& fn, const Cell& unfolded) {
    if (shared_marker(fn).w1 == fn.w1) {
        const Node orphans = memory::alloc_cells(2);
        record_cells(fn)[record::body].w1 = orphans;
    }
    const Cell orphans = block_cell(shared_marker(fn).w1);
    *series_buffer::append_cell(orphans) = fn;
    *series_buffer::append_cell(orphans) = unfolded;
}

}  // namespace

const Cell* resolved(const Cell& fn) {
    const Node obj = fn.w3;
    const Cell* const values = values_of(obj);
    for (u32 i = 0, n = context::word_count(obj); i < n; ++i)
        if (unshared_from(values[i], obj, fn.w1)) return &values[i];
    const Cell& marker = shared_marker(fn);
    if (marker.w1 == fn.w1) return nullptr;
    Buffer* const orphans = node::buffer(marker.w1);
    const Cell* const cells = reinterpret_cast<const Cell*>(orphans->head_ptr());
    for (u32 i = 0, n = orphans->cell_count(); i + 1 < n; i += 2)
        if (same_method(cells[i], fn)) return &cells[i + 1];
    return nullptr;
}

Cell context_owner(Node ctx) {
    const Cell owner = context::owner_slot(ctx);
    if (!owner.is(Type::function) || owner.w1 == ctx) return owner;
    for (auto call = running_calls.rbegin(); call != running_calls.rend(); ++call)
        if (call->shared_ctx == ctx)
            return Cell{(owner.header & ~cellflag::new_line) | flag::shared_method, ctx, owner.w2, call->object};
    return owner;
}

Cell unshared(const Cell& method) {
    if (!is_shared_method(method)) return method;
    const Cell fn = method;
    if (const Cell* r = resolved(fn)) return *r;
    const Node shared_ctx = fn.w1;
    const Node obj = fn.w3;
    // Taken while a call copy of this method runs, the function's body is that copy, so that
    // a change made to it reaches the rest of the run: its context runs on the call's values
    // until the call ends, and the copy's words name it.
    size_t call = running_calls.size();
    while (call > 0 && !(running_calls[call - 1].shared_ctx == shared_ctx && running_calls[call - 1].object == obj &&
                         !running_calls[call - 1].adopted))
        --call;
    const Node ctx = copy_context(fn, 0);
    Cell body;
    if (call > 0) {
        body = block_cell(running_calls[call - 1].body);
        move_words(body, shared_ctx, ctx);
        as_context(context::cell_of(ctx)).values = running_calls[call - 1].values;
        running_calls[call - 1].adopted = ctx;
    } else {
        body = bound_copy_of_shared(fn, ctx);
    }
    const Node rec = memory::alloc_cells(record::size + 1);
    const Cell own{fn.header & ~(flag::shared_method | cellflag::new_line), ctx, fn.w2, rec};
    const Cell cells[record::size + 1] = {body,       spec_cache_cell(fn), unset_cell, unset_cell, unset_cell,
                                          Cell{header_of(Type::object), obj, 0, shared_ctx}};
    Buffer* const record_buffer = node::buffer(rec);
    std::copy(std::begin(cells), std::end(cells), reinterpret_cast<Cell*>(record_buffer->tail_ptr()));
    record_buffer->tail += static_cast<u32>(sizeof(cells));
    context::owner_slot(ctx) = own;
    // The object's fields that hold the method hold the function from now on; a copy of
    // the method held elsewhere finds it there, or among the orphans when no field does.
    bool held = false;
    Cell* const values = values_of(obj);
    for (u32 i = 0, n = context::word_count(obj); i < n; ++i) {
        if (!same_method(values[i], fn)) continue;
        values[i] = Cell{own.header | (values[i].header & cellflag::new_line), own.w1, own.w2, own.w3};
        held = true;
    }
    if (!held) add_orphan(fn, own);
    return own;
}

Cell copy_for_object(const Cell& method, Node obj) {
    const Cell fn = method;
    const bool shared = is_shared_method(fn);
    if (!shared && record_cell(fn, record::body)->is(Type::none)) raise(ErrorId::script_bad_func_def, &fn);
    u32 flags = fn.header & ~(cellflag::type_mask | cellflag::new_line | flag::shared_method);
    if (making_library) flags |= flag::library;
    // Both functions read their arguments by the one spec block: the copy shares the
    // original's parameter cache, or names the original, whose cache its first call builds
    // and takes, rather than building one of its own.
    const Cell cache = record_value(fn, record::spec_cache);
    const Cell cache_cell = cache.is(Type::block) || cache.is(Type::function) ? cache : fn;
    const Cell second = shared ? unset_cell : record_value(fn, record::second);
    if (second.is(Type::unset)) {
        if (const Node ctx = shared_context_for(fn, obj, cache_cell)) {
            const Cell copy{header_of(Type::function) | flags | flag::shared_method, ctx, as_function(fn).spec, obj};
            // Two fields holding one method hold two functions once copied.
            if (!holds(obj, copy)) return copy;
        }
    }
    const Node fn_ctx = copy_context(fn, 0);
    const Cell copy = make_value(spec_of(fn), nullptr, fn_ctx, 0, 0, flags);
    *record_cell(copy, record::second) = second;
    *record_cell(copy, record::spec_cache) = cache_cell;
    Cell body_copy;
    const Cell body = shared ? block_cell(shared_marker(fn).w3) : *record_cell(fn, record::body);
    block::clone(body, true, true, &body_copy);
    // `self` in the body names the object the function now belongs to; the function's own
    // words name its context. The copy made here is the function's body: making the
    // function without one and storing it saves copying it twice.
    context::bind_block(body_copy, obj, true, fn_ctx);
    *record_cell(copy, record::body) = body_copy;
    if (copy.header & flag::library) mark_library_code(body_copy);
    return copy;
}

namespace {

// The copy a call of a method in the shared form ran, kept for the next call of a method
// sharing that body once the call that ran it has returned: nothing else reaches the copy
// then (its body holds no series; an error, which would name the copy as where it
// happened, leaves the copy to that error), so that call takes it back and binds it again
// instead of making garbage of every call's copy. Kept until the next collection, like the
// snapshots.
//
// Binding it again is the same walk as the last one when both objects have one word table
// (objects made from one prototype): each call's words go to the same slots of its own
// object and of the shared context, so the copy keeps where the last walk put them and
// takes the shared body's cells again with those words pointed at the new object.
struct CallCopy {
    static constexpr u32 max_bound = 32;
    Node shared = 0;
    Node copy = 0;
    u32 collections = 0;
    bool busy = false;
    // The method of the last call that took a copy of this body: a call repeating it makes
    // the method a function of its own, whose calls run its body without a copy.
    Node last_context = 0;
    Node last_object = 0;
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

// Binds `kept`'s copy, holding the shared body's cells, for the method `fn`, and notes the
// walk.
void bind_call_copy(CallCopy& kept, const Cell& fn, const Cell& marker) {
    const Node obj = fn.w3;
    const u32 words = marker.w2;
    const Node fn_ctx = fn.w1;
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

Cell call_copy(const Cell& fn, bool& repeated) {
    const Cell marker = shared_marker(fn);
    CallCopy& kept = call_copies[marker.w3 % std::size(call_copies)];
    repeated = kept.shared == marker.w3 && kept.last_context == fn.w1 && kept.last_object == fn.w3;
    if (kept.shared != marker.w3 || kept.collections != gc::collection_count() || kept.busy ||
        !same_length(kept.copy, marker.w3)) {
        const Cell body = bound_copy_of_shared(fn, fn.w1);
        if (!kept.busy) {
            kept = CallCopy{};
            kept.shared = marker.w3;
            kept.copy = as_series(body).node;
            kept.collections = gc::collection_count();
            kept.busy = true;
        }
        if (kept.shared == marker.w3) {
            kept.last_context = fn.w1;
            kept.last_object = fn.w3;
        }
        return body;
    }
    Buffer* const from = node::buffer(marker.w3);
    std::memcpy(node::buffer(kept.copy)->head_ptr(), from->head_ptr(), from->used());
    bind_call_copy(kept, fn, marker);
    kept.busy = true;
    kept.last_context = fn.w1;
    kept.last_object = fn.w3;
    return block_cell(kept.copy);
}

}  // namespace

Cell shared_body_for_call(const Cell& method, bool keep) {
    const Cell fn = method;
    // Room first: once the copy is taken, nothing may fail before the call is listed.
    if (running_calls.size() == running_calls.capacity()) running_calls.reserve(2 * running_calls.size() + 8);
    if (const Cell* r = resolved(fn)) {
        // The function the method became runs its body; bound to a context of its own, the
        // body runs on a copy bound to the shared context, in which the call runs.
        const Cell unfolded = *r;
        Cell body = record_cells(unfolded)[record::body];
        if (unfolded.w1 != fn.w1) {
            Cell copy;
            block::clone(body, true, true, &copy);
            move_words(copy, unfolded.w1, fn.w1);
            body = copy;
        }
        running_calls.push_back({});
        return body;
    }
    bool repeated = false;
    const Cell body = call_copy(fn, repeated);
    running_calls.push_back({fn.w1, fn.w3, as_series(body).node, as_context(context::cell_of(fn.w1)).values, 0});
    if (keep || repeated) {
        try {
            unshared(fn);
        } catch (...) {
            shared_call_done(body, false);
            throw;
        }
    }
    return body;
}

void shared_call_done(const Cell& body, bool returned) {
    const RunningCall call = running_calls.back();
    running_calls.pop_back();
    // A copy its function took as its body is no later call's to take back.
    for (CallCopy& kept : call_copies) {
        if (kept.copy != as_series(body).node || !kept.busy) continue;
        if (returned && !call.adopted) kept.busy = false;
        else kept = CallCopy{};
    }
    // The function the method became runs on values of its own from now on.
    if (call.adopted) as_context(context::cell_of(call.adopted)).values = 0;
}

Cell* record_cell(const Cell& fn, u32 index) {
    if (is_shared_method(fn)) [[unlikely]]
        return record_cell(unshared(fn), index);
    Cell* const cells = record_cells(fn);
    if (index != record::body || !cells[record::body].is(Type::integer)) [[likely]]
        return cells + index;
    hooks::read_pending_body(fn);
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
        if (value->is(Type::block)) memory::expose_code(as_series(*value).node);
    } else if (name == symbol::canonical_id(sym::words)) {
        const Node ctx = as_function(unshared(*value)).context;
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

// The body a function's text shows: a method in the shared form shows the body it shares
// until it is a function of its own, without becoming one.
Cell text_body(const Cell& fn) {
    if (!is_shared_method(fn)) return *record_cell(fn, record::body);
    if (const Cell* r = resolved(fn)) return *record_cell(*r, record::body);
    return block_cell(shared_marker(fn).w3);
}

// What tells functions apart: a function's record; a method in the shared form is the
// function it became, or else its shared context and object.
std::pair<Node, Node> identity(const Cell& fn) {
    if (!is_shared_method(fn)) return {as_function(fn).record, 0};
    if (const Cell* r = resolved(fn)) return {as_function(*r).record, 0};
    return {fn.w1, fn.w3};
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
    const Cell body = text_body(fn);
    if (body.is(Type::block)) return mold_value(body, out, flags, part, limit, indent);
    if (!routine) return append_text(out, " none", limit);
    out.append_char(' ');
    return mold_value(body, out, flags, part, limit - 1, indent);
}

i32 compare(const Cell* value1, const Cell* value2, i32 code) {
    if (value1->type() != value2->type()) return not_comparable;
    if (!compare_code::asks_equality_or_sort(code)) return not_comparable;
    const auto a = identity(*value1);
    const auto b = identity(*value2);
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
