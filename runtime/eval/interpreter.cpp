#include "runtime/eval/interpreter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/posix/stack.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/hot-inline.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/action.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/fast-arith.h"
#include "runtime/eval/routine-code.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/eval/trace.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/node.h"
#include "runtime/memory/resource.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::interp {

Cell position_cell;
bool caches_on = true;

namespace {

// The native stack kept free below the deepest call, for the error machinery.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t native_reserve = 2u << 20;
#else
constexpr std::uintptr_t native_reserve = 512u << 10;
#endif
std::uintptr_t native_limit = 0;

// Refinement tables up to this size live in the call's own frame.
constexpr u32 small_refinements = 16;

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
using frame::context_cell;
using spec_cache::as_info;
using spec_cache::as_refinement;

inline bool truthy(const Cell& c) { return !c.is(Type::none) && !(c.is(Type::logic) && as_logic(c).value == 0); }

using frame::binding;
using frame::bound;
using frame::direct_slot;
using frame::object_kind_bits;
using frame::slot_of;
using frame::stores_directly;
using frame::word_slot;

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

// Sets a word as a set-word does; object fields go through their change hooks.
ZEL_HOT_INLINE void set_word(Cell word, const Cell& value) {
    if (stores_directly(word)) *word_slot(word) = value;
    else context::set_word(word, value);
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
// Null otherwise. Its callers decline while tracing, whose events the evaluation emits.
template <class Slots = LiveSlots>
[[gnu::always_inline]] inline const Cell* quick_value(const Cell& item, Slots&& slots = Slots{}) {
    if (item.is(Type::word)) {
        const Cell* slot = slots.of(item);
        return slot && plain_value(slot->type()) ? slot : nullptr;
    }
    return self_evaluating(item.type()) ? &item : nullptr;
}

// The callable a word cell's slot holds, or null (not a word, unbound, not running, or
// holding anything else).
[[gnu::always_inline]] inline const Cell* called_word(const Cell& item) {
    if (!item.is(Type::word)) return nullptr;
    const Cell* const slot = LiveSlots{}.of(item);
    return slot && is_callable(slot->type()) ? slot : nullptr;
}

void check_native_stack() {
    int here;
    if (reinterpret_cast<std::uintptr_t>(&here) < native_limit) stack::overflow();
}

Cell word_named(const Cell& name) { return name.is(Type::word) ? name : *words::tag_anon; }

using frame::parameter_word;

// The calling path comes in two forms of one source, chosen when a block's evaluation
// starts: the `checked` form, taken while a trace callback is installed, tests at each
// emission point whether events are passed on; the plain form, taken otherwise, has no such
// test at all. Nothing switches tracing on while plain code runs: a callback is installed
// only by `do/trace`, which evaluates its code from a fresh start (and removes it before
// returning), so every block entered while it is installed takes the checked form.
template <bool checked>
[[gnu::always_inline]] inline bool tracing() {
    return checked && trace::active;
}
template <bool checked>
[[gnu::always_inline]] inline void emit(u32 flag, Node code, u32 index, const Cell* value = nullptr,
                                        const Cell* ref = nullptr) {
    if constexpr (checked) trace::emit(flag, code, index, value, ref);
}

template <bool checked>
u32 eval_expr(const Code& code, u32 index, bool infix = false);
template <bool checked>
void run_block(const Cell& block, bool to_result);
template <bool checked, bool parens_here = false>
void run_block_here(const Cell& block, bool to_result, bool in_place = false);
template <bool checked>
u32 call_value_in(const Cell& callable, const Code& code, u32 index, const Cell& name, const PathCall* path = nullptr,
                  u32 modes = 0, bool infix = false);
template <bool checked, bool in_place = false>
void call_function_in(const Cell& function, const frame::Record* record, const Cell* known_body = nullptr);
template <bool checked>
ZEL_HOT_INLINE u32 call_by_word(const Cell& callable, const Code& code, u32 index, const Cell& word);
template <bool checked>
u32 eval_path_in(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value = nullptr);
template <bool checked>
u32 path_statement(const Code& code, u32 index);
template <bool checked>
inline u32 infix_lookahead(const Code& code, u32 index, Cell* left);
template <bool checked>
inline u32 lookahead_in(const Code& code, const Cell* items, u32 tail, u32 index, Cell* left);
template <bool checked>
u32 operators_after(const Code& code, const Cell* items, u32 tail, u32 index, const Cell* op, Cell* left);
template <bool room_known = false>
bool quick_branch(const Cell* items, u32 tail, u32& index, Cell* result);

// A return or exit that reached the function of frame `frame_index`, whose arguments start
// at `base`: its value is the call's.
void returned(u32 frame_index, Cell* base, const Cell& value) {
    const Cell result = value;
    frame::unwind_to(frame_index + 1);
    stack::base = base;
    stack::set_only_result(result);
}

// A function's locals on entry, `count` cells: the /local slot false, each local none!.
void push_locals(u32 count) {
    if (!count) return;
    stack::push(false_cell);
    for (u32 l = 1; l < count; ++l) stack::push(none_cell);
}

// What a memo made for a callable's record holds while the record stays the same: the
// record node with the collections counted when the entry was made. A record node is only
// reused after a collection.
inline std::uint64_t record_key(const Cell& callable) {
    return std::uint64_t{as_callable(callable).record} | std::uint64_t{gc::collection_count()} << 32;
}

// The word context a function's frame takes from its record's cells, or 0 when the record
// holds none (the frame keeps the calling word's).
[[gnu::always_inline]] inline Node owner_context(const Cell* record) {
    const Cell& owner = record[function::record::second];
    return owner.is(Type::integer) ? static_cast<Node>(as_integer(owner).value) : 0;
}

// Opens the frame of an interpreted call of the function `callable` named by `named`, with
// the word context `owner` (0: the word's).
[[gnu::always_inline]] inline void open_function_frame(const Cell& callable, const Cell& named, Node owner) {
    frame::open_interp_function(named, as_function(callable).context);
    if (owner) frame::top()->word_context = owner;
}

// Opens the frame of an interpreted call named by `named`; a function's (`function`) frame
// takes its word context from the function's record when the record holds one.
[[gnu::always_inline]] inline void open_call_frame(const Cell& callable, const Cell& named, bool function) {
    if (function) {
        // Read before the frame is written, which the compiler cannot tell from the record.
        const Node owner = owner_context(cells(as_function(callable).record));
        open_function_frame(callable, named, owner);
    } else {
        frame::open_interp_native(named);
    }
}

// What a call by a word reads of its callable's record and parameter block cache, kept by
// the record, so that the call reaches it from the value it calls in one step instead of
// through the record's buffer and then the cache's: the cache and its info cell, and for a
// function its body and the word context its frame takes (0: the calling word's). A
// cache, once built, never changes, nor does a body once it is a block: an entry holds
// while its key does. A function whose body the boot image has left pending, and any
// callable while the caches are off, has its entry made aside, where no call finds it. A
// new runtime starts with none.
struct CallEntry {
    std::uint64_t key = 0;
    Node cache = 0;
    Node owner = 0;
    Cell info{};
    Cell body{};
};
constexpr u32 call_entry_count = 64;
CallEntry call_entries[call_entry_count];

[[gnu::always_inline]] inline CallEntry& call_entry(const Cell& callable) {
    return call_entries[as_callable(callable).record % call_entry_count];
}

// Opens the frame of a call whose callable has no entry, as open_call_frame does, and
// makes the entry; its cache is built, when missing, inside the frame.
[[gnu::noinline]] const CallEntry& open_unknown_call(const Cell& callable, const Cell& named, bool function) {
    static CallEntry aside;
    open_call_frame(callable, named, function);
    const Node cache = spec_cache::of(callable);
    const Cell* const record = cells(as_callable(callable).record);
    const Cell& body = record[function::record::body];
    const bool kept = caches_on && (!function || body.is(Type::block));
    CallEntry& entry = kept ? call_entry(callable) : aside;
    entry = {record_key(callable), cache, function ? owner_context(record) : 0, cells(cache)[0],
             function ? body : Cell{}};
    return entry;
}

// The running call: what argument fetching needs to fetch, check and report.
struct Call {
    const Cell& callable;
    const Cell& name;
    const Code& code;
    u32 modes;
    bool infix;
    u32 parameter = 0;  // position in its spec block of the parameter being fetched
    u32 start = 0;      // the position of the callable's cell, for the tracer
    // An infix call's right operand that is a word: its slot, read when nothing has run
    // since (null when not read).
    const Cell* operand = nullptr;
};

[[noreturn]] void expect_arg(const Call& call, const Cell& value) {
    const Cell type = datatype::of(value.type());
    const Cell parameter = parameter_word(call.callable, call.parameter);
    raise(ErrorId::script_expect_arg, &call.name, &type, &parameter);
}

// The paren at `index`, run as the evaluator's switch runs it, without the switch; then,
// unless `infix`, the operators after it. Returns the index after what it took.
template <bool checked>
ZEL_HOT_INLINE u32 eval_paren(const Code& code, u32 index, bool infix) {
    Cell* const start = stack::top;
    run_block<checked>(Cell{cells(code.node)[index]}, false);
    if (exits::exiting || infix) return index + 1;
    return infix_lookahead<checked>(code, index + 1, start);
}

// Fetches an evaluated argument at `index`, inside the code's limit (`b` the code's
// buffer): pushes it and returns the position after it. Its type is the caller's to test.
template <bool checked>
ZEL_HOT_INLINE u32 fetch_evaluated_argument(const Call& call, Buffer* b, u32 index) {
    // A single argument is cut to its one cell.
    const Code single{call.code.node, index + 1};
    const Code& code = call.modes & mode::single ? single : call.code;
    // An operator's right operand that is a call by a word (`+ f x`) is that call,
    // made without the evaluator's switch around it. An argument whose value is at
    // hand is pushed as evaluating it would, and goes on with the operators after it.
    const Cell* callee = nullptr;
    if (call.infix && !tracing<checked>())
        callee = call.operand ? (is_callable(call.operand->type()) ? call.operand : nullptr)
                              : called_word(items_of(b)[index]);
    if (callee) {
        const Cell word = items_of(b)[index];
        index = call_by_word<checked>(*callee, code, index + 1, word);
    } else if (const Cell* value = tracing<checked>() ? nullptr : quick_value(items_of(b)[index])) {
        Cell* const left = stack::push(*value);
        ++index;
        if (!call.infix) index = infix_lookahead<checked>(code, index, left);
    } else if (!tracing<checked>() && items_of(b)[index].is(Type::paren)) {
        index = eval_paren<checked>(code, index, call.infix);
    } else {
        index = eval_expr<checked>(code, index, call.infix);
    }
    return index;
}

// Fetches one argument by its cache entry: pushes it and returns the position after it.
template <bool checked>
u32 fetch_one(const Call& call, const Cell& entry, u32 index) {
    const u32 kind = spec_cache::kind_of(entry);
    Buffer* const b = buffer(call.code.node);
    if (index >= tail_in(b, call.code)) {
        if (call.modes & mode::apply) stack::push(none_cell);
        else if (kind == spec_cache::kind::literal && spec_cache::accepts(entry, Type::unset)) stack::push(unset_cell);
        else {
            const Cell parameter = parameter_word(call.callable, call.parameter);
            raise(ErrorId::script_no_arg, &call.name, &parameter);
        }
    } else if (kind == spec_cache::kind::evaluated) {
        index = fetch_evaluated_argument<checked>(call, b, index);
    } else {
        const Cell item = items_of(b)[index++];
        emit<checked>(trace::event::fetch, call.code.node, index - 1, &item);
        if (kind == spec_cache::kind::literal && item.is(Type::paren)) {
            run_block<checked>(item, false);
        } else if (kind == spec_cache::kind::literal && item.is(Type::get_word)) {
            stack::push(*word_slot(item));
        } else if (kind == spec_cache::kind::literal && item.is(Type::get_path)) {
            eval_path_in<checked>(item, call.code, index, PathMode::get);
        } else {
            stack::push(item);
        }
    }
    if (exits::exiting) return index;
    if (!spec_cache::accepts(entry, stack::top_cell()->type())) expect_arg(call, *stack::top_cell());
    return index;
}

// The cache index of the refinement whose canonical symbol is `wanted`, or 0; the search
// starts at entry `from` (refinements follow the mandatory parameters).
ZEL_HOT_INLINE u32 find_refinement_symbol(Node cache, u32 wanted, u32 from) {
    const u32 n = length(cache);
    for (u32 k = from; k < n; ++k) {
        const Cell& entry = cells(cache)[k];
        if (entry.is(Type::refinement) && as_refinement(entry).symbol == wanted) return k;
    }
    return 0;
}

// The cache index of the refinement named like `name`, or 0. A name spelt as the symbol
// the cache keeps is found without asking the symbol table for its canonical form.
ZEL_HOT_INLINE u32 find_refinement(Node cache, const Cell& name, u32 from = 1) {
    const u32 symbol = as_word(name).symbol;
    if (const u32 at = find_refinement_symbol(cache, symbol, from)) return at;
    const u32 wanted = symbol::canonical_id(symbol);
    return wanted == symbol ? 0 : find_refinement_symbol(cache, wanted, from);
}

// Whether a path's element after the callable's names a refinement: a word, used, or a
// get-word, used by the truth of its word's value (in `used`). Any other element ends the
// refinements when it is the `first`, and is script/bad-refine after one.
ZEL_HOT_INLINE bool path_refinement(const Cell& element, bool first, bool& used) {
    if (element.is(Type::word)) {
        used = true;
    } else if (element.is(Type::get_word)) {
        used = truthy(*word_slot(element));
    } else if (first) {
        return false;
    } else {
        raise(ErrorId::script_bad_refine, &element);
    }
    return true;
}

// The refinements a call names: the elements of its path after the callable's; in
// refinements mode the refinement! cells of the apply block, each followed by an
// expression deciding whether it is used; in apply mode alone every refinement of the
// spec in order, each used by the truth of the block's next value (unused past its end).
template <bool checked>
class RefinementSource {
public:
    RefinementSource(const PathCall* path, Call& call, u32& index, Node cache, u32 first)
        : path_(path), call_(call), index_(index), cache_(cache), next_(first) {
        if (path) next_ = path->index + 1;
    }

    // The next refinement's name and whether it is used; false at the end of the list.
    bool next(Cell& name, bool& used) {
        if (path_) {
            const Node elements = as_series(path_->path).node;
            if (next_ >= length(elements)) return false;
            name = cells(elements)[next_];
            if (!path_refinement(name, !processed_, used)) return false;
            ++next_;
            processed_ = true;
            return true;
        }
        if ((call_.modes & mode::apply) && !(call_.modes & mode::refinements)) return next_in_spec(name, used);
        if (!(call_.modes & mode::refinements) || index_ >= tail_of(call_.code)) return false;
        const Cell element = cells(call_.code.node)[index_];
        if (!element.is(Type::refinement)) raise(ErrorId::script_bad_refine, &element);
        name = element;
        // A refinement last in the block has no truth value: what lies past the tail is
        // no part of the block, so it is missing, as a missing argument is.
        if (index_ + 1 >= tail_of(call_.code)) raise(ErrorId::script_no_arg, &call_.name, &element);
        index_ = eval_expr<checked>(call_.code, index_ + 1, false);
        if (exits::exiting) return false;
        used = truthy(*stack::top_cell());
        stack::drop(1);
        return true;
    }

private:
    bool next_in_spec(Cell& name, bool& used) {
        const u32 n = length(cache_);
        while (next_ < n && !cells(cache_)[next_].is(Type::refinement)) ++next_;
        if (next_ >= n) return false;
        name = cells(cache_)[next_++];
        used = false;
        if (index_ >= tail_of(call_.code)) return true;
        Code code = call_.code;
        if (call_.modes & mode::single) code.end = index_ + 1;
        index_ = eval_expr<checked>(code, index_, false);
        if (exits::exiting) return false;
        used = truthy(*stack::top_cell());
        stack::drop(1);
        return true;
    }

    const PathCall* path_;
    Call& call_;
    u32& index_;
    Node cache_;
    u32 next_;
    bool processed_ = false;
};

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

// Fetches the arguments of a refinement's `count` parameters (cache entries after `k`) onto
// the top of the stack; or, given the refinement's frame slot (`slot`, its parameters' slots
// after it), each into its slot as soon as it is taken, when the refinement is used. The
// slots lie below the stack's top, where nothing an argument's evaluation runs writes, and a
// function's context sees them only once its body runs. In apply mode an unused
// refinement's arguments are skipped. A call known to have no apply modes (`moded` false)
// skips the test.
template <bool checked, bool moded = true>
ZEL_HOT_INLINE u32 fetch_refinement_args(Call& call, Node cache, u32 k, u32 count, bool used, u32 index,
                                         Cell* slot = nullptr) {
    for (u32 a = 1; a <= count; ++a) {
        // An unused refinement's argument in apply mode is none: with `single` its cell
        // is skipped unevaluated, else its expression is evaluated and dropped.
        if (moded && !used && (call.modes & (mode::apply | mode::single))) {
            if (call.modes & mode::single) {
                ++index;
            } else if (index < tail_of(call.code)) {
                index = eval_expr<checked>(call.code, index, false);
                if (exits::exiting) return index;
                stack::drop(1);
            }
            if (!slot) stack::push(none_cell);
            continue;
        }
        const Cell entry = cells(cache)[k + a];
        if constexpr (!moded) {
            if (const Cell* value = argument_at_hand(call.code, entry, index)) {
                if (!slot) stack::push(*value);
                else if (used) slot[a] = *value;
                ++index;
                continue;
            }
        }
        call.parameter = k + a - 1;
        index = fetch_one<checked>(call, entry, index);
        if (exits::exiting) return index;
        if (slot) {
            const Cell* const taken = --stack::top;
            if (used) slot[a] = *taken;
        }
    }
    return index;
}

// Calls a native or action whose arguments are in place, with its refinement table.
[[gnu::always_inline]] inline void call_numbered(const Cell& callable, const i32* refs) {
    // Native resources it makes are kept until it returns, stored or not.
    const resource::NativeCall running;
    if (callable.is(Type::native)) {
        const native::Entry entry = native::table[callable.w1];
        if (!entry) raise(ErrorId::internal_not_done);
        if (native::passes_exits[callable.w1]) {
            entry(refs);
        } else {
            const exits::Opaque opaque;
            entry(refs);
        }
    } else {
        action::call(callable.w1 + 1, refs);
    }
}

// The refinement table of a native or action call that uses none of its refinements (a
// callable without any reads no entry; one with up to small_refinements reads theirs).
constexpr i32 unused_refinements[small_refinements] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                        -1, -1, -1, -1, -1, -1, -1, -1};

// The arguments of a call by a word (no apply modes, not infix) whose parameters are all
// evaluated: each is one expression where it stands, then a type test, which for
// parameters that all take any type (`any_type`) is a test that the value is set. Any other
// case of a parameter (the code's tail), and every error, is left to the generic fetch,
// with the call's record made for it there.
template <bool checked>
ZEL_HOT_INLINE u32 fetch_evaluated(const Cell& callable, const Cell& name, const Code& code, Node cache, u32 count,
                                   u32 index, bool any_type) {
    // The slot of the word at `index` when the look-ahead after the previous argument read
    // it and found no operator (null otherwise): nothing has run since, so it is still the
    // word's slot.
    const Cell* ahead = nullptr;
    // The code's cells and the cache's entries, read again after anything that may have run
    // code.
    Buffer* b = buffer(code.node);
    u32 tail = tail_in(b, code);
    const Cell* items = items_of(b);
    const Cell* entries = cells(cache);
    for (u32 k = 1; k <= count; ++k) {
        const Cell* value;
        bool ran = true;
        if (index >= tail) {
            const Call call{callable, name, code, 0, false, k - 1};
            index = fetch_one<checked>(call, cells(cache)[k], index);
        } else if ((value = ahead ? (plain_value(ahead->type()) ? ahead : nullptr) : quick_value(items[index]))) {
            Cell* const left = stack::push(*value);
            ahead = nullptr;
            ran = false;
            if (++index < tail && items[index].is(Type::word)) {
                // Only a word can be an operator: its slot is read once, for the look-ahead
                // and for the next argument.
                const Cell* const slot = LiveSlots{}.of(items[index]);
                if (slot && slot->is(Type::op)) {
                    index = operators_after<checked>(code, items, tail, index, slot, left);
                    ran = true;
                } else {
                    ahead = slot;
                }
            }
        } else {
            ahead = nullptr;
            index = !tracing<checked>() && items[index].is(Type::paren) ? eval_paren<checked>(code, index, false)
                                                                          : eval_expr<checked>(code, index);
        }
        if (exits::exiting) return index;
        if (ran) {
            b = buffer(code.node);
            tail = tail_in(b, code);
            items = items_of(b);
            entries = cells(cache);
        }
        const Cell& argument = stack::top[-1];
        if (any_type ? argument.is(Type::unset) : !spec_cache::accepts(entries[k], argument.type()))
            expect_arg(Call{callable, name, code, 0, false, k - 1}, argument);
    }
    return index;
}

// Fills the argument frame of a plain spec: its mandatory parameters, in one walk of the
// cache; then calls a native or action, or pushes a function's locals.
template <bool checked>
u32 fetch_plain(Call& call, Node cache, const Cell& info, u32 index) {
    const u32 count = as_info(info).mandatory;
    u32 k = 1;
    if (!call.modes && !call.infix && !tracing<checked>() && spec_cache::all_evaluated(info)) {
        index = fetch_evaluated<checked>(call.callable, call.name, call.code, cache, count, index,
                                         caches_on && spec_cache::takes_any_type(info));
        if (exits::exiting) return index;
        k = count + 1;
    } else if (call.infix && count) {
        const Cell entry = cells(cache)[1];
        if (!spec_cache::accepts(entry, stack::base->type())) expect_arg(call, *stack::base);
        k = 2;
    }
    for (; k <= count; ++k) {
        call.parameter = k - 1;
        const Cell entry = cells(cache)[k];
        index = fetch_one<checked>(call, entry, index);
        if (exits::exiting) return index;
    }
    const Cell& callable = call.callable;
    emit<checked>(trace::event::call, call.code.node, call.start, nullptr, &call.name);
    if (callable.is(Type::native) || callable.is(Type::action)) call_numbered(callable, unused_refinements);
    else if (callable.is(Type::function)) push_locals(as_info(info).locals);
    return index;
}

// A function's refinements are slots of its frame, from the cache entry `k` on: false, and
// none for each of their parameters, until the call names them.
ZEL_HOT_INLINE void push_refinement_slots(Node cache, u32 k) {
    Buffer* const b = buffer(cache);
    const Cell* const entries = items_of(b);
    const u32 n = b->cell_count();
    // With a cell free for every entry left, none of the pushes can overflow: the slots are
    // written without a test each.
    if (stack::end - stack::top >= static_cast<std::ptrdiff_t>(n - k)) {
        Cell* top = stack::top;
        for (; k < n; ++k) {
            if (entries[k].is(Type::refinement)) *top++ = false_cell;
            else if (spec_cache::kind_of(entries[k]) != spec_cache::kind::return_type) *top++ = none_cell;
        }
        stack::top = top;
        return;
    }
    for (; k < n; ++k) {
        if (entries[k].is(Type::refinement)) stack::push(false_cell);
        else if (spec_cache::kind_of(entries[k]) != spec_cache::kind::return_type) stack::push(none_cell);
    }
}

// The same for the slots after a function's mandatory parameters, as its cache's info cell
// draws them: written from that drawing when it has one and the stack has room for them all.
ZEL_HOT_INLINE void push_drawn_slots(Node cache, const Cell& info) {
    const u32 shape = spec_cache::slots_shape(info);
    const u32 count = shape ? 31u - static_cast<u32>(__builtin_clz(shape)) : 0;
    if (!shape || stack::end - stack::top < static_cast<std::ptrdiff_t>(count)) {
        push_refinement_slots(cache, as_info(info).mandatory + 1);
        return;
    }
    Cell* const top = stack::top;
    for (u32 s = 0; s < count; ++s) top[s] = shape >> s & 1 ? false_cell : none_cell;
    stack::top = top + count;
}

// Takes the refinement of a function or routine at cache entry `at`, named by `name`: its
// arguments fetched and, when it is used, its slot set and theirs filled.
template <bool checked, bool moded = true>
ZEL_HOT_INLINE u32 take_slot_refinement(Call& call, Node cache, u32 at, const Cell& name, bool used, u32 index) {
    const Cell entry = cells(cache)[at];
    const u32 count = as_refinement(entry).parameters;
    Cell* const slot = stack::base + as_refinement(entry).slot;
    if (as_logic(*slot).value) raise(ErrorId::script_dup_refine, &name);
    index = fetch_refinement_args<checked, moded>(call, cache, at, count, used, index, slot);
    if (exits::exiting) return index;
    if (used) *slot = true_cell;
    return index;
}

// The arguments of a function called by a word or through a path (no apply modes, not
// infix) whose mandatory parameters are all evaluated: those fetched as a call by a word
// fetches them, then the path's refinements, if any, read straight from its elements.
template <bool checked>
ZEL_HOT_INLINE u32 fetch_refinable_function(Call& call, const PathCall* path, Node cache, const Cell& info, u32 index) {
    const u32 mandatory = as_info(info).mandatory;
    index = fetch_evaluated<checked>(call.callable, call.name, call.code, cache, mandatory, index,
                                     spec_cache::leads_any_type(info));
    if (exits::exiting) return index;
    push_drawn_slots(cache, info);
    const Node elements = path ? as_series(path->path).node : 0;
    for (u32 e = path ? path->index + 1 : 0; path && e < length(elements); ++e) {
        // Read where it stands, not copied to be read back at once: nothing runs before its
        // last reading, the test for a refinement named twice.
        const Cell& element = cells(elements)[e];
        bool used;
        if (!path_refinement(element, e == path->index + 1, used)) break;
        const u32 at = find_refinement(cache, element, mandatory + 1);
        if (!at) raise(ErrorId::script_no_refine, &call.name, &element);
        index = take_slot_refinement<checked, false>(call, cache, at, element, used, index);
        if (exits::exiting) return index;
    }
    emit<checked>(trace::event::call, call.code.node, call.start, nullptr, &call.name);
    push_locals(as_info(info).locals);
    return index;
}

// Fills the argument frame by the callee's spec cache and, for a native or action, calls
// it. Returns the position after the arguments.
template <bool checked>
u32 fetch_arguments(Call& call, const PathCall* path, u32 index) {
    const Cell& callable = call.callable;
    const Node cache = spec_cache::of(callable);
    const Cell info = cells(cache)[0];
    if (!path && spec_cache::is_plain(info)) return fetch_plain<checked>(call, cache, info, index);
    if (!call.modes && !call.infix && !tracing<checked>() && caches_on && callable.is(Type::function) &&
        spec_cache::leads_evaluated(info))
        return fetch_refinable_function<checked>(call, path, cache, info, index);
    const bool numbered = callable.is(Type::native) || callable.is(Type::action);

    // Mandatory parameters; in infix mode the left operand is argument 0, already in place.
    u32 k = 1;
    u32 spec_position = 0;
    const u32 n = length(cache);
    for (; k < n; ++k) {
        const Cell entry = cells(cache)[k];
        if (entry.is(Type::refinement)) break;
        if (spec_cache::kind_of(entry) == spec_cache::kind::return_type) continue;
        call.parameter = spec_position++;
        if (call.infix && k == 1) {
            if (!spec_cache::accepts(entry, stack::base->type())) expect_arg(call, *stack::base);
            continue;
        }
        index = fetch_one<checked>(call, entry, index);
        if (exits::exiting) return index;
    }

    i32 small[small_refinements];
    std::vector<i32> large;
    i32* refs = small;
    const u32 refinement_count = as_info(info).refinements;
    if (numbered) {
        if (refinement_count > small_refinements) {
            large.resize(refinement_count);
            refs = large.data();
        }
        for (u32 r = 0; r < refinement_count; ++r) refs[r] = -1;
    } else {
        push_refinement_slots(cache, k);
    }

    if (refinement_count || path) {
        RefinementSource<checked> source(path, call, index, cache, k);
        Cell name;
        bool used = false;
        while (source.next(name, used)) {
            const u32 at = find_refinement(cache, name);
            if (!at) raise(ErrorId::script_no_refine, &call.name, &name);
            const Cell entry = cells(cache)[at];
            const u32 count = as_refinement(entry).parameters;
            if (numbered) {
                i32& flag = refs[as_refinement(entry).slot - 1];
                if (flag >= 0) raise(ErrorId::script_dup_refine, &name);
                Cell* const first = stack::top;
                index = fetch_refinement_args<checked>(call, cache, at, count, used, index);
                if (exits::exiting) return index;
                if (used) flag = static_cast<i32>(first - stack::base);
                else stack::top = first;
            } else {
                index = take_slot_refinement<checked>(call, cache, at, name, used, index);
                if (exits::exiting) return index;
            }
        }
        if (exits::exiting) return index;
    }

    emit<checked>(trace::event::call, call.code.node, call.start, nullptr, &call.name);
    if (numbered) {
        call_numbered(callable, refs);
    } else if (callable.is(Type::function)) {
        push_locals(as_info(info).locals);
    }
    return index;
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
OperatorSpec operator_specs[operator_memo_size];

// As two 64-bit halves, which the compiler keeps inline where a memcmp may become a
// library call.
inline bool same_cell(const Cell& a, const Cell& b) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, &a, 8);
    std::memcpy(&a1, reinterpret_cast<const char*>(&a) + 8, 8);
    std::memcpy(&b0, &b, 8);
    std::memcpy(&b1, reinterpret_cast<const char*>(&b) + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Fills the entry of `op` (its slot in the memo) and answers it, or null for any other
// operator and while its spec cache is not built. Allocates nothing.
[[gnu::noinline]] const OperatorSpec* fill_operator_spec(OperatorSpec& spec, const Cell& op, u32 collections) {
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

// Whether the evaluation and frame stacks have room for the call a shortcut skips; without
// it the call's path is taken, so that an overflow fails the same way.
// While tracing, the call is taken for its events.
template <bool checked>
inline bool call_room() {
    return !tracing<checked>() && stack::end - stack::top >= 2 && frame::top_ != frame::limit_;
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

// An infix call of an inline operator (the op! cell) whose entry is `spec`, binary: its
// frame is opened and its right operand fetched as for any call, then two operands the fast
// paths take are computed in place; others go through their spec's type checks to the
// operator's entry.
template <bool checked>
u32 call_operator(const Cell& op, const OperatorSpec& spec, const Code& code, u32 index, const Cell& word, Cell* left,
                  const Cell* operand) {
    const Inline& how = *spec.how;
    // A copy: evaluating the right operand may make another entry in the memo's place.
    const Cell right_entry = spec.right;
    frame::open_interp_native(word);
    stack::base = left;
    // Taking the operand reads neither the callable nor the parameter, which only an error
    // report and the operator's entry need: they are made from the op! there, so that the
    // fetch's call record lives in registers only.
    Call fetch{op, word, code, 0, true, 1};
    fetch.operand = operand;
    // The operand is inside the code's limit (the caller has tested it) and, the operator
    // taking two evaluated parameters, evaluated.
    index = fetch_evaluated_argument<checked>(fetch, buffer(code.node), index);
    if (exits::exiting) return index;
    // The operand's value is the one cell above the left operand.
    if (!spec_cache::accepts(right_entry, left[1].type())) [[unlikely]] {
        const Cell callable = unwrapped(op);
        expect_arg(Call{callable, word, code, 0, true, 1}, left[1]);
    }
    if (!compute_inline(how, left[1], *left)) {
        const Cell callable = unwrapped(op);
        // The left parameter's entry, read from the cache the memo's entry was made from
        // (once built, a cache stays as it is).
        const Cell& left_entry = cells(spec_cache::built(op))[1];
        if (!spec_cache::accepts(left_entry, left->type())) expect_arg(Call{callable, word, code, 0, true, 0}, *left);
        call_numbered(callable, unused_refinements);
    }
    frame::close();
    return index;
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
// With `keep_operand`, a stop keeps the slot of its operator's right operand word.
template <bool keep_operand = false, class Slots = LiveSlots>
ZEL_HOT_INLINE QuickStop quick_operators(const Cell* items, u32 tail, u32 index, const Cell* op, Cell& left,
                                         Slots&& slots = Slots{}) {
    for (;;) {
        const Cell* right = nullptr;
        if constexpr (keep_operand) {
            if (index + 1 < tail) {
                const Cell& item = items[index + 1];
                if (item.is(Type::word)) {
                    const Cell* const slot = slots.of(item);
                    if (!slot || !plain_value(slot->type())) return {index, op, slot};
                    right = slot;
                } else if (self_evaluating(item.type())) {
                    right = &item;
                }
            }
        } else {
            right = index + 1 < tail ? quick_value(items[index + 1], slots) : nullptr;
        }
        if (!right || !quick_operator(*op, *right, left)) return {index, op};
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

// The operators from the one at `index` (its value `op`), which needs a call, with the value
// at `left` as the left operand of the first; those after it are computed on the spot
// where they can be. `operand` is the slot of the first's right operand word, when the
// stop before it read it (null otherwise).
template <bool checked>
[[gnu::noinline]] u32 called_operators(const Code& code, u32 index, const Cell* op, Cell* left, const Cell* operand) {
    for (;;) {
        const Cell value = *op;
        const Cell word = cells(code.node)[index];
        stack::top = left + 1;
        // A right operand's slot was read from a word inside the code's limit.
        const OperatorSpec* spec = !tracing<checked>() && (operand || index + 1 < tail_of(code))
                                       ? binary_operator_spec(value, operand)
                                       : nullptr;
        if (spec) index = call_operator<checked>(value, *spec, code, index + 1, word, left, operand);
        else index = call_value_in<checked>(unwrapped(value), code, index + 1, word, nullptr, 0, true);
        operand = nullptr;
        if (exits::exiting || !(op = op_at(code, index))) return index;
        if (call_room<checked>()) {
            Buffer* const b = buffer(code.node);
            const QuickStop stop = quick_operators<true>(items_of(b), tail_in(b, code), index, op, *left);
            if (!stop.op) return stop.index;
            index = stop.index;
            op = stop.op;
            operand = stop.operand;
        }
    }
}

// The infix look-ahead: while an operator word follows (the first at `index`, whose value
// is `op`), calls it with the value at `left` as its left operand. Operators that are all
// computed on the spot return here, without the registers and stack room a call takes.
// `items` and `tail` are the code's cells and limit, read since the last evaluation.
template <bool checked>
[[gnu::noinline]] u32 operator_run(const Code& code, const Cell* items, u32 tail, u32 index, const Cell* op, Cell* left) {
    const Cell* operand = nullptr;
    if (call_room<checked>()) {
        const QuickStop stop = quick_operators<true>(items, tail, index, op, *left);
        if (!stop.op) return stop.index;
        index = stop.index;
        op = stop.op;
        operand = stop.operand;
    }
    return called_operators<checked>(code, index, op, left, operand);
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

// The operators from the word at `index`, if it holds one.
template <bool checked>
[[gnu::noinline]] u32 operators_at(const Code& code, const Cell* items, u32 tail, u32 index, Cell* left) {
    const Cell* const op = op_value(items[index]);
    return op ? operator_run<checked>(code, items, tail, index, op, left) : index;
}

// The look-ahead's usual case first, one operator computed on the spot and no operator
// after it, a path that calls nothing, finding words' slots only where they are at hand,
// and so saves no registers; any other goes on to the whole run.
template <bool checked>
u32 operators_after(const Code& code, const Cell* items, u32 tail, u32 index, const Cell* op, Cell* left) {
    if (call_room<checked>() && index + 1 < tail) {
        // The first step of quick_operators, with the stop it makes on a right operand that
        // needs the call's path handed straight to that path (with its slot, when read).
        const Cell& item = items[index + 1];
        const Cell* right = &item;
        if (item.is(Type::word)) {
            if (!slot_at_hand(item, right) || !right || !plain_value(right->type()))
                return called_operators<checked>(code, index, op, left, right);
        } else if (!self_evaluating(item.type())) {
            return called_operators<checked>(code, index, op, left, nullptr);
        }
        if (quick_operator<false>(*op, *right, *left)) {
            index += 2;
            if (index >= tail || !items[index].is(Type::word)) return index;
            if (!slot_at_hand(items[index], op)) return operators_at<checked>(code, items, tail, index, left);
            if (!op || !op->is(Type::op)) return index;
        }
    }
    return operator_run<checked>(code, items, tail, index, op, left);
}

// The look-ahead after a value taken without running anything, from the code's cells and
// limit read before it was taken.
template <bool checked>
ZEL_HOT_INLINE u32 lookahead_in(const Code& code, const Cell* items, u32 tail, u32 index, Cell* left) {
    const Cell* op = index < tail ? op_value(items[index]) : nullptr;
    return op ? operators_after<checked>(code, items, tail, index, op, left) : index;
}

// Most expressions are followed by no operator: that is decided here, before the
// operators' loop.
template <bool checked>
ZEL_HOT_INLINE u32 infix_lookahead(const Code& code, u32 index, Cell* left) {
    Buffer* const b = buffer(code.node);
    return lookahead_in<checked>(code, items_of(b), tail_in(b, code), index, left);
}

// `word: value`. A value that comes without a call and is stored straight into its slot
// needs no frame: nothing runs that could see one. When the quick start of the expression
// meets an operator that needs a call, or the word's store is not direct, the evaluation
// goes on from where it got to in the set-word's frame, as if it had run in it from the
// start. After a store straight into the slot no operator follows (the expression ended
// before one, and storing a value that is no op! makes none), which `stored` tells.
template <bool checked>
[[gnu::always_inline]] inline u32 eval_set_word(const Code& code, const Cell& target, u32 index, bool& stored) {
    Cell value;
    QuickStop quick{0, nullptr};
    if (call_room<checked>()) {
        Buffer* const b = buffer(code.node);
        const u32 tail = tail_in(b, code);
        if (const Cell* first = index < tail ? quick_value(items_of(b)[index]) : nullptr) {
            value = *first;
            const Cell* op = index + 1 < tail ? op_value(items_of(b)[index + 1]) : nullptr;
            quick = op ? quick_operators<true>(items_of(b), tail, index + 1, op, value) : QuickStop{index + 1, nullptr};
            // A value at hand is never unset, which a set-word refuses.
            Cell* const slot = quick.op ? nullptr : direct_slot(target);
            if (slot) {
                *slot = value;
                stack::push(value);
                stored = true;
                return quick.index;
            }
        }
    }
    if (!quick.index && index >= tail_of(code)) raise(ErrorId::script_need_value, &target);
    frame::open_interp_native(target);
    stack::push(target);
    if (quick.index) {
        stack::push(value);
        index = quick.op ? called_operators<checked>(code, quick.index, quick.op, stack::base + 1, quick.operand)
                         : quick.index;
    } else if (const Cell* callee = tracing<checked>() ? nullptr : called_word(cells(code.node)[index])) {
        // A call by a word, made as the evaluator's switch makes it, then its look-ahead.
        const Cell word = cells(code.node)[index];
        index = call_by_word<checked>(*callee, code, index + 1, word);
        if (!exits::exiting) index = infix_lookahead<checked>(code, index, stack::base + 1);
    } else if (!tracing<checked>() && cells(code.node)[index].is(Type::paren)) {
        index = eval_paren<checked>(code, index, false);
    } else {
        index = eval_expr<checked>(code, index);
    }
    if (exits::exiting) return index;
    value = stack::base[1];
    if (value.is(Type::unset)) raise(ErrorId::script_need_value, &target);
    if (stores_directly(stack::base[0])) {
        *word_slot(stack::base[0]) = value;
        // The expression's look-ahead found no operator, and a plain store of a value
        // that is no op! makes none.
        stored = !checked && !value.is(Type::op);
    } else {
        context::set_word(stack::base[0], value);
    }
    stack::base[0] = value;
    emit<checked>(trace::event::set, code.node, index, &value, &target);
    frame::close();
    return index;
}

// A statement that starts with a set-word, taken as the evaluator's switch takes it,
// without the switch.
template <bool checked>
[[gnu::noinline]] u32 set_word_statement(const Code& code, u32 index) {
    Cell* const start = stack::top;
    const Cell target = cells(code.node)[index];
    bool stored = false;
    index = eval_set_word<checked>(code, target, index + 1, stored);
    return stored ? index : infix_lookahead<checked>(code, index, start);
}

// A word whose value is neither plain nor callable: unset or an operator without its left
// operand. Kept out of eval_expression so that its common paths stay small.
[[noreturn, gnu::noinline]] void word_value_error(const Cell& word, const Cell& value) {
    if (value.is(Type::unset)) raise(ErrorId::script_no_value, &word);
    raise(ErrorId::script_no_op_arg, &word);
}

// `path: value`.
template <bool checked>
u32 eval_set_path(const Code& code, const Cell& path, u32 index) {
    if (index >= tail_of(code)) raise(ErrorId::script_need_value, &path);
    frame::open_interp_native(*words::tag_body);
    index = eval_expr<checked>(code, index);
    if (exits::exiting) return index;
    const Cell value = stack::base[0];
    eval_path_in<checked>(path, code, index, PathMode::set, &value);
    if (exits::exiting) return index;
    stack::base[0] = value;
    emit<checked>(trace::event::set, code.node, index, &value, &path);
    frame::close();
    return index;
}

bool names_system(const Cell& issue) {
    const u32 name = symbol::canonical_id(as_word(issue).symbol);
    return name == symbol::canonical_id(sym::system) || name == symbol::canonical_id(sym::system_global);
}

// Whether the expression starting with the code cell gave its value without a call or an
// assignment: the tracer reports it as pushed.
bool produces_value(const Cell& item) {
    switch (item.type()) {
    case Type::word: return plain_value(word_slot(item)->type());
    case Type::get_word:
    case Type::lit_word:
    case Type::lit_path:
    case Type::issue: return true;
    default: return self_evaluating(item.type());
    }
}

void eval_block_into(const Cell& block, Cell& result) {
    const exits::Opaque opaque;
    eval_block(block, false);
    result = *stack::top_cell();
    stack::drop(1);
}

// The call_with of a callback that tracing may see: framed by call and return events.
void call_in_frame(const Cell& fn, const Cell& named, const Cell* args, u32 count) {
    const Node cache = spec_cache::of(fn);
    const Cell info = cells(cache)[0];
    if (fn.is(Type::function)) frame::open_interp_function(named, as_function(fn).context);
    else frame::open_interp_native(named);
    const u32 frame_index = frame::depth() - 1;
    bool past_mandatory = false;
    u32 given = 0;
    u32 parameter = 0;
    for (u32 k = 1; k < length(cache); ++k) {
        const Cell entry = cells(cache)[k];
        past_mandatory |= entry.is(Type::refinement);
        if (spec_cache::kind_of(entry) == spec_cache::kind::return_type && !entry.is(Type::refinement)) continue;
        if (past_mandatory) {
            stack::push(entry.is(Type::refinement) ? false_cell : none_cell);
            continue;
        }
        const Cell value = given < count ? args[given++] : none_cell;
        // unset! stands for "no value" in what the runtime hands over (the old value of a
        // field set for the first time), and passes whatever the parameter's types.
        if (!value.is(Type::unset) && !spec_cache::accepts(entry, value.type())) {
            const Cell type = datatype::of(value.type());
            const Cell word = parameter_word(fn, parameter);
            raise(ErrorId::script_expect_arg, &named, &type, &word);
        }
        stack::push(value);
        ++parameter;
    }
    if (fn.is(Type::function)) {
        push_locals(as_info(info).locals);
        call_function(fn, frame_index);
        frame::close_function();
    } else {
        call_routine(fn);
        frame::close();
    }
}

}  // namespace

void call_with(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 callback_class, Cell& result) {
    const exits::Opaque opaque;
    std::optional<trace::CallbackScope> scope;
    if (trace::state.installed) scope.emplace(callback_class);
    Cell* const start = stack::top;
    const Cell fn = function;
    stack::push(fn);
    const Cell named = word_named(name);
    trace::emit(trace::event::call, 0, 0, nullptr, &named);
    call_in_frame(fn, named, args, count);
    result = *stack::top_cell();
    stack::top = start;
    trace::emit(trace::event::return_, 0, 0, &result, &named);
}

void init() {
    *position = unset_cell;
    gc::remove_root_cells(position);
    gc::add_root_cells(position, 1);
    const char* no_cache = std::getenv("ZEL_NO_CACHE");
    caches_on = !(no_cache && *no_cache && std::strcmp(no_cache, "0") != 0);
    const platform::StackBounds bounds = platform::main_stack();
    native_limit = bounds.low ? bounds.low + native_reserve : 0;
    hooks::eval_block = eval_block_into;
    hooks::call_function = call_with;
    trace::init();
    std::fill(std::begin(call_entries), std::end(call_entries), CallEntry{});
    hooks::form_call_trace = frame::form_call_trace;
}

namespace {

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

// A block's evaluation. The `watched` form, taken while tracing runs, in library code or
// for a library block, emits the events and leaves the current position alone in library
// code: there it stays where the user's code called it, so that an error names the
// user's code. With `in_place`, the block's last value is left at its frame's base, which
// stays the stack's base: a function's call closes its own frame from there, moving the
// value once, into the call's slot. With `parens_here`, a paren statement's block is run by
// the steps of run_block made here.
template <bool checked, bool watched, bool parens_here = false>
[[gnu::always_inline]] inline void block_run(const Cell& block, bool to_result, bool library, bool in_place = false) {
    const Node n = as_series(block).node;
    u32 index = as_series(block).index;
    // Read before the frame is written, right after the caller's test of the same buffer;
    // the tracer's event may run code, so the watched form reads it after that.
    bool at_tail = !watched && index >= length(n);
    if (!checked && !watched && in_place && index + 1 == length(n) && took_body_at_hand(n, index)) return;
    PositionGuard guard;
    frame::Block frame;
    if constexpr (watched) {
        emit<checked>(trace::event::enter, n, index);
        at_tail = index >= length(n);
    }
    if (at_tail) {
        stack::push(unset_cell);
    } else {
        // The frame was opened on the stack's top: the first statement starts from there.
        if (!watched || !library) *position = block_cell(n, index);
        const Code code{n};
        for (;;) {
            // A statement that is a word holding a callable or a plain value is taken
            // without the evaluator's switch.
            const Cell* const item = cells(n) + index;
            const Cell* slot = !tracing<checked>() && item->is(Type::word) ? LiveSlots{}.of(*item) : nullptr;
            if (slot && is_callable(slot->type())) {
                Cell* const start = stack::top;
                const Cell word = *item;
                index = call_by_word<checked>(*slot, code, index + 1, word);
                // A call that ends the block has no operator after it, and nothing runs
                // before the block's end is tested again.
                Buffer* const b = buffer(n);
                if (index >= b->cell_count()) {
                    if (exits::exiting) return;
                    break;
                }
                index = lookahead_in<checked>(code, items_of(b), b->cell_count(), index, start);
            } else if (slot && plain_value(slot->type())) {
                // Nothing runs before the operators after it, if any, are looked for, nor while
                // the words that follow hold plain values: each is a statement of its own,
                // whose slot the look-ahead before it has read.
                Buffer* const b = buffer(n);
                const Cell* const items = items_of(b);
                const u32 tail = b->cell_count();
                for (;;) {
                    Cell* const start = stack::push(*slot);
                    if (++index >= tail || !items[index].is(Type::word)) break;
                    slot = LiveSlots{}.of(items[index]);
                    if (slot && slot->is(Type::op)) {
                        index = operators_after<checked>(code, items, tail, index, slot, start);
                        break;
                    }
                    if (!slot || !plain_value(slot->type())) break;
                    if (!watched || !library) as_series(*position).index = index;
                    stack::top = stack::base;
                }
            } else if (!tracing<checked>() && item->is(Type::paren)) {
                // A paren, run as the evaluator's switch runs it, then its look-ahead.
                Cell* const start = stack::top;
                if constexpr (parens_here) run_block_here<checked>(Cell{*item}, false);
                else run_block<checked>(Cell{*item}, false);
                if (exits::exiting) return;
                Buffer* const b = buffer(n);
                if (++index >= b->cell_count()) break;
                index = lookahead_in<checked>(code, items_of(b), b->cell_count(), index, start);
            } else if (!tracing<checked>() && item->is(Type::set_word)) {
                index = set_word_statement<checked>(code, index);
            } else if (!tracing<checked>() && item->is(Type::path)) {
                index = path_statement<checked>(code, index);
            } else {
                index = eval_expr<checked>(code, index);
            }
            if (exits::exiting) return;
            if (index >= length(n)) break;
            if (!watched || !library) as_series(*position).index = index;
            stack::top = stack::base;
        }
    }
    if constexpr (watched) emit<checked>(trace::event::exit, n, index, stack::top_cell());
    if (in_place) return;
    if (to_result) frame.close_return();
    else frame.close();
}

// A block of library code, or of the user's code while library code runs, sets the
// tracing state for its run.
[[gnu::noinline]] void watched_block(const Cell& block, bool to_result) {
    const bool library = buffer(as_series(block).node)->flags & bufferflag::library_code;
    if (library == trace::state.in_library) {
        block_run<true, true>(block, to_result, library);
        return;
    }
    const trace::CodeScope scope(library);
    block_run<true, true>(block, to_result, library);
}

// A library block run while no callback is installed: the current position is left alone.
[[gnu::noinline]] void plain_library_block(const Cell& block, bool to_result) {
    block_run<false, true>(block, to_result, true);
}

// run_block's steps, made where a function's body or a branch is run: one call level less
// per call. With `parens_here`, the block's paren statements are run by these steps too.
template <bool checked, bool parens_here>
ZEL_HOT_INLINE void run_block_here(const Cell& block, bool to_result, bool in_place) {
    if constexpr (checked) {
        if (trace::watching || (buffer(as_series(block).node)->flags & bufferflag::library_code)) [[unlikely]]
            watched_block(block, to_result);
        else
            block_run<true, false, parens_here>(block, to_result, false, in_place);
    } else {
        if (buffer(as_series(block).node)->flags & bufferflag::library_code) [[unlikely]]
            plain_library_block(block, to_result);
        else
            block_run<false, false, parens_here>(block, to_result, false, in_place);
    }
}

template <bool checked>
void run_block(const Cell& block, bool to_result) {
    run_block_here<checked>(block, to_result);
}

// Runs a function (`function`) or routine whose arguments are in place in its frame
// (`record`; a native or action ran when its arguments were fetched), its context's values
// put back for the frame's closing; false while an exit is in flight. With `in_place`, a
// function's value is left at the stack's base, its body's or (after a return) its own, for
// close_into to move into the call's slot.
template <bool checked, bool in_place = false>
[[gnu::always_inline]] inline bool run_called(const Cell& callable, bool function, const frame::Record* record,
                                              const Cell* body = nullptr) {
    if (function) {
        call_function_in<checked, in_place>(callable, record, body);
        if (exits::exiting) return false;
        // The frame was opened with the function's context: its values position is put
        // back without reading from the record which context that is. The body's run
        // closed every frame it opened: the record is the top one.
        frame::set_values(as_function(callable).context, frame::top()->saved_values);
    } else if (callable.is(Type::routine)) {
        call_routine(callable);
    }
    return true;
}

// A call of a callable named by a word (alone or heading a path), once opened: the stack
// slot its value goes to (where the callable was pushed), its frame's record, and what its
// callable's entry keeps, copied: the entry's place may take another's while the call
// runs.
struct NamedCall {
    Cell* slot;
    const frame::Record* record;
    Node cache;
    Cell info;
    Cell body;
};

// Opens the call named by `word` at `start`: pushes the callable and opens its frame, with
// the word context its entry keeps. The callable may be read where it stands, the word's
// slot, in the plain form (nothing runs before it is pushed), rather than from a copy made
// just before and read back at once; the checked form tells the tracer first, whose
// callback may change the slot, and is given the copy. A callable without an entry is
// opened from the pushed callable, which stays where it is while its cache is built.
template <bool checked, bool function>
[[gnu::always_inline]] inline NamedCall open_named_call(const Cell& callable, const Code& code, u32 start,
                                                        const Cell& word) {
    Cell* const slot = stack::top;
    emit<checked>(trace::event::open, code.node, start, &word);
    stack::push(callable);
    const CallEntry* entry = &call_entry(callable);
    if (entry->key == record_key(callable)) [[likely]] {
        if (function) open_function_frame(callable, word, entry->owner);
        else frame::open_interp_native(word);
    } else {
        entry = &open_unknown_call(*slot, word, function);
    }
    return {slot, frame::top(), entry->cache, entry->info, entry->body};
}

// Ends a named call whose arguments are in place (a native or action has run): runs a
// function's body or a routine, closes the frame into the call's slot and tells the tracer.
template <bool checked>
[[gnu::always_inline]] inline u32 close_named_call(const Cell& callable, bool function, const NamedCall& opened,
                                                   const Code& code, u32 index, const Cell& word) {
    if (exits::exiting || !run_called<checked, true>(callable, function, opened.record, &opened.body)) return index;
    frame::close_into(opened.slot);
    emit<checked>(trace::event::return_, code.node, index, stack::top_cell(), &word);
    return index;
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
Branching branchings[native::branching::either + 1];

// Fills `entry` for the native `callable`, which takes the call of call_branching or
// call_return when it has a count: its parameters `count` evaluated ones, those after the
// first taking blocks. One whose cache is not built yet is left to the generic call, which
// builds it.
[[gnu::noinline]] const Branching& fill_entry(Branching& entry, const Cell& callable, u32 count) {
    const Node cache = spec_cache::built(callable);
    entry = {};
    if (!cache) return entry;
    const Cell* const entries = cells(cache);
    bool fits = caches_on && spec_cache::all_evaluated(entries[0]) && as_info(entries[0]).mandatory == count;
    for (u32 k = 2; fits && k <= count; ++k) fits = spec_cache::accepts(entries[k], Type::block);
    entry = {record_key(callable), fits ? count : 0, fits ? entries[1] : Cell{}};
    return entry;
}

// The entry of a native of index at most native::branching::either.
[[gnu::always_inline]] inline const Branching& branching_of(const Cell& callable) {
    Branching& entry = branchings[callable.w1];
    if (entry.key == record_key(callable)) return entry;
    return fill_entry(entry, callable, callable.w1 == native::branching::either ? 3 : 2);
}

// The entry of a native of return's index: one evaluated parameter, its typeset `condition`.
Branching returning;

[[gnu::always_inline]] inline const Branching& returning_of(const Cell& callable) {
    if (returning.key == record_key(callable)) return returning;
    return fill_entry(returning, callable, 1);
}

template <bool checked, bool function>
u32 call_named_word(const Cell& callable_in, const Code& code, u32 index, const Cell& word);

// Runs the leading statements of a branch that run_quickly would run, without a frame (the
// branch's first cell tells when none can be): true when they were the whole branch, its
// value then in `result`, the stack's last cell; false otherwise, `at` at the first
// statement left. A caller that has checked the stacks for more than a quick run's
// headroom says so (`room_known`).
template <bool room_known = false>
ZEL_HOT_INLINE bool branch_quickly(const Cell& block, u32& at, Cell* result) {
    Buffer* const b = buffer(as_series(block).node);
    at = as_series(block).index;
    return at < b->cell_count() && quick_start(items_of(b)[at].type()) &&
           quick_branch<room_known>(items_of(b), b->cell_count(), at, result);
}

// The evaluator's run of a branch from `at`, where its quick run stopped, its value to the
// result slot.
ZEL_HOT_INLINE void run_branch_from(const Cell& block, u32 at) {
    run_block<false>(block_cell(as_series(block).node, at), true);
}

// A branch a native chose, its value to the result slot: its leading statements that
// run_quickly would run, without a frame, then the rest in the evaluator. No trace callback
// is installed and the caches are on.
ZEL_HOT_INLINE void run_branch(const Cell& block) {
    u32 at;
    if (!branch_quickly(block, at, stack::base)) run_branch_from(block, at);
}

// The argument holding the branch that `condition` (argument 0) chooses for if, unless or
// either (`which` its table index), or 0 when it chooses none; either raises for an unset
// condition.
ZEL_HOT_INLINE u32 chosen_branch(u32 which, const Cell& condition) {
    if (which == native::branching::either) {
        // condition_true raises for an unset condition; any other is read here.
        if (condition.is(Type::unset)) logic::condition_true(condition);
        return truthy(condition) ? 1 : 2;
    }
    return truthy(condition) == (which == native::branching::if_) ? 1 : 0;
}

// The arguments of a call of if, unless or either (`count` of them, its condition's typeset
// `types`) when taking them runs nothing: the condition a value at hand followed only by
// operators computed on the spot, of a type its parameter takes, and each branch a block
// where it stands, followed by no operator; `items` and `tail` are the code's cells and
// limit. `condition` points at the condition's value, as value_at_hand answers it with
// `computed`; answers the index after the arguments, or 0 when any of them needs more. The
// caller has checked call_room().
ZEL_HOT_INLINE u32 branching_at_hand(const Cell* items, u32 tail, u32 index, u32 count, const Cell& types,
                                     Cell& computed, const Cell*& condition) {
    index = value_at_hand(items, tail, index, computed, condition);
    if (!index || !spec_cache::accepts(types, condition->type())) return 0;
    // Two blocks for either, one for if and unless.
    const u32 after = index + count - 1;
    if (after > tail || !items[index].is(Type::block) || (count == 3 && !items[index + 1].is(Type::block))) return 0;
    return after < tail && op_value(items[after]) ? 0 : after;
}

// The evaluator's run of the branch `branch` that a call of if, unless or either whose
// arguments were at hand chose, from `at`, where its quick run stopped, in the call's frame:
// the caller has put the callable at `slot` and the condition above it, and checked the
// room for the rest; the frame is opened over them with the blocks (from `arguments`) in
// place, and the branch's value goes to `slot`. Its block is run as run_block runs it, with
// the block of a paren statement (`[(f n - 1) + f n - 2]`) run in this same call.
[[gnu::noinline]] void branch_in_frame(const Cell& word, Cell* slot, const Cell* branch, const Cell* arguments,
                                       u32 at) {
    // The native stack is checked where the evaluator is about to run, which may recurse.
    check_native_stack();
    const u32 count = slot[0].w1 == native::branching::either ? 3 : 2;
    stack::top = slot + 1;
    frame::open_interp_native(word);
    // The quick run allocated nothing: the code's cells stay where they were.
    stack::base[1] = arguments[1];
    if (count == 3) stack::base[2] = arguments[2];
    stack::top = stack::base + count;
    run_block_here<false, true>(block_cell(as_series(*branch).node, at), true);
    if (exits::exiting) return;
    frame::close_into(slot);
}

// A call by a word of if, unless or either whose entry fits; any other callable goes to
// call_named_word. With room on the stacks for all that the framed call takes, a call whose
// arguments are at hand is made without its frame and pushes as long as nothing runs that
// could see them: the condition is kept aside, the chosen branch's quick run leaves its
// value where the call's goes, and the frame and arguments are put in place only before the
// branch goes to the evaluator. Any other call is opened as any call by a word: its condition
// fetched as fetch_evaluated fetches an argument, each branch that stands as a block
// followed by no operator pushed as it stands (its parameter takes blocks), any other
// argument by the generic fetch of one argument; the chosen branch then runs in its frame,
// as the native's entry runs it.
[[gnu::noinline]] u32 call_branching(const Cell& callable_in, const Code& code, u32 index, const Cell& word) {
    const u32 count = callable_in.is(Type::native) ? branching_of(callable_in).count : 0;
    if (!count) return call_named_word<false, false>(callable_in, code, index, word);
    // A copy: a branch's quick run may set the word that holds the native.
    const Cell callable = callable_in;
    Cell* const slot = stack::top;
    // The room: the callable and the arguments (either's three, the most), the call's frame,
    // and what a quick run of its branch asks for; so the stacks overflow where the framed
    // call would. A call short of it is made framed, which overflows there or not at all.
    if (stack::end - slot >= 7 && frame::limit_ - frame::top_ >= 3) {
        const u32 which = callable_in.w1;
        Cell computed;
        const Cell* condition = nullptr;
        Buffer* const b = buffer(code.node);
        const Cell* const items = items_of(b);
        // The entry is read in place: nothing is called before its condition's typeset is.
        if (const u32 after = branching_at_hand(items, tail_in(b, code), index, count, branchings[which].condition,
                                                computed, condition)) {
            const u32 chosen = chosen_branch(which, *condition);
            if (!chosen) {
                *slot = none_cell;
                stack::top = slot + 1;
                return after;
            }
            // The condition is put where the framed way takes it, above the stack's top,
            // before the branch's quick run may set the word it was read from.
            slot[1] = *condition;
            const Cell* const arguments = items + after - count;
            u32 at;
            if (branch_quickly<true>(arguments[chosen], at, slot)) return after;
            slot[0] = callable;
            branch_in_frame(word, slot, arguments + chosen, arguments, at);
            return after;
        }
    }
    check_native_stack();
    // A copy: the condition's operators may call another native of the same index, whose
    // call makes the entry again for that native.
    const Cell condition_types = branchings[callable.w1].condition;
    stack::push(callable);
    frame::open_interp_native(word);
    Buffer* b = buffer(code.node);
    u32 tail = tail_in(b, code);
    const Cell* value = index < tail ? quick_value(items_of(b)[index]) : nullptr;
    if (value) {
        Cell* const left = stack::push(*value);
        const Cell* const op = ++index < tail ? op_value(items_of(b)[index]) : nullptr;
        if (op) {
            index = operators_after<false>(code, items_of(b), tail, index, op, left);
            if (exits::exiting) return index;
            b = buffer(code.node);
            tail = tail_in(b, code);
        }
        if (!spec_cache::accepts(condition_types, left->type())) expect_arg(Call{callable, word, code, 0, false, 0}, *left);
    } else {
        index = fetch_one<false>(Call{callable, word, code, 0, false, 0}, cells(spec_cache::built(callable))[1], index);
        if (exits::exiting) return index;
        b = buffer(code.node);
        tail = tail_in(b, code);
    }
    for (u32 k = 2; k <= count; ++k) {
        const Cell* const items = items_of(b);
        if (index < tail && items[index].is(Type::block) && !(index + 1 < tail && op_value(items[index + 1]))) {
            stack::push(items[index++]);
            continue;
        }
        const Call call{callable, word, code, 0, false, k - 1};
        index = fetch_one<false>(call, cells(spec_cache::built(callable))[k], index);
        if (exits::exiting) return index;
        b = buffer(code.node);
        tail = tail_in(b, code);
    }
    const u32 chosen = chosen_branch(callable.w1, stack::base[0]);
    if (chosen) {
        run_branch(stack::base[chosen]);
        if (exits::exiting) return index;
    } else {
        *stack::base = none_cell;
    }
    frame::close_into(slot);
    return index;
}

// A call by a word of return whose entry fits and whose argument is at hand (a value, or a
// word holding a plain value, followed only by operators computed on the spot, of a type
// its parameter takes) starts its exit without the native's frame: nothing runs that could
// see that frame, and the exit is aimed at the function body the framed call's would reach.
// Any other call, one without room for the frame (so that an overflow comes where it did)
// and one with no function to return from (whose error the framed call raises), goes to
// call_named_word.
[[gnu::noinline]] u32 call_return(const Cell& callable, const Code& code, u32 index, const Cell& word) {
    check_native_stack();
    if (callable.is(Type::native) && returning_of(callable).count && call_room<false>()) {
        Buffer* const b = buffer(code.node);
        const u32 tail = tail_in(b, code);
        const Cell* const items = items_of(b);
        Cell result;
        const u32 after = expression_at_hand(items, tail, index, result);
        if (after && spec_cache::accepts(returning.condition, result.type()) && frame::return_unframed(result))
            return after;
    }
    return call_named_word<false, false>(callable, code, index, word);
}

// call_value for a call by a word. A function! whose parameters are all evaluated, or a
// native! or action! whose mandatory ones are (its refinements then unused), has its
// arguments fetched by the decisions its parameter block's cache took once for the callable; any
// other callable, and every call while tracing, takes the generic fetch. Both ways run in
// this one native frame, so that a recursion overflows the native stack at the same depth
// whichever way its calls went.
template <bool checked, bool function>
[[gnu::noinline]] u32 call_named_word(const Cell& callable_in, const Code& code, u32 index, const Cell& word) {
    check_native_stack();
    const Cell callable = callable_in;
    const u32 start = index - 1;  // the word's position, for the tracer
    const NamedCall opened = open_named_call<checked, function>(checked ? callable : callable_in, code, start, word);
    const Node cache = opened.cache;
    const Cell info = opened.info;
    const bool plain = spec_cache::all_evaluated(info);
    if (!tracing<checked>() && caches_on && (function || !callable.is(Type::routine)) &&
        (plain || (!function && spec_cache::leads_evaluated(info) && as_info(info).refinements <= small_refinements))) {
        index = fetch_evaluated<checked>(callable, word, code, cache, as_info(info).mandatory, index,
                                         plain && spec_cache::takes_any_type(info));
        if (exits::exiting) return index;
        emit<checked>(trace::event::call, code.node, start, nullptr, &word);
        if (function) push_locals(as_info(info).locals);
        else call_numbered(callable, unused_refinements);
    } else {
        Call call{callable, word, code, 0, false, 0, start};
        index = fetch_arguments<checked>(call, nullptr, index);
    }
    return close_named_call<checked>(callable, function, opened, code, index, word);
}

// A function's call and any other callable's are made by separate instances, the latter
// without a function's locals, body and context to keep registers for.
template <bool checked>
ZEL_HOT_INLINE u32 call_by_word(const Cell& callable, const Code& code, u32 index, const Cell& word) {
    if (callable.is(Type::function)) return call_named_word<checked, true>(callable, code, index, word);
    if constexpr (!checked) {
        if (callable.w1 <= native::branching::either) return call_branching(callable, code, index, word);
        if (callable.w1 == native::return_index) return call_return(callable, code, index, word);
    }
    return call_named_word<checked, false>(callable, code, index, word);
}

// call_value_in for a path whose head word holds a function: one whose mandatory parameters
// are all evaluated has them fetched as a call by a word does and its refinements read
// from the path; any other, and every call while tracing, takes the generic fetch. Both
// ways run in this one native frame.
template <bool checked>
u32 call_by_path(const Cell& callable_in, const Code& code, u32 index, const Cell& word, const PathCall& path) {
    check_native_stack();
    const Cell callable = callable_in;
    const u32 start = index - 1;  // the path's position, for the tracer
    const NamedCall opened = open_named_call<checked, true>(checked ? callable : callable_in, code, start, word);
    const Cell info = opened.info;
    Call call{callable, word, code, 0, false, 0, start};
    if (!tracing<checked>() && caches_on && spec_cache::leads_evaluated(info))
        index = fetch_refinable_function<checked>(call, &path, opened.cache, info, index);
    else index = fetch_arguments<checked>(call, &path, index);
    return close_named_call<checked>(callable, true, opened, code, index, word);
}

// The callable a path's head word holds, its word in `head`; null for a path to walk, or
// one whose head the path evaluation reports on.
ZEL_HOT_INLINE const Cell* path_callee(const Cell& path, const Cell*& head) {
    const auto pos = as_series(path);
    Buffer* const elements = buffer(pos.node);
    if (pos.index >= elements->cell_count()) return nullptr;
    head = &items_of(elements)[pos.index];
    return called_word(*head);
}

// A path met as an expression (its cell `path`, `index` after it), its value pushed at
// `start`: a call with refinements, made without walking the path, when its head word holds
// a callable (not in the `traced` form).
template <bool checked, bool traced>
ZEL_HOT_INLINE u32 eval_path_cell(const Code& code, const Cell& path, u32 index, Cell* start) {
    if constexpr (!traced) {
        const Cell* head;
        if (const Cell* callee = path_callee(path, head)) {
            const PathCall call{path, as_series(path).index};
            index = callee->is(Type::function) ? call_by_path<checked>(*callee, code, index, *head, call)
                                                 : call_value_in<checked>(*callee, code, index, *head, &call);
            const Node elements = as_series(path).node;
            if (!exits::exiting) emit<checked>(trace::event::exit, elements, length(elements), start);
            return index;
        }
    }
    return eval_path_in<checked>(path, code, index, PathMode::plain);
}

// A statement that starts with a path, taken as the evaluator's switch takes it, without
// the switch.
template <bool checked>
[[gnu::noinline]] u32 path_statement(const Code& code, u32 index) {
    Cell* const start = stack::top;
    const Cell path = cells(code.node)[index];
    index = eval_path_cell<checked, false>(code, path, index + 1, start);
    return infix_lookahead<checked>(code, index, start);
}

// One expression; the `traced` form (of the checked form only) emits its events.
template <bool checked, bool traced>
[[gnu::always_inline]] inline u32 expression(const Code& code, u32 index, bool infix, bool literal_callables) {
    Cell* const start = stack::top;
    const u32 first = index;
    Buffer* const b = buffer(code.node);
    const Cell item = items_of(b)[index++];
    if constexpr (traced) trace::pass(trace::event::fetch, code.node, first, &item, nullptr);
    switch (item.type()) {
    case Type::word: {
        const Cell* value = word_slot(item);
        if (plain_value(value->type())) {
            stack::push(*value);
            // Nothing ran: the code's cells read above are still those to look ahead in.
            if constexpr (!traced) {
                if (infix) return index;
                return lookahead_in<checked>(code, items_of(b), tail_in(b, code), index, start);
            }
        } else if (is_callable(value->type())) index = call_by_word<checked>(*value, code, index, item);
        else word_value_error(item, *value);
        break;
    }
    case Type::set_word: {
        bool stored = false;
        index = eval_set_word<checked>(code, item, index, stored);
        if (stored) return index;
        break;
    }
    case Type::get_word: stack::push(*word_slot(item)); break;
    case Type::lit_word: {
        Cell word = item;
        stack::push(*cell::set_type(&word, Type::word));
        break;
    }
    case Type::paren: run_block<checked>(item, false); break;
    case Type::issue:
        if (index < tail_of(code) && cells(code.node)[index].is(Type::block) && names_system(item))
            raise(ErrorId::internal_zel_system);
        stack::push(item);
        break;
    case Type::path: index = eval_path_cell<checked, traced>(code, item, index, start); break;
    case Type::lit_path: {
        Cell path = item;
        as_series(*cell::set_type(&path, Type::path)).extra = 0;
        stack::push(path);
        break;
    }
    case Type::set_path: index = eval_set_path<checked>(code, item, index); break;
    case Type::get_path: index = eval_path_in<checked>(item, code, index, PathMode::get); break;
    case Type::native:
    case Type::action:
    case Type::function:
    case Type::routine:
        if (literal_callables) stack::push(item);
        else index = call_value_in<checked>(item, code, index, *words::tag_anon);
        break;
    case Type::op: raise(ErrorId::internal_not_done);
    default: stack::push(item);
    }
    if constexpr (traced) {
        if (exits::exiting) return index;
        if (produces_value(item)) trace::pass(trace::event::push, code.node, first, start, nullptr);
    }
    if (!infix) index = infix_lookahead<checked>(code, index, start);
    if constexpr (traced) {
        if (!infix && !exits::exiting) trace::pass(trace::event::expr, code.node, first, start, nullptr);
    }
    return index;
}

[[gnu::noinline]] u32 traced_expression(const Code& code, u32 index, bool infix, bool literal_callables) {
    return expression<true, true>(code, index, infix, literal_callables);
}

// One expression of the evaluator's own (where a callable met is always called).
template <bool checked>
u32 eval_expr(const Code& code, u32 index, bool infix) {
    if constexpr (checked) {
        if (trace::active) [[unlikely]]
            return traced_expression(code, index, infix, false);
    }
    return expression<checked, false>(code, index, infix, false);
}

template <bool checked>
u32 call_value_in(const Cell& callable_in, const Code& code, u32 index, const Cell& name, const PathCall* path,
                  u32 modes, bool infix) {
    check_native_stack();
    const Cell callable = callable_in;
    Cell* const slot = stack::top;
    const Cell named = word_named(name);
    // The callable's cell (word, path, operator) is the one before its arguments.
    emit<checked>(trace::event::open, code.node, index - 1, &named);
    if (!infix) stack::push(callable);
    open_call_frame(callable, named, callable.is(Type::function));
    if (infix) stack::base = stack::top - 1;
    const u32 frame_index = frame::depth() - 1;
    Call call{callable, named, code, modes, infix};
    call.start = index - 1;
    index = fetch_arguments<checked>(call, path, index);
    if (exits::exiting || !run_called<checked>(callable, callable.is(Type::function), frame::at(frame_index)))
        return index;
    if (infix) frame::close();
    else frame::close_into(slot);
    emit<checked>(trace::event::return_, code.node, index, stack::top_cell(), &named);
    return index;
}

// A function's body, run in its frame (`record`), its return or exit taken.
template <bool checked, bool in_place = false>
[[gnu::always_inline]] inline void run_body(const Cell& body, const frame::Record* record) {
    // The unwinding cannot read it from the body's frame, which keeps no record.
    Cell* const base = stack::base;
    try {
        run_block_here<checked>(body, true, in_place);
    } catch (const ExitThrow& t) {
        const u32 frame_index = frame::index_of(record);
        if (!exits::aimed_at(t, frame_index, ThrowCode::return_, ThrowCode::exit)) throw;
        returned(frame_index, base, t.value);
        return;
    }
    // The frame's index is computed only with an exit in flight.
    if (exits::exiting && exits::take(frame::index_of(record), ThrowCode::return_, ThrowCode::exit))
        returned(frame::index_of(record), base, exits::status.value);
}

// The body of a function whose attributes or library flag change the tracing state, or
// run while tracing: framed by prolog and epilog events.
[[gnu::noinline]] void run_scoped_body(const Cell& function, const Cell& body, const frame::Record* record) {
    const trace::BodyScope scope(function.header);
    if (!trace::active) {
        run_body<true>(body, record);
        return;
    }
    const Cell name = frame::current_call_word();
    const Node code = as_series(body).node;
    trace::pass(trace::event::prolog, code, as_series(body).index, &function, &name);
    run_body<true>(body, record);
    if (exits::exiting) return;
    trace::emit(trace::event::epilog, code, as_series(body).index, stack::base, &name);
}

// The attributes and the library flag of a function change nothing while no callback is
// installed: its body runs as it stands.
template <bool checked, bool in_place>
ZEL_HOT_INLINE void call_function_in(const Cell& function, const frame::Record* record, const Cell* known_body) {
    const auto fn = as_function(function);
    frame::start_body(fn.context);
    Cell body = known_body ? *known_body : cells(fn.record)[function::record::body];
    if (!body.is(Type::block)) [[unlikely]] {
        // A boot image body still pending is read at the function's first call.
        if (body.is(Type::integer)) body = *function::record_cell(function, function::record::body);
        if (!body.is(Type::block)) {
            stack::set_only_result(unset_cell);
            return;
        }
    }
    if (checked && trace::body_watched(function.header)) [[unlikely]]
        run_scoped_body(function, body, record);
    else
        run_body<checked, in_place>(body, record);
}

}  // namespace

namespace {

// Runs the statements from `index` that need no call, no allocation and cannot fail, up to
// the first that does or the tail; `index` is left where it stopped, and `value` receives
// the value of the block's last statement when it reached the tail.
template <class Slots>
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
            if (!slot) break;
            *slot = result;
        }
        index = after;
        if (index >= tail) value = result;  // only the last statement's value is answered
    }
}

// The stacks' headroom a quick run asks for: that of the block's frame and one operator call,
// so that a run taken without them could not have overflowed in the evaluator either.
inline bool quick_headroom() { return stack::end - stack::top >= 3 && frame::limit_ - frame::top_ >= 2; }

// Runs the leading statements from `index` that run_quickly would run, without a frame,
// `items` and `tail` the block's cells and length: true when they were the whole block, its
// last value then in `result`, the stack's last cell; false otherwise, `index` at the first
// left. The headroom is tested unless the caller knows it (`room_known`).
template <bool room_known>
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

// Whether a quick run may start: no tracing, the caches on, and the stacks' headroom. Runs
// that follow one another with nothing run between them leave all of these as they were.
inline bool quick_room() { return !trace::state.installed && caches_on && quick_headroom(); }

// One block's quick statements, as run_quickly answers them.
ZEL_HOT_INLINE bool quick_block(const Cell& block, Cell& rest, Cell& value, HeldSlots& slots) {
    const Node n = as_series(block).node;
    const u32 start = as_series(block).index;
    Buffer* const b = buffer(n);
    const u32 tail = b->cell_count();
    u32 index = start;
    quick_statements(items_of(b), tail, index, value, slots);
    if (index >= tail && index > start) return true;
    rest = block;
    as_series(rest).index = index;
    return false;
}

// A loop block's statements that need no call, decoded once for the runs that follow one
// another in one call of run_quick_passes or run_quick_runs, after a first run of them all.
// Between such runs only those statements run: they allocate nothing, run no code and
// store only plain values into slots stored directly. So the block's cells and where its
// words' slots are stay as decoded, a slot holding a plain value holds one still, and an
// operator word's slot, which none of them stored into at the first run, holds the same
// operator. The slots' values are read at every run.
class QuickPlan {
public:
    // Decodes the block, whose statements have all just run quickly; false when it holds
    // more than a plan does.
    bool decode(const Cell& block, HeldSlots& slots) {
        Buffer* const b = buffer(as_series(block).node);
        const Cell* const items = items_of(b);
        const u32 tail = b->cell_count();
        count_ = 0;
        for (u32 index = as_series(block).index; index < tail;) {
            const bool setting = items[index].is(Type::set_word);
            const u32 first = setting ? index + 1 : index;
            const Cell* const value = first < tail ? quick_value(items[first], slots) : nullptr;
            if (!value || count_ == max_steps) return false;
            steps_[count_++] = {value, nullptr, nullptr, index, false, false};
            u32 at = first + 1;
            for (const Cell* op; at < tail && (op = op_value(items[at], slots)); at += 2) {
                const Cell* const right = at + 1 < tail ? quick_value(items[at + 1], slots) : nullptr;
                const OperatorSpec* const spec = right ? operator_spec(*op) : nullptr;
                if (!spec || count_ == max_steps) return false;
                steps_[count_++] = {right, spec->how, nullptr, index, spec->integers, spec->floats};
            }
            if (setting && !(steps_[count_ - 1].target = slots.direct(items[index]))) return false;
            index = at;
        }
        return count_ > 0;
    }
    // Runs the block's statements: true when they all ran, the last one's value in
    // `value`. False at one whose operands have no fast path, none of it done, with `rest`
    // the block from that statement.
    ZEL_HOT_INLINE bool run(const Cell& block, Cell& value, Cell& rest) const {
        Cell result;
        for (const Step* step = steps_; step != steps_ + count_; ++step) {
            if (!step->how) {
                result = *step->operand;
            } else {
                const Cell& right = *step->operand;
                const bool integer = right.is(Type::integer);
                if (!(integer ? step->integers : step->floats && right.is(Type::float_)) ||
                    !compute_inline(*step->how, right, result)) {
                    rest = block;
                    as_series(rest).index = step->index;
                    return false;
                }
            }
            if (step->target) *step->target = result;
        }
        value = result;
        return true;
    }

private:
    // A statement's first value (no `how`), or one of its operators with its right operand;
    // the statement's last step stores into a set-word's slot.
    struct Step {
        const Cell* operand;
        const Inline* how;
        Cell* target;
        u32 index;  // the statement's position in the block
        bool integers;
        bool floats;
    };
    static constexpr u32 max_steps = 32;
    u32 count_ = 0;
    Step steps_[max_steps];
};

// The passes of run_quick_passes after a first whole one, decoded: none when a block does
// not decode. Out of line, so that the plans take native stack only while they run.
[[gnu::noinline]] std::optional<QuickPass> decoded_passes(const Cell& condition, const Cell& body, Cell& rest,
                                                          HeldSlots& slots) {
    QuickPlan test;
    QuickPlan run;
    if (!test.decode(condition, slots) || !run.decode(body, slots)) return std::nullopt;
    for (;;) {
        Cell holds;
        Cell value;
        if (!test.run(condition, holds, rest)) [[unlikely]]
            return QuickPass::condition;
        if (!truthy(holds)) [[unlikely]]
            return QuickPass::ended;
        if (!run.run(body, value, rest)) [[unlikely]]
            return QuickPass::body;
    }
}

// The runs of run_quick_runs after a first whole one, decoded, as it answers them: none
// when the body does not decode.
[[gnu::noinline]] std::optional<bool> decoded_runs(const Cell& body, Cell& rest, Cell& value, HeldSlots& slots,
                                                   i64& times, bool until) {
    QuickPlan plan;
    if (!plan.decode(body, slots)) return std::nullopt;
    do {
        if (!plan.run(body, value, rest)) return false;
    } while (--times > 0 && !(until && truthy(value)));
    return true;
}

// Sets a loop's word to what the feed gives next (its cells, or counts without
// `cells`) and moves it on: false when it gives nothing more, or a value the runs may not
// take as plain (a function, an unset cell). The feed has a slot.
template <bool cells>
ZEL_HOT_INLINE bool feed_next(LoopFeed& feed) {
    if (feed.at >= feed.last) return false;
    if constexpr (cells) {
        const Cell& next = feed.cells[feed.at + 1];
        if (!plain_value(next.type())) return false;
        *feed.slot = next;
    } else {
        *feed.slot = integer::cell(static_cast<i32>(feed.at + 1));
    }
    ++feed.at;
    return true;
}

// The runs of run_quick_feeds after a first whole one (the word set for the second),
// decoded, as it answers them: none when the body does not decode.
template <bool cells>
[[gnu::noinline]] std::optional<bool> decoded_feeds(const Cell& body, Cell& rest, Cell& value, HeldSlots& slots,
                                                    LoopFeed& feed) {
    QuickPlan plan;
    if (!plan.decode(body, slots)) return std::nullopt;
    do {
        if (!plan.run(body, value, rest)) return false;
    } while (feed_next<cells>(feed));
    return true;
}

// The runs of run_quick_feeds after a first whole one, as it answers them.
template <bool cells>
bool next_feeds(const Cell& body, Cell& rest, Cell& value, HeldSlots& slots, LoopFeed& feed) {
    if (!feed_next<cells>(feed)) return true;
    if (const std::optional<bool> decoded = decoded_feeds<cells>(body, rest, value, slots, feed)) return *decoded;
    bool whole;
    do {
        whole = quick_block(body, rest, value, slots);
    } while (whole && feed_next<cells>(feed));
    return whole;
}

}  // namespace

bool run_quickly(const Cell& block, Cell& rest, Cell& value, QuickHold& held) {
    if (!held.context && !quick_room()) {
        rest = block;
        return false;
    }
    HeldSlots slots(held);
    const bool whole = quick_block(block, rest, value, slots);
    held = whole ? slots.held() : QuickHold{};
    return whole;
}

bool run_quick_runs(const Cell& body, Cell& rest, Cell& value, QuickHold& held, i64& times, bool until) {
    if (!held.context && !quick_room()) {
        rest = body;
        return false;
    }
    HeldSlots slots(held);
    bool whole = quick_block(body, rest, value, slots);
    if (whole && --times > 0 && !(until && truthy(value))) {
        // After a first whole run, the next ones run decoded when the body decodes.
        if (const std::optional<bool> decoded = decoded_runs(body, rest, value, slots, times, until)) {
            whole = *decoded;
        } else {
            do {
                whole = quick_block(body, rest, value, slots);
            } while (whole && --times > 0 && !(until && truthy(value)));
        }
    }
    held = whole ? slots.held() : QuickHold{};
    return whole;
}

bool run_quick_feeds(const Cell& body, Cell& rest, Cell& value, const QuickHold& held, LoopFeed& feed) {
    if (!feed.slot) return true;
    HeldSlots slots(held);
    return feed.cells ? next_feeds<true>(body, rest, value, slots, feed) : next_feeds<false>(body, rest, value, slots, feed);
}

QuickPass run_quick_passes(const Cell& condition, const Cell& body, Cell& rest, QuickHold& held, bool body_too) {
    if (!held.context && !quick_room()) {
        rest = condition;
        return QuickPass::condition;
    }
    HeldSlots slots(held);
    for (bool first = true;; first = false) {
        Cell holds{};  // written by the run before it is read; cleared for the compiler
        if (!quick_block(condition, rest, holds, slots)) break;
        if (!truthy(holds)) {
            held = slots.held();
            return QuickPass::ended;
        }
        if (!body_too) {
            held = {};
            rest = body;
            return QuickPass::body;
        }
        Cell value;
        if (!quick_block(body, rest, value, slots)) {
            held = {};
            return QuickPass::body;
        }
        // After a first whole pass, the next ones run decoded when both blocks decode.
        if (first) {
            if (const std::optional<QuickPass> decoded = decoded_passes(condition, body, rest, slots)) {
                held = *decoded == QuickPass::ended ? slots.held() : QuickHold{};
                return *decoded;
            }
        }
    }
    held = {};
    return QuickPass::condition;
}

void eval_block(const Cell& block, bool to_result) {
    if (trace::state.installed) [[unlikely]]
        run_block<true>(block, to_result);
    else
        run_block<false>(block, to_result);
}

void eval_branching(u32 which) {
    const u32 chosen = chosen_branch(which, stack::base[0]);
    if (!chosen) *stack::base = none_cell;
    else if (trace::state.installed || !caches_on) [[unlikely]] eval_block(stack::base[chosen], true);
    else run_branch(stack::base[chosen]);
}

u32 eval_expression(const Code& code, u32 index, bool infix, bool literal_callables) {
    if (trace::state.installed) [[unlikely]] {
        if (trace::active) [[unlikely]]
            return traced_expression(code, index, infix, literal_callables);
        return expression<true, false>(code, index, infix, literal_callables);
    }
    return expression<false, false>(code, index, infix, literal_callables);
}

u32 eval_single(const Cell& block, u32 index, bool push) {
    frame::open_interp_native(*words::tag_body);
    index = eval_expression(Code{as_series(block).node}, index);
    if (exits::exiting) return index;
    if (push) frame::close();
    else frame::close_return();
    return index;
}

u32 next_position(const Cell& block) {
    const auto pos = as_series(block);
    if (pos.index >= length(pos.node)) {
        stack::push(unset_cell);
        return pos.index;
    }
    return eval_expression(Code{pos.node}, pos.index);
}

u32 call_value(const Cell& callable, const Code& code, u32 index, const Cell& name, const PathCall* path, u32 modes,
               bool infix) {
    if (trace::state.installed) [[unlikely]]
        return call_value_in<true>(callable, code, index, name, path, modes, infix);
    return call_value_in<false>(callable, code, index, name, path, modes, infix);
}

void call_function(const Cell& function, u32 frame_index) {
    if (trace::state.installed) [[unlikely]]
        call_function_in<true>(function, frame::at(frame_index));
    else
        call_function_in<false>(function, frame::at(frame_index));
}

void call_routine(const Cell& routine) {
    const Cell code = *function::record_cell(routine, function::record::code);
    const routine_code::Code fn = routine_code::code_at(static_cast<u32>(as_integer(code).value));
    if (!fn) raise(ErrorId::internal_not_done);
    Cell result = unset_cell;
    fn(routine, stack::base, result);
    const Cell returns = *function::record_cell(routine, function::record::second);
    if (!(returns.is(Type::integer) && as_integer(returns).value == -1)) *stack::base = result;
}

namespace {

// Whether a value's components live in its own cell (pair!, tuple!, time!...): setting
// one through a path changes a copy, which must then be stored where the value came from.
constexpr bool held_in_cell(Type t) {
    switch (t) {
    case Type::pair:
    case Type::tuple:
    case Type::time:
    case Type::point2d:
    case Type::point3d:
    case Type::date:
    case Type::money:
    case Type::event:
        return true;
    default:
        return false;
    }
}

// Stores a value whose component a path set changed: into the path's first word, or
// through its holder's own path setting (which notifies the holder's owner).
void store_back(const Cell& changed, const Cell* word, const Cell& holder, const Cell& element, const Cell& path,
                PathStep step) {
    if (word) {
        set_word(*word, changed);
        return;
    }
    Cell target = holder;
    const sig::on_eval_path select = action::lookup_path(target, &path, element);
    step.element_index -= 1;
    select(&target, &element, &changed, step);
}

template <bool checked>
u32 eval_path_in(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value) {
    Cell* const start = stack::top;
    const Node elements = as_series(path).node;
    const u32 first = as_series(path).index;
    if (first >= length(elements)) raise(ErrorId::script_empty_path);
    const Cell head = cells(elements)[first];
    if (!head.is(Type::word)) raise(ErrorId::script_word_first, &path);
    if (tracing<checked>()) [[unlikely]] {
        trace::pass(trace::event::enter, elements, first, nullptr, nullptr);
        trace::pass(trace::event::fetch, elements, first, &head, nullptr);
    }
    stack::push(*word_slot(head));
    if (start->is(Type::unset)) raise(ErrorId::script_unset_path, &path, &head);
    Cell owner = none_cell;
    Cell previous = head;
    for (u32 k = first;; ++k) {
        // A function met further along is a value to get or set; only a plain path calls it.
        if (is_callable(start->type()) && (k == first || mode == PathMode::plain)) {
            if (mode == PathMode::get) raise(ErrorId::script_invalid_path_get, &path);
            if (mode == PathMode::set) raise(ErrorId::script_invalid_path_set, &path);
            const Cell callable = *start;
            const PathCall call{path, k};
            stack::top = start;
            index = call_value_in<checked>(callable, code, index, previous, &call);
            if (!exits::exiting) emit<checked>(trace::event::exit, elements, length(elements), start);
            return index;
        }
        if (k + 1 >= length(elements)) break;
        Cell selector = cells(elements)[k + 1];
        emit<checked>(trace::event::fetch, elements, k + 1, &selector);
        if (selector.is(Type::get_word)) {
            selector = *word_slot(selector);
        } else if (selector.is(Type::paren)) {
            run_block<checked>(selector, false);
            if (exits::exiting) return index;
            selector = *stack::top_cell();
            stack::drop(1);
        }
        if (selector.is(Type::unset)) {
            const Cell element = cells(elements)[k + 1];
            raise(ErrorId::script_invalid_path, &path, &element);
        }
        const bool last = k + 2 >= length(elements);
        const sig::on_eval_path select = action::lookup_path(*start, &path, selector);
        PathStep step;
        step.path = &path;
        step.walk_a = &owner;
        step.walk_b = &previous;
        step.element_index = static_cast<i32>(k + 1 - first);
        step.get = mode == PathMode::get;
        step.last = last;
        const bool setting = mode == PathMode::set && last;
        const Cell holder = owner;
        owner = *start;
        const Cell* result = select(start, &selector, setting ? value : nullptr, step);
        if (result != start) *start = *result;
        if (setting && held_in_cell(owner.type())) {
            store_back(*start, k == first ? &head : nullptr, holder, previous, path, step);
        }
        previous = selector;
    }
    stack::top = start + 1;
    emit<checked>(trace::event::exit, elements, length(elements), start);
    return index;
}

}  // namespace

u32 eval_path(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value) {
    if (trace::state.installed) [[unlikely]]
        return eval_path_in<true>(path, code, index, mode, value);
    return eval_path_in<false>(path, code, index, mode, value);
}

}  // namespace zel::interp
