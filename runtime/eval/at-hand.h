// What the evaluator takes at hand: what it decides once and reuses (the memos of
// operators, callees and branching natives), the values it takes at hand (a code cell that
// is its own value, a word's slot holding a plain value), operators computed on the spot,
// statements run without a frame, and a `value op value` held decoded across the passes of
// a loop. Each gives exactly what the general path in interpreter.cpp would give, named
// beside it, or declines and leaves the case to that path: it never raises, runs no code
// and allocates nothing, so nothing can see that the general path did not run. Every memo
// is checked against the value it was made from and the collections counted since, and is
// never used with the caches off (ZEL_NO_CACHE=1). Below the evaluator, which inlines it,
// and above the tracer, whose switches it reads.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <iterator>

#include "runtime/core/cell-views.h"
#include "runtime/core/hot-inline.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/action.h"
#include "runtime/eval/fast-arith.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/position.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/eval/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"

namespace zel::interp {

// Whether the evaluator reuses the decisions it keeps about operators and callees; with
// ZEL_NO_CACHE=1 in the environment it decides afresh at every use, which must give the
// same results, only slower.
inline bool caches_on = true;

// What a run of run_quickly found of the last context it met: the context and where its
// values are. A caller keeps it from one run to the next only while nothing else runs
// between them (nothing then moved or changed), or, when what runs between them leaves the
// stacks as they were, while no buffer moves meanwhile: where the context's values are is
// then all it holds that could change (a function's, which move with its calls, are back
// where they were once the calls return), and each run tests for a trace callback first.
// The next run skips its checks and that context's lookup. Empty (no context) when nothing
// is held.
struct QuickHold {
    Node context = 0;
    Cell* values = nullptr;
    bool direct = false;
};

namespace quick {
struct Inline;
}

// A `value op value` held decoded: a while loop's condition, decoded once for the passes
// whose body the evaluator runs, or the expression of a loop body's last statement
// (HeldStatement); held_value replays it. A value, alone or followed by operators computed
// on the spot, each operand a value that is its own or a word of a context whose values
// are not on the stack. Anything may run between two passes, so a pass takes it only while
// no buffer has moved since it was decoded (the slots it found are where they were; a
// collection compacts, which counts as a move), the cells are those it decoded, each
// operator word holds the operator it decoded and each operand a value the operators take;
// what the words hold is read at every pass. A condition is decoded at the start of a pass,
// where every pass of the same loop starts (the loop takes the stacks back to its mark), so
// the stacks' headroom found then holds at each. The loop's native keeps it between its
// passes; empty (`moves` 0) until decoded.
struct HeldCondition {
    static constexpr u32 max_operators = 2;
    static constexpr u32 max_cells = 2 * max_operators + 1;
    // An operator word's slot, what it held, and how that operator is computed.
    struct Operator {
        const Cell* slot;
        Cell value;
        const quick::Inline* how;
        bool integers;  // whether its right operand may be an integer!
        bool floats;    // or a float!
    };
    u32 moves = 0;
    u32 cells = 0;
    u32 tail = 0;            // the condition block's length as decoded
    bool shapeless = false;  // a condition no HeldCondition holds: not decoded again
    u8 passes = 0;           // passes after the evaluator ran, up to its decoding
    // For the usual shape, one comparison of two operands whose right one may be an
    // integer! (`i < n`): the comparison's answers by ordering (action::ordering_truths);
    // 0 for any other.
    u8 truths = 0;
    Cell code[max_cells];  // the condition's cells as decoded
    // Where each operand is read: its word's slot, or its cell in `code`.
    const Cell* operands[max_operators + 1];
    Operator operators[max_operators];
};
}  // namespace zel::interp

namespace zel::interp::quick {

using frame::bound;
using frame::context_cell;
using frame::direct_slot;
using frame::object_kind_bits;
using frame::slot_of;
using spec_cache::as_info;

inline Buffer* buffer(Node n) { return node::buffer(n); }
inline const Cell* cells(Node n) { return reinterpret_cast<const Cell*>(buffer(n)->head_ptr()); }
inline u32 length(Node n) { return buffer(n)->cell_count(); }
// The limit of the code's indexes as its block (buffer `b`) is now.
inline u32 tail_in(const Buffer* b, const Code& code) {
    const u32 n = b->cell_count();
    return n < code.end ? n : code.end;
}
inline u32 tail_of(const Code& code) { return tail_in(buffer(code.node), code); }
inline const Cell* items_of(Buffer* b) { return reinterpret_cast<const Cell*>(b->head_ptr()); }

using logic::truthy;

// Finds the value slot of a bound word, or null (unbound, or of a function context that is
// not running), through its context each time.
struct LiveSlots {
    [[gnu::always_inline]] Cell* of(const Cell& word) const { return bound(word) ? slot_of(word) : nullptr; }
    [[gnu::always_inline]] Cell* direct(const Cell& word) const { return direct_slot(word); }
};

// The same for a run in which nothing runs, allocates or moves a series: the context last
// met is remembered with where its values are, so that the next word of that context finds
// its slot without going through the context again. It starts from, and hands back, what a
// caller keeps between such runs.
class HeldSlots {
public:
    explicit HeldSlots(const QuickHold& held) : context_(held.context), values_(held.values), direct_(held.direct) {}
    QuickHold held() const { return {context_, values_, direct_}; }
    [[gnu::always_inline]] Cell* of(const Cell& word) {
        const auto w = as_word(word);
        if (w.context != context_) {
            if (!w.context) return nullptr;
            // Where the context's values are, from the address its buffer keeps.
            values_ = frame::slot_in(w.context, 0);
            direct_ = (context_cell(w.context).header & cellflag::context_kind) != object_kind_bits;
            context_ = w.context;
        }
        return w.index != context::no_index && values_ ? values_ + w.index : nullptr;
    }
    // The slot a set-word stores into directly, as direct_slot answers.
    [[gnu::always_inline]] Cell* direct(const Cell& word) {
        Cell* const slot = of(word);
        return slot && direct_ ? slot : nullptr;
    }

private:
    Node context_ = 0;
    Cell* values_ = nullptr;
    bool direct_ = false;
};

// The value an operator word holds, or null: the word must be bound to a context whose
// values exist.
template <class Slots = LiveSlots>
[[gnu::always_inline]] inline const Cell* op_value(const Cell& word, Slots&& slots = Slots{}) {
    if (!word.is(Type::word)) return nullptr;
    const Cell* value = slots.of(word);
    return value && value->is(Type::op) ? value : nullptr;
}

// Whether a code cell is its own value (the evaluator pushes it as it is).
constexpr bool self_evaluating_type(Type t) {
    switch (t) {
    case Type::unset:
    case Type::word:
    case Type::set_word:
    case Type::get_word:
    case Type::lit_word:
    case Type::paren:
    case Type::issue:
    case Type::path:
    case Type::lit_path:
    case Type::set_path:
    case Type::get_path:
    case Type::native:
    case Type::action:
    case Type::function:
    case Type::routine:
    case Type::op: return false;
    default: return true;
    }
}

// Whether a word holding a value of the type evaluates to that value (no call, no error).
constexpr bool plain_value_type(Type t) {
    switch (t) {
    case Type::unset:
    case Type::op:
    case Type::native:
    case Type::action:
    case Type::function:
    case Type::routine: return false;
    default: return true;
    }
}

// Whether a statement whose first cell is of the type may be one that needs no call (a
// set-word, a word, or a value that is its own).
constexpr bool quick_start_type(Type t) {
    return t == Type::set_word || t == Type::word || self_evaluating_type(t);
}

// Whether a value of the type is called by a word that holds it.
constexpr bool callable_type(Type t) {
    return t == Type::native || t == Type::action || t == Type::function || t == Type::routine;
}

// Each answer above as a mask of the type ids it holds for, which the evaluator tests per
// word and per value with one bit test of a constant: a table read would keep its address
// in a register that the hot paths spill and reload. Every type id is below 64, which lets
// the test index the mask without masking the id first.
#define ZEL_TYPE(id, name, text, parent, families) static_assert(id < 64, "a type id is a bit of a 64-bit mask");
#include "runtime/core/types.def"
#undef ZEL_TYPE
template <bool (*fact)(Type)>
constexpr std::uint64_t types_where = [] {
    std::uint64_t mask = 0;
    for (u32 t = 0; t < 64; ++t)
        if (fact(static_cast<Type>(t))) mask |= std::uint64_t{1} << t;
    return mask;
}();
template <bool (*fact)(Type)>
[[gnu::always_inline]] inline bool holds_for(Type t) {
    if (static_cast<u8>(t) >= 64) __builtin_unreachable();
    return types_where<fact> >> static_cast<u8>(t) & 1;
}
inline bool self_evaluating(Type t) { return holds_for<self_evaluating_type>(t); }
inline bool plain_value(Type t) { return holds_for<plain_value_type>(t); }
inline bool quick_start(Type t) { return holds_for<quick_start_type>(t); }
inline bool is_callable(Type t) { return holds_for<callable_type>(t); }

// The value of a code cell when taking it can neither call, allocate nor fail: a cell that
// is its own value, or a bound word of a context whose values exist holding a plain value.
// General case: the evaluator's switch over the cell (expression, interpreter.cpp).
// Null otherwise. Its callers decline while tracing, whose events the evaluation emits.
template <class Slots = LiveSlots>
[[gnu::always_inline]] inline const Cell* quick_value(const Cell& item, Slots&& slots = Slots{}) {
    if (item.is(Type::word)) {
        const Cell* slot = slots.of(item);
        return slot && plain_value(slot->type()) ? slot : nullptr;
    }
    return self_evaluating(item.type()) ? &item : nullptr;
}

// Where the field of an object named by a path of two words (`o/x`) was found last, kept
// by the path's block of elements: for that object's context and that key (read from the
// path every time, so that a path changed in place misses), with the collections counted
// then (a context's node is only reused after one). An object's fields keep their indexes
// while it lives (`extend` adds after them), so the entry holds while all of these do; a
// word rebound to another object misses, and finds the field from the index found last
// (objects made from one prototype have their fields at the same indexes).
struct PathEntry {
    Node elements = 0;
    Node context = 0;
    u32 symbol = 0;
    u32 index = 0;
    u32 collections = 0;
};
constexpr u32 path_entry_count = 64;
inline PathEntry path_entries[path_entry_count];

// The entry's miss: the field found in `ctx` and the entry made again; false, the entry
// left, when the object has no such field.
[[gnu::noinline]] inline bool field_found(PathEntry& entry, Node elements, Node ctx, u32 symbol, u32& index) {
    const i32 found = context::find_field(ctx, symbol, entry.elements == elements ? entry.index : 0);
    if (found < 0) return false;
    index = static_cast<u32>(found);
    entry = {elements, ctx, symbol, index, gc::collection_count()};
    return true;
}

// The field that a path of two words names (`o/x`, the path `path`): its head word bound
// and holding an object!, its key a word that names a field of the object. What
// eval_path_in's object step reads or sets, found without its walk: true with the object's
// context and the field's index; false for any other path, and with the caches off.
[[gnu::always_inline]] inline bool field_named(const Cell& path, Node& ctx, u32& index) {
    const Node elements = as_series(path).node;
    const u32 first = as_series(path).index;
    if (!caches_on || first + 2 != length(elements)) return false;
    const Cell* const items = cells(elements) + first;
    if (!items[0].is(Type::word) || !items[1].is(Type::word)) return false;
    const Cell* const holder = LiveSlots{}.of(items[0]);
    if (!holder || !holder->is(Type::object)) return false;
    ctx = as_object(*holder).context;
    const u32 symbol = as_word(items[1]).symbol;
    PathEntry& entry = path_entries[elements % path_entry_count];
    if (entry.elements == elements && entry.context == ctx && entry.symbol == symbol &&
        entry.collections == gc::collection_count()) [[likely]] {
        index = entry.index;
        return true;
    }
    return field_found(entry, elements, ctx, symbol, index);
}

}  // namespace zel::interp::quick

namespace zel::interp {
// The value of a map read by one key at hand (`m/key`, `m/:k`), into `value`: what the
// one-key step of eval_path_in answers, when taking it can neither call, allocate nor fail.
// False for any other path. (interpreter.cpp)
bool map_read_at_hand(const Cell& path, Cell& value);
}  // namespace zel::interp

namespace zel::interp::quick {

// The value of an object's field read by a path of two words, when the path's read takes
// it as it stands: a plain value (not unset, which the read refuses, nor a function, which
// the path calls). Null for any other.
[[gnu::always_inline]] inline const Cell* field_at_hand(const Cell& path) {
    Node ctx;
    u32 index;
    if (!field_named(path, ctx, index)) return nullptr;
    const Cell* const slot = frame::slot_in(ctx, index);
    return plain_value(slot->type()) ? slot : nullptr;
}

// The value of a path read at hand: an object's field (field_at_hand), or a map's value by
// one key at hand, copied into `scratch`, when plain. Null for any other path, and with the
// caches off.
[[gnu::always_inline]] inline const Cell* path_at_hand(const Cell& path, Cell& scratch) {
    if (const Cell* const field = field_at_hand(path)) return field;
    return caches_on && map_read_at_hand(path, scratch) && plain_value(scratch.type()) ? &scratch : nullptr;
}

// The callable a word cell's slot holds, or null (not a word, unbound, not running, or
// holding anything else).
[[gnu::always_inline]] inline const Cell* called_word(const Cell& item) {
    if (!item.is(Type::word)) return nullptr;
    const Cell* const slot = LiveSlots{}.of(item);
    return slot && is_callable(slot->type()) ? slot : nullptr;
}

// The memos (cached decisions). General case of each: what it keeps read again from the
// callable's record and parameter block cache (spec_cache::of) at every use.
//
// What a memo made for a callable's record holds while the record stays the same: the
// record node with the collections counted when the entry was made. A record node is only
// reused after a collection.
inline std::uint64_t record_key(const Cell& callable) {
    return std::uint64_t{as_callable(callable).record} | std::uint64_t{gc::collection_count()} << 32;
}

// What a call by a word reads of its callable's record and parameter block cache, kept by
// the record, so that the call reaches it from the value it calls in one step instead of
// through the record's buffer and then the cache's: the cache and its info cell, and for a
// function its body and the word context its frame takes (0: the calling word's). A
// cache, once built, never changes, nor does a body once it is a block: an entry holds
// while its key does (or its returning key, returning_key). A function whose body the boot
// image has left pending, and any callable while the caches are off, has its entry made
// aside, where no call finds it. A new runtime starts with none.
struct CallEntry {
    std::uint64_t key = 0;
    Node cache = 0;
    Node owner = 0;
    Cell info{};
    Cell body{};
};
constexpr u32 call_entry_count = 64;
// The mark of a body cell in an entry whose body runs by its plan (plan.h), in its header,
// which no other copy of the cell carries.
constexpr u32 planned_body = 0x80000000;
inline CallEntry call_entries[call_entry_count];

// The key of the entry of a function whose body was `return word`, the word one of its
// parameters, when the entry was made: its calls by a word look at the body again to take
// that argument as the call's value (returned_by_call). It never equals the usual key of a
// callable whose entry is in the same place: that callable's record would be the
// complement of this one's, whose entry is elsewhere.
inline std::uint64_t returning_key(const Cell& callable) { return ~record_key(callable); }

[[gnu::always_inline]] inline CallEntry& call_entry(const Cell& callable) {
    return call_entries[as_callable(callable).record % call_entry_count];
}

// The value of an evaluated argument at `index` that its fetch would push without running
// anything and then accept: a value at hand followed by no operator, of a type the
// parameter's entry takes. Null for any other, which the fetch takes. Not while tracing.
ZEL_HOT_INLINE const Cell* argument_at_hand(const Code& code, const Cell& entry, u32 index) {
    Buffer* const b = buffer(code.node);
    const u32 tail = tail_in(b, code);
    if (index >= tail || spec_cache::kind_of(entry) != spec_cache::kind::evaluated) return nullptr;
    const Cell* const items = items_of(b);
    const Cell* const value = quick_value(items[index]);
    if (!value || !spec_cache::accepts(entry, value->type())) return nullptr;
    return index + 1 < tail && op_value(items[index + 1]) ? nullptr : value;
}

// Operators that integer (and, for arithmetic, float) operands compute on the spot: the
// arithmetic actions by slot and the comparison natives by index, their identities. Their
// positions in `inlines` number them for the operator memo below.
struct Inline {
    bool arithmetic;
    ArithOp op;
    u8 truths;  // a comparison's answers by ordering (ordering_truths)
    u32 slot;   // the action slot of an arithmetic one
};

constexpr u32 arithmetic_inlines = 6;
constexpr Inline inlines[] = {
    {true, ArithOp::add, 0, action::slot_number<&ActionRow::on_add>},
    {true, ArithOp::multiply, 0, action::slot_number<&ActionRow::on_multiply>},
    {true, ArithOp::subtract, 0, action::slot_number<&ActionRow::on_subtract>},
    {true, ArithOp::and_, 0, action::slot_number<&ActionRow::on_and_>},
    {true, ArithOp::or_, 0, action::slot_number<&ActionRow::on_or_>},
    {true, ArithOp::xor_, 0, action::slot_number<&ActionRow::on_xor_>},
    {false, ArithOp::add, action::ordering_truths(compare_code::equal), 0},
    {false, ArithOp::add, action::ordering_truths(compare_code::not_equal), 0},
    {false, ArithOp::add, action::ordering_truths(compare_code::strict_equal), 0},
    {false, ArithOp::add, action::ordering_truths(compare_code::lesser), 0},
    {false, ArithOp::add, action::ordering_truths(compare_code::greater), 0},
    {false, ArithOp::add, action::ordering_truths(compare_code::lesser_or_equal), 0},
    {false, ArithOp::add, action::ordering_truths(compare_code::greater_or_equal), 0},
};
constexpr u32 inline_count = std::size(inlines);
// The comparison natives, in the order of their entries above, from this native index on.
constexpr u32 first_comparison = 25;

// The inline operator of each action slot (its position in `inlines` + 1), 0 for the others.
constexpr std::array<u8, action::slot_count + 1> action_inlines = [] {
    std::array<u8, action::slot_count + 1> by_slot{};
    for (u32 i = 0; i < arithmetic_inlines; ++i) by_slot[inlines[i].slot] = static_cast<u8>(i + 1);
    return by_slot;
}();

// The inline operator an op! computes, read from the callable type it wraps and its
// index; null for any other operator.
inline const Inline* inline_of(const Cell& op) {
    const u32 slot = as_native(op).index + 1;
    switch ((op.header & cellflag::op_wrapped_type) >> 16) {
    case static_cast<u32>(Type::action):
        return slot < action_inlines.size() && action_inlines[slot] ? &inlines[action_inlines[slot] - 1] : nullptr;
    case static_cast<u32>(Type::native): {
        const u32 k = slot - first_comparison;
        return k < inline_count - arithmetic_inlines ? &inlines[arithmetic_inlines + k] : nullptr;
    }
    default: return nullptr;
    }
}

// What computing an operator on the spot needs, decided once per op! value rather than per
// operation: the inline operation it names, whether its spec is two evaluated parameters
// and nothing else, and their typesets. An entry is found by the op!'s record node and
// holds while the op! cell is the same and no collection has run since it was made (a
// record node is only reused after a collection). An entry takes a cache line of its own,
// so that finding one is a shift.
struct alignas(64) OperatorSpec {
    Cell op{};  // the op! cell it was made from
    u32 collections = 0;
    const Inline* how = nullptr;
    bool binary = false;
    // Whether a right operand of the type is taken: each is false unless `binary`.
    bool integers = false;
    bool floats = false;
    Cell right{};  // the right parameter's cache entry
};
constexpr u32 operator_memo_size = 64;
inline OperatorSpec operator_specs[operator_memo_size];

// As one 16-byte comparison, which the compiler keeps inline where a memcmp may become a
// library call.
inline bool same_cell(const Cell& a, const Cell& b) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
}

// Fills the entry of `op` (its slot in the memo) and answers it, or null for any other
// operator and while its spec cache is not built. Allocates nothing.
[[gnu::noinline]] inline const OperatorSpec* fill_operator_spec(OperatorSpec& spec, const Cell& op, u32 collections) {
    const Inline* how = inline_of(op);
    const Node cache = how ? spec_cache::built(op) : 0;
    if (how && !cache) return nullptr;
    // With the caches off the entry keeps a cell no op! equals, so that it never matches.
    spec.op = caches_on ? op : unset_cell;
    spec.collections = collections;
    spec.how = how;
    if (!how) return nullptr;
    const Cell* entries = cells(cache);
    spec.binary = length(cache) == 3 && as_info(entries[0]).mandatory == 2 &&
                  spec_cache::kind_of(entries[2]) == spec_cache::kind::evaluated;
    spec.integers = spec.binary && spec_cache::accepts(entries[2], Type::integer);
    spec.floats = spec.binary && spec_cache::accepts(entries[2], Type::float_);
    if (spec.binary) spec.right = entries[2];
    return &spec;
}

// The entry of an inline operator, or null for any other operator and while its spec cache
// is not built. Allocates nothing. Without `fill`, an entry the memo does not hold is null
// too, and nothing is called.
template <bool fill = true>
[[gnu::always_inline]] inline const OperatorSpec* operator_spec(const Cell& op) {
    OperatorSpec& spec = operator_specs[as_callable(op).record % operator_memo_size];
    const u32 collections = gc::collection_count();
    if (same_cell(spec.op, op) && spec.collections == collections) return spec.how ? &spec : nullptr;
    if constexpr (!fill) return nullptr;
    return fill_operator_spec(spec, op, collections);
}

// `left op right` computed by the inline operator `how` into `left`, for operands its spec
// takes; false, with `left` unchanged, when their types have no fast path (or, without
// `calls`, when computing them needs a call).
template <bool calls = true>
[[gnu::always_inline]] inline bool compute_inline(const Inline& how, const Cell& right, Cell& left) {
    bool truth = false;
    if (how.arithmetic) return action::arith_core<calls>(how.op, left, right, left);
    if (!action::compare_core(how.truths, left, right, truth)) return false;
    logic::set_cell(left, truth);
    return true;
}

// General case: the operator's call (call_operator, or call_value_in on the callable it
// wraps), its right operand fetched and its types checked by its spec.
// `left op right` computed on the spot into `left`, when the operator is inline, its spec
// takes both operands and their types have a fast path. Nothing can observe the call that is
// skipped: taking `right` did nothing, and the computation neither allocates nor fails.
// False, with `left` unchanged, for the call's path. The caller has checked call_room().
// Without `calls`, it calls nothing: an operator the memo does not hold yet, or operands
// that need the integer! core, answer false.
template <bool calls = true>
ZEL_HOT_INLINE bool quick_operator(const Cell& op, const Cell& right, Cell& left) {
    const bool integer = right.is(Type::integer);
    if (!integer && !right.is(Type::float_)) return false;
    const OperatorSpec* spec = operator_spec<calls>(op);
    if (!spec || !(integer ? spec->integers : spec->floats)) return false;
    return compute_inline<calls>(*spec->how, right, left);
}

// quick_operator, and with `counted`, while the profiler counts calls, the operator (named by
// `word`) counted as its call: false, `left` unchanged, when it cannot be, for the call's
// way, which gives the profiler its events.
template <bool counted, bool calls = true>
ZEL_HOT_INLINE bool counted_operator(const Cell& op, const Cell& right, Cell& left, const Cell& word) {
    if constexpr (!counted) {
        return quick_operator<calls>(op, right, left);
    } else {
        Cell result = left;
        if (!quick_operator<calls>(op, right, result) || (trace::active && !trace::handler->count_calls(&word, &word + 1, nullptr)))
            return false;
        left = result;
        return true;
    }
}

using native::unwrapped;

// The entry of an inline operator whose spec is two evaluated parameters, its spec cache
// built first when it is not; null for any other operator. Building the cache may collect,
// which moves buffers: `slot`, read into one before, is then dropped.
[[gnu::always_inline]] inline const OperatorSpec* binary_operator_spec(const Cell& op, const Cell*& slot) {
    const OperatorSpec* spec = operator_spec(op);
    if (!spec && inline_of(op)) [[unlikely]] {
        slot = nullptr;
        spec_cache::of(unwrapped(op));
        spec = operator_spec(op);
    }
    return spec && spec->binary ? spec : nullptr;
}

// Where a run of operators computed on the spot stopped: at `index`, on an operator that
// needs a call (its value in `op`) or on a cell that is no operator (`op` null). A stop on
// an operator whose right operand is a word holding no plain value keeps that word's slot.
struct QuickStop {
    u32 index;
    const Cell* op;
    const Cell* operand = nullptr;
};

// The op! value of the operator word at `index`, or null (also at the code's tail).
[[gnu::always_inline]] inline const Cell* op_at(const Code& code, u32 index) {
    Buffer* const b = buffer(code.node);
    return index < tail_in(b, code) ? op_value(items_of(b)[index]) : nullptr;
}

// Operators computed on the spot, over the value `left`, from the operator word at `index`
// whose value is `op`; `items` and `tail` are the code's cells and limit, read since the
// last evaluation. The caller has checked call_room().
// With `keep_operand`, a stop keeps the slot of its operator's right operand word. With
// `counted` (the evaluator's checked form), each operator computed is counted as its call
// while the profiler counts calls, and stops there when it cannot be.
template <bool keep_operand = false, bool counted = false, class Slots = LiveSlots>
ZEL_HOT_INLINE QuickStop quick_operators(const Cell* items, u32 tail, u32 index, const Cell* op, Cell& left,
                                         Slots&& slots = Slots{}) {
    for (;;) {
        const Cell* right = nullptr;
        [[maybe_unused]] Cell read;
        if constexpr (keep_operand) {
            if (index + 1 < tail) {
                const Cell& item = items[index + 1];
                if (item.is(Type::word)) {
                    const Cell* const slot = slots.of(item);
                    if (!slot || !plain_value(slot->type())) return {index, op, slot};
                    right = slot;
                } else if (self_evaluating(item.type())) {
                    right = &item;
                } else if (!counted && item.is(Type::path)) {
                    right = path_at_hand(item, read);
                }
            }
        } else {
            right = index + 1 < tail ? quick_value(items[index + 1], slots) : nullptr;
        }
        if (!right || !counted_operator<counted>(*op, *right, left, items[index])) return {index, op};
        index += 2;
        if (index >= tail || !(op = op_value(items[index], slots))) return {index, nullptr};
    }
}

// The value of the expression at `index` when taking it runs nothing: a value at hand
// followed only by operators computed on the spot; answers the index after it, or 0 when it
// needs the evaluator. `value` points at the value: the cell at hand itself (a code cell or
// a word's slot) when no operator follows, `computed` otherwise, which the operators
// computed into (left to the caller to drop when they stopped). The caller has checked
// call_room().
template <class Slots = LiveSlots>
ZEL_HOT_INLINE u32 value_at_hand(const Cell* items, u32 tail, u32 index, Cell& computed, const Cell*& value,
                                 Slots&& slots = Slots{}) {
    value = index < tail ? quick_value(items[index], slots) : nullptr;
    if (!value) return 0;
    const Cell* const op = index + 1 < tail ? op_value(items[index + 1], slots) : nullptr;
    if (!op) return index + 1;
    computed = *value;
    value = &computed;
    const QuickStop stop = quick_operators(items, tail, index + 1, op, computed, slots);
    return stop.op ? 0 : stop.index;
}

// The same with the value copied into `value`.
template <class Slots = LiveSlots>
ZEL_HOT_INLINE u32 expression_at_hand(const Cell* items, u32 tail, u32 index, Cell& value, Slots&& slots = Slots{}) {
    const Cell* at = nullptr;
    const u32 after = value_at_hand(items, tail, index, value, at, slots);
    if (after && at != &value) value = *at;
    return after;
}

// A bound word's slot found without a call, through its context's saved values address;
// false when that address is not current (a move since, or a function context not
// running), for the caller's longer way. An unbound word has no slot: true, `slot` null.
ZEL_HOT_INLINE bool slot_at_hand(const Cell& word, const Cell*& slot) {
    slot = nullptr;
    if (!bound(word)) return true;
    const Buffer* const b = buffer(as_word(word).context);
    if (b->hint_moves != memory::moves) return false;
    if (!b->hint) __builtin_unreachable();  // as frame::slot_in knows
    slot = static_cast<const Cell*>(b->hint) + as_word(word).index;
    return true;
}

// A function's body of one cell (at `index` of node `n`) that is a value at hand (`[n]`,
// `[0]`), taken as the body's run would leave it, at the stack's base: true when it was.
// Taking it can neither call, allocate nor fail, so the block's frame and position, which
// only an error, a call or the tracer would see, are not made; the stacks must have the
// room the block's run would take, so that a call overflows where it did.
ZEL_HOT_INLINE bool took_body_at_hand(Node n, u32 index) {
    if (!caches_on || stack::top == stack::end || frame::top_ == frame::limit_) return false;
    const Cell* const value = quick_value(cells(n)[index]);
    if (!value) return false;
    Cell* const at = stack::top;
    *at = *value;
    stack::base = at;
    stack::top = at + 1;
    return true;
}

// What a call by a word of if, unless, either or return takes from its callee's parameter
// block, decided once per native value: the count of its arguments when they are the
// condition and blocks (return: its value), all evaluated (0 when they are not, and while
// the caches are off, so that one test sends every other call to the generic way), and the
// first one's typeset. An entry is found by the native's table index and
// holds while the value has the same record and no collection has run since it was made
// (a record node is only reused after a collection; a parameter block's cache, once built,
// never changes).
struct Branching {
    std::uint64_t key = 0;  // the record, and the collections counted when it was made
    u32 count = 0;
    alignas(16) Cell condition{};
};
inline Branching branchings[native::choosing::all + 1];

// Fills `entry` for the native `callable`, which takes the call of call_branching or
// call_return when it has a count: its parameters `count` evaluated ones, those after the
// first taking blocks. One whose cache is not built yet is left to the generic call, which
// builds it.
[[gnu::noinline]] inline const Branching& fill_entry(Branching& entry, const Cell& callable, u32 count) {
    const Node cache = spec_cache::built(callable);
    entry = {};
    if (!cache) return entry;
    const Cell* const entries = cells(cache);
    bool fits = caches_on && spec_cache::all_evaluated(entries[0]) && as_info(entries[0]).mandatory == count;
    for (u32 k = 2; fits && k <= count; ++k) fits = spec_cache::accepts(entries[k], Type::block);
    entry = {record_key(callable), fits ? count : 0, fits ? entries[1] : Cell{}};
    return entry;
}

// The entry of a native of index at most native::choosing::all (any and all, of one
// parameter, never fit).
[[gnu::always_inline]] inline const Branching& branching_of(const Cell& callable) {
    Branching& entry = branchings[callable.w1];
    if (entry.key == record_key(callable)) return entry;
    return fill_entry(entry, callable, callable.w1 == native::branching::either ? 3 : 2);
}

// The entry of a native of return's index: one evaluated parameter, its typeset `condition`.
inline Branching returning;

[[gnu::always_inline]] inline const Branching& returning_of(const Cell& callable) {
    if (returning.key == record_key(callable)) return returning;
    return fill_entry(returning, callable, 1);
}

// With `counted`, while the profiler counts calls, the operators of a statement computed on
// the spot (the cells between `first`, its value, and `after`) counted as their calls:
// false, nothing counted, when they cannot be, for the evaluator's run of the statement.
template <bool counted>
[[gnu::always_inline]] inline bool counted_statement(const Cell* items, u32 first, u32 after) {
    if constexpr (counted) {
        return first + 1 >= after || !trace::active || trace::handler->count_calls(items + first + 1, items + after, nullptr);
    } else {
        return true;
    }
}

// Runs the statements from `index` that need no call, no allocation and cannot fail, up to
// the first that does or the tail; `index` is left where it stopped, and `value` receives
// the value of the block's last statement when it reached the tail. General case: the
// statement loop of block_run (interpreter.cpp), in the block's frame. With `counted`, the
// operators each computes are counted as their calls.
template <bool counted = false, class Slots>
ZEL_HOT_INLINE void quick_statements(const Cell* items, u32 tail, u32& index, Cell& value, Slots& slots) {
    while (index < tail) {
        const Cell& item = items[index];
        const bool setting = item.is(Type::set_word);
        const u32 first = setting ? index + 1 : index;
        Cell result;
        const u32 after = expression_at_hand(items, tail, first, result, slots);
        if (!after) break;
        if (setting) {
            // A value at hand is never unset, which a set-word refuses.
            Cell* const slot = slots.direct(item);
            if (!slot || !counted_statement<counted>(items, first, after)) break;
            *slot = result;
        } else if (!counted_statement<counted>(items, first, after)) {
            break;
        }
        index = after;
        if (index >= tail) value = result;  // only the last statement's value is answered
    }
}

// Decodes into `held` the `count` cells at `items`, an expression that has just run quickly:
// false, `held` left empty, when it is more than a HeldCondition holds.
bool decode_expression(HeldCondition& held, const Cell* items, u32 count);

// Whether the three cells from `a` are those from `b`, tested together.
ZEL_HOT_INLINE bool same_three_cells(const Cell* a, const Cell* b) {
    const auto at = [](const Cell* c, int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k)); };
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(a, 0), at(b, 0)), _mm_cmpeq_epi8(at(a, 1), at(b, 1))),
                                       _mm_cmpeq_epi8(at(a, 2), at(b, 2)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// One operator of a held condition applied to `result`, its left operand: false, nothing
// done, when its word holds another value now or the right operand has no fast path.
ZEL_HOT_INLINE bool held_step(const HeldCondition::Operator& op, const Cell& right, Cell& result) {
    if (!same_cell(*op.slot, op.value)) return false;
    const bool integer = right.is(Type::integer);
    return (integer ? op.integers : op.floats && right.is(Type::float_)) && compute_inline(*op.how, right, result);
}

// held_value's steps for its usual shape, one operator (`i < n`), once its cells are found
// to be those decoded: its value into `result`; false when it cannot be computed so (with
// `result` then a scratch cell).
ZEL_HOT_INLINE bool held_result(const HeldCondition& held, Cell& result) {
    result = *held.operands[0];
    return plain_value(result.type()) && held_step(held.operators[0], *held.operands[1], result);
}

// held_value for its usual shape, with its loops unrolled: the same tests, each failing one
// answering false with nothing done.
ZEL_HOT_INLINE bool held_operation(const Cell* items, const HeldCondition& held, Cell& value) {
    Cell result;
    if (!same_three_cells(items, held.code) || !held_result(held, result)) return false;
    value = result;
    return true;
}

// The value of the expression from `held`, its cells `items` (as decoded, checked again
// here), as its whole quick run gives it (general case: quick_statements, then the
// evaluator's run of it); false, with nothing done, when `held` does not hold now (see
// HeldCondition).
ZEL_HOT_INLINE bool held_value(const Cell* items, const HeldCondition& held, Cell& value) {
    const u32 cells = held.cells;
    if (cells == 3) return held_operation(items, held, value);
    for (u32 k = 0; k < cells; ++k)
        if (!same_cell(items[k], held.code[k])) return false;
    Cell result = *held.operands[0];
    if (!plain_value(result.type())) return false;
    for (u32 j = 0; j < cells / 2; ++j)
        if (!held_step(held.operators[j], *held.operands[j + 1], result)) return false;
    value = result;
    return true;
}

// A loop body's last statement `word: value op value` after one the evaluator runs
// (block_run's mixed form, its general case quick_statements), decoded once it has run
// quickly, for the passes that follow: the set-word's slot, and its expression held as a
// while loop's condition is (HeldCondition), which is read at every pass. The statement is
// found by its block and position, so a pass also takes it only while no collection has
// run since (no node was reused); the set-word must be the one decoded, a word of a
// context whose values are not on the stack, which it stores into directly. An entry takes
// whole cache lines, a power of two of them, so that finding one is a shift.
struct alignas(64) HeldStatement {
    static constexpr u32 cells = 4;
    Node node = 0;
    u32 start = 0;
    u32 collections = 0;
    Cell* target = nullptr;  // the set-word's slot
    Cell set_word{};         // the statement's first cell as decoded
    HeldCondition value;     // the expression after it; empty (`moves` 0) while not decoded
};
static_assert((sizeof(HeldStatement) & (sizeof(HeldStatement) - 1)) == 0);
constexpr u32 held_statement_count = 8;
inline HeldStatement held_statements[held_statement_count];

// Decodes into `held` the statement of block `n` at `start`, the last, which has just run
// quickly; marks it shapeless when it is no HeldStatement.
void decode_statement(HeldStatement& held, Node n, u32 start);

// The block's last statement, at `index` of block `n` (whose cells are `cells`, the
// statement's the last HeldStatement::cells), run from its decoding as quick_statements runs
// it: true when it ran, its value in `value`; false, nothing done, when no decoding holds for
// it now.
ZEL_HOT_INLINE bool held_statement_ran(Node n, u32 index, const Cell* cells, Cell& value) {
    const HeldStatement& held = held_statements[n % held_statement_count];
    if (held.value.moves != memory::moves || held.node != n || held.start != index ||
        held.collections != gc::collection_count())
        return false;
    // The set-word and its expression's cells, tested together.
    const Cell* const items = cells + index;
    const auto at = [](const Cell* c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)); };
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(at(items), at(&held.set_word)), _mm_cmpeq_epi8(at(items + 1), at(held.value.code))),
        _mm_and_si128(_mm_cmpeq_epi8(at(items + 2), at(held.value.code + 1)),
                      _mm_cmpeq_epi8(at(items + 3), at(held.value.code + 2))));
    Cell result;
    if (_mm_movemask_epi8(same) != 0xFFFF || !held_result(held.value, result)) return false;
    *held.target = result;
    value = result;
    return true;
}

// After the last statement of block `n`, at `start`, ran quickly: decodes it, unless it was
// found not to decode since the last collection.
ZEL_HOT_INLINE void hold_statement(Node n, u32 start) {
    HeldStatement& held = held_statements[n % held_statement_count];
    if (held.value.shapeless && held.node == n && held.start == start && held.collections == gc::collection_count())
        return;
    decode_statement(held, n, start);
}

// The stacks' headroom a quick run asks for: that of the block's frame and one operator call,
// so that a run taken without them could not have overflowed in the evaluator either.
inline bool quick_headroom() { return stack::end - stack::top >= 3 && frame::limit_ - frame::top_ >= 2; }

// Runs the leading statements from `index` that run_quickly would run, without a frame,
// `items` and `tail` the block's cells and length: true when they were the whole block, its
// last value then in `result`, the stack's last cell; false otherwise, `index` at the first
// left. The headroom is tested unless the caller knows it (`room_known`).
template <bool room_known = false>
ZEL_HOT_INLINE bool quick_branch(const Cell* items, u32 tail, u32& index, Cell* result) {
    if (!room_known && !quick_headroom()) return false;
    // A branch of one cell (`[n]`) is a value at hand or needs the evaluator.
    if (index + 1 == tail) {
        const Cell* const value = quick_value(items[index]);
        if (!value) return false;
        *result = *value;
        stack::top = result + 1;
        return true;
    }
    // A branch is short and its words mostly belong to two contexts, a function's and the
    // operators', between which held slots would switch back and forth: each word is found
    // through its context. The run writes the value only at the tail, which answers true:
    // a run that stops earlier leaves `result` as it was, and `index` before the tail.
    LiveSlots slots;
    quick_statements(items, tail, index, *result, slots);
    if (index < tail) return false;
    stack::top = result + 1;
    return true;
}

}  // namespace zel::interp::quick
