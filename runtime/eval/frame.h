// Call frames: one per open call, try, catch, loop or evaluated block, 12,000 at most, beside
// the evaluation stack. A frame keeps the caller's argument base and, for a function call
// whose body has started, the values position its context had before, which closing (or
// unwinding past) the frame puts back; so a context always sees the values of its innermost
// running call. An evaluated block's
// frame is read by nothing but the count of open frames (an error's depth, the point of an
// overflow): it takes no record, and is counted by the limit the records are opened under.
#pragma once
#include <cstdint>

#include "runtime/core/cell-views.h"
#include "runtime/core/hot-inline.h"
#include "runtime/eval/stack.h"
#include "runtime/names/context.h"
#include "runtime/memory/node.h"

namespace zel::frame {

constexpr u32 capacity = 12000;

// Header bits: the kind in bits 24-27, the function-body flag (the target of return and
// exit) and the interpreted flag (opened by the interpreter, or marked by apply).
namespace kind {
constexpr u32 function = 0x01000000;
constexpr u32 native = 0x02000000;
constexpr u32 try_ = 0x04000000;
constexpr u32 try_all = 0x05000000;
constexpr u32 catch_ = 0x06000000;
constexpr u32 loop = 0x08000000;
constexpr u32 mask = 0x0F000000;
}  // namespace kind
constexpr u32 body_flag = 0x10000000;
// The frame of a routine that runs code on behalf of its caller's caller (do-restoring): a
// return or exit of that code passes over its caller's body.
constexpr u32 callers_code_flag = 0x20000000;
constexpr u32 interpreted_flag = 0x80000000;

struct Record {
    u32 header;
    u32 symbol;            // the word the call was made under
    Cell* saved_base;      // the caller's argument base
    Node word_context;     // the context that word was bound to
    Node function_context;  // the called function's context, or 0
    u32 saved_values;       // that context's values position before the body started (written then)
    u32 limit;              // the low half of the limit when it opened (see blocks_at)

    u32 kind() const { return header & kind::mask; }
};

extern Record records[capacity];
extern Record* top_;    // the first free record
extern Record* limit_;  // the end of the records less one for each block frame open

// Empties the frame stack and registers the frames' contexts with the collector.
void init();

// The records open.
inline u32 depth() { return static_cast<u32>(top_ - records); }
// The block frames open, and all frames open.
inline u32 blocks() { return static_cast<u32>(records + capacity - limit_); }
inline u32 frames() { return depth() + blocks(); }
// A record keeps the low half of the limit when it opened: the block frames then open are
// its distance from the end of the records, less than 2^32 bytes.
inline u32 limit_half(const Record* limit) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(limit)); }
inline u32 blocks_at(const Record& r) {
    return (limit_half(records + capacity) - r.limit) / static_cast<u32>(sizeof(Record));
}
inline bool empty() { return top_ == records && limit_ == records + capacity; }
// The top record; only when a record is open.
inline Record* top() { return top_ - 1; }
inline Record* at(u32 index) { return records + index; }
inline u32 index_of(const Record* r) { return static_cast<u32>(r - records); }

[[noreturn]] void overflow();

ZEL_HOT_INLINE Cell* open(const Cell& word, u32 flags, Node ctx = 0) {
    if (top_ == limit_) overflow();
    Record& r = *top_++;
    r.header = flags;
    r.symbol = as_word(word).symbol;
    r.saved_base = stack::base;
    r.word_context = as_word(word).context;
    r.function_context = ctx;
    r.limit = limit_half(limit_);
    return stack::base = stack::top;
}
// The context! cell of a context's node, which says where its values are: the first cell
// of its buffer's data (context::cell_of).
[[gnu::always_inline]] inline Cell& context_cell(Node ctx) { return node::buffer(ctx)->cells()[0]; }

// Value slot `index` of the context whose context! cell is `ctx`, or null when its values
// are on the stack and it is not running.
[[gnu::always_inline]] inline Cell* value_slot(const Cell& ctx, u32 index) {
    const u32 values = as_context(ctx).values;
    if (!(ctx.header & cellflag::context_on_stack))
        return reinterpret_cast<Cell*>(node::buffer(values)->head_ptr()) + index;
    return values ? stack::at(values - 1 + index) : nullptr;
}

// A context's buffer keeps the address of its first value as its hint, so that a word's
// read reaches its slot from the context's buffer in one step. The hint is saved when the
// address is found the long way and whenever a running function's values position is
// written; a buffer move makes it stale, and a function context that is not running has
// none.

// The long way: the context's value slot `index` through its context! cell, its first
// value's address saved as the hint; null for a function context that is not running.
Cell* hinted_slot(Buffer* ctx, u32 index);

// Value slot `index` of the context `ctx`, or null when its values are on the stack and it
// is not running.
[[gnu::always_inline]] inline Cell* slot_in(Node ctx, u32 index) {
    Buffer* const b = node::buffer(ctx);
    // A saved address is never null: the callers' tests for a missing slot fold away. (No
    // local holds it: in a build without optimisation each would take stack room at every
    // place this is inlined, and the recursion depth the native stack allows would fall.)
    if (b->hint_moves == memory::moves) [[likely]] {
        if (!b->hint) __builtin_unreachable();
        return static_cast<Cell*>(b->hint) + index;
    }
    return hinted_slot(b, index);
}

// Puts back the values position of a function's context (its first value's stack index + 1,
// or 0 when the function is not running), and the hint that goes with it. A running
// function's hint keeps its count of moves: the address is right whatever the count, and a
// count that no longer matches only sends the next read the long way.
[[gnu::always_inline]] inline void set_values(Node ctx, u32 values) {
    Buffer* const b = node::buffer(ctx);
    as_context(b->cells()[0]).values = values;
    if (!values) {
        b->hint = nullptr;
        b->hint_moves = 0;
    } else {
        b->hint = stack::at(values - 1);
    }
}
// The same for a function that starts running, its first value at `first`.
[[gnu::always_inline]] inline void set_running(Node ctx, Cell* first) {
    Buffer* const b = node::buffer(ctx);
    as_context(b->cells()[0]).values = stack::index_of(first) + 1;
    b->hint = first;
    b->hint_moves = memory::moves;
}

// Whether a word is bound to a context with a slot of its own.
[[gnu::always_inline]] inline bool bound(const Cell& word) {
    const auto w = as_word(word);
    return w.context && w.index != context::no_index;
}

// The context! cell of a bound word's context.
[[gnu::always_inline]] inline Cell& binding(const Cell& word) { return context_cell(as_word(word).context); }

// The value slot of a bound word, or null when it is bound to a function context that is
// not running.
[[gnu::always_inline]] inline Cell* slot_of(const Cell& word) {
    return slot_in(as_word(word).context, as_word(word).index);
}

// The kind bits of an object's context! cell: its fields have change hooks.
constexpr u32 object_kind_bits = context::kind::object << 11;

// Whether setting a word is a plain store into its slot: a bound word not of an object
// (whose fields have change hooks) nor unbound, which go through the contexts' setting.
[[gnu::always_inline]] inline bool stores_directly(const Cell& word) {
    return bound(word) && (binding(word).header & cellflag::context_kind) != object_kind_bits;
}

// The value slot of a bound word; anything else (unbound, `self`, a function context that
// is not running) goes through the contexts' own lookup, which raises.
[[gnu::always_inline]] inline Cell* word_slot(const Cell& word) {
    if (bound(word)) {
        if (Cell* slot = slot_of(word)) return slot;
    }
    return context::get_word(word);
}

// The slot a word is set in by a plain store, or null when setting it takes the contexts'
// own way (an object's field, an unbound word, a function context that is not running).
[[gnu::always_inline]] inline Cell* direct_slot(const Cell& word) {
    return stores_directly(word) ? slot_of(word) : nullptr;
}

// A function frame names its context; the values position that context had is kept when
// the body starts (start_body), not before: its arguments' evaluation leaves it as it was.
inline Cell* open_function(const Cell& word, Node ctx, u32 flags = kind::function) {
    return open(word, flags, ctx);
}
inline Cell* open_native(const Cell& word) { return open(word, kind::native); }
inline Cell* open_interp_native(const Cell& word) { return open(word, kind::native | interpreted_flag); }
inline Cell* open_interp_function(const Cell& word, Node ctx) {
    return open_function(word, ctx, kind::function | interpreted_flag);
}
inline Cell* open_try(const Cell& word) { return open(word, kind::try_); }
inline Cell* open_try_all(const Cell& word) { return open(word, kind::try_all); }
inline Cell* open_catch(const Cell& word) { return open(word, kind::catch_); }
inline Cell* open_loop(const Cell& word) { return open(word, kind::loop); }

// A block's frame, counted while the block's run lasts, however the run ends; it keeps the
// caller's base where another frame keeps it in its record. The block's statements start
// from the stack's top; its closers are those of a frame with a record.
class Block {
public:
    Block() : saved_base_(stack::base) {
        if (top_ == limit_) overflow();
        --limit_;
        stack::base = stack::top;
    }
    ~Block() { ++limit_; }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void close() {
        stack::top = stack::base + 1;
        stack::base = saved_base_;
    }
    void close_return() {
        const Cell* const result = stack::base;
        close();
        *stack::base = *result;
    }

private:
    Cell* saved_base_;
};

// Starts the body of the top frame, a function's whose context is `ctx`: the frame becomes
// the target of return and exit, and the context's values are the frame's arguments, which
// start at the stack's base; the position they replace is kept for the closing.
inline void start_body(Node ctx) {
    Record& r = *top();
    r.saved_values = as_context(context_cell(ctx)).values;
    set_running(ctx, stack::base);
    r.header |= body_flag;
}

// Puts back the values position of a function frame's context once its body has started;
// a frame of another kind, or one still fetching its arguments, has none to put back.
inline void restore_context(const Record& r) {
    if ((r.header & (kind::mask | body_flag)) == (kind::function | body_flag) && r.function_context)
        set_values(r.function_context, r.saved_values);
}

// Closers: each pops the top frame and gives the caller its base back.
// The call's result stays pushed as the caller's last value.
inline void close() {
    const Record& r = *--top_;
    stack::top = stack::base + 1;
    stack::base = r.saved_base;
}
inline void close_function() {
    restore_context(*top());
    close();
}
void close_return();
// Pops the top frame, a call whose result is its base cell, and moves that result into
// `slot`, which becomes the caller's last value (where the callable was pushed).
inline void close_into(Cell* slot) {
    const Record& r = *--top_;
    *slot = *stack::base;
    stack::top = slot + 1;
    stack::base = r.saved_base;
}

// Pops frames down to `depth` open ones, putting back the contexts of function frames
// popped. The catch sites of non-local exits call it with the depth they opened at.
void unwind_to(u32 depth);

// The frame-stack depth recorded by the last throw, from which the next call-word lookup
// starts (then it is forgotten); 0 when none.
extern u32 saved_throw_depth;

// Whether the frame names a call (not <body> nor <anon>).
bool named(const Record& r);
// The word of the innermost named call, bound in that frame's word context; <not-found>
// when there is none.
Cell current_call_word();
// The value the word of a frame names, or null.
const Cell* called_value(const Record& r);
// Parameter `index` (0-based; word!, lit-word!, get-word! or refinement!) of a
// callable's parameter block as a word!, or none.
Cell parameter_word(const Cell& callable, u32 index);
// The same for the function the current call runs.
Cell current_param_word(u32 index);

// The calls listed for an error of depth `end` (frames, block frames included), collected
// as words.
void collect_call_words(u32 level, u32 end, const Cell& block);
// Appends to the block, for each named frame below depth `from` down to the second one
// (innermost first), the frame's word (bound in the called function's context, or the
// global one) and its saved argument base as a cell index from the stack bottom.
void backtrace_block(u32 from, const Cell& block);

}  // namespace zel::frame
