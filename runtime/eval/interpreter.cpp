#include "runtime/eval/interpreter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/core/hot-inline.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/object.h"
#include "runtime/eval/action.h"
#include "runtime/eval/at-hand.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/fast-arith.h"
#include "runtime/eval/interpreter/handover.h"
#include "runtime/eval/remainders.h"
#include "runtime/eval/routine-code.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/eval/trace.h"
#include "runtime/hash/hashtable.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/native-stack.h"
#include "runtime/memory/node.h"
#include "runtime/memory/resource.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::interp {


using namespace quick;

namespace {

// Refinement tables up to this size live in the call's own frame.
constexpr u32 small_refinements = 16;

using spec_cache::as_refinement;
using spec_cache::find_refinement;
using frame::stores_directly;
using frame::word_slot;

// Sets a word as a set-word does; object fields go through their change hooks.
ZEL_HOT_INLINE void set_word(Cell word, const Cell& value) {
    if (stores_directly(word)) *word_slot(word) = value;
    else context::set_word(word, value);
}

// The floor is checked at every call; the console's interrupt raises it (see native_stack).
void check_native_stack() {
    if (native_stack::reached()) [[unlikely]] {
        frame::take_interrupt();
        if (native_stack::low()) stack::overflow();
    }
}

Cell word_named(const Cell& name) { return name.is(Type::word) ? name : *words::tag_anon; }

using frame::parameter_word;

// The calling path comes in two forms of one source, chosen when a block's evaluation
// starts: the `checked` form, taken while a trace callback is installed, tests at each
// emission point whether events are passed on; the plain form, taken otherwise, has no such
// test at all. Nothing switches tracing on while plain code runs: a callback is installed
// only by `do/trace`, which evaluates its code from a fresh start (and removes it before
// returning), so every block entered while it is installed takes the checked form.
// While tracing, the checked form makes every call for its events, unless the profiler
// counts calls: it then keeps the quick paths, and counts the operators they compute on
// the spot (counted_operator).
template <bool checked>
[[gnu::always_inline]] inline bool tracing() {
    return checked && trace::stepwise;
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
u32 eval_path_in(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value = nullptr,
                 bool case_ = false);
template <bool checked>
u32 path_statement(const Code& code, u32 index);
template <bool checked, bool traced>
ZEL_HOT_INLINE u32 eval_path_cell(const Code& code, const Cell& path, u32 index, Cell* start);
template <bool checked>
inline u32 infix_lookahead(const Code& code, u32 index, Cell* left);
template <bool checked>
inline u32 lookahead_in(const Code& code, const Cell* items, u32 tail, u32 index, Cell* left);
template <bool checked>
u32 operators_after(const Code& code, const Cell* items, u32 tail, u32 index, const Cell* op, Cell* left);


// A function's locals on entry, `count` cells: the /local slot false, each local none!.
// With room for them all, they are written without a test per cell; short of it, pushed one
// by one, so that the stack overflows at the cell it did.
[[gnu::noinline]] void push_locals_one_by_one(u32 count) {
    stack::push(false_cell);
    for (u32 l = 1; l < count; ++l) stack::push(none_cell);
}
ZEL_HOT_INLINE void push_locals(u32 count) {
    if (!count) return;
    if (static_cast<u32>(stack::end - stack::top) < count) [[unlikely]] {
        push_locals_one_by_one(count);
        return;
    }
    Cell* at = stack::top;
    *at = false_cell;
    for (Cell* const end = at + count; ++at != end;) *at = none_cell;
    stack::top = at;
}

// The word context a function's frame takes from its record, or 0 when the record holds
// none (the frame keeps the calling word's).
[[gnu::always_inline]] inline Node owner_context(const Cell& callable) {
    const Cell& owner = function::record_value(callable, function::record::second);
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
        const Node owner = owner_context(callable);
        open_function_frame(callable, named, owner);
    } else {
        frame::open_interp_native(named);
    }
}

// The parameter (1 for the first) of the function `callable` whose value its body `body`,
// `return word`, answers: the word bound to the function's context at the place of one of
// its mandatory parameters (`info`); the return word of another context, whose value
// returned_by_call reads. 0 for any other body.
ZEL_HOT_INLINE u32 returned_parameter(const Cell& callable, const Cell& body, const Cell& info) {
    if (!body.is(Type::block)) return 0;
    Buffer* const b = buffer(as_series(body).node);
    const u32 at = as_series(body).index;
    if (b->cell_count() != at + 2 || (b->flags & bufferflag::library_code)) return 0;
    const Cell* const items = items_of(b) + at;
    const Node context = as_function(callable).context;
    if (!items[0].is(Type::word) || as_word(items[0]).symbol != sym::return_ || as_word(items[0]).context == context ||
        !items[1].is(Type::word) || as_word(items[1]).context != context || as_word(items[1]).index >= as_info(info).mandatory)
        return 0;
    return as_word(items[1]).index + 1;
}

// Opens the frame of a call whose callable has no entry, as open_call_frame does, and
// makes the entry; its cache is built, when missing, inside the frame. A function whose
// parameters are all evaluated and whose body returns one of them has the returning key.
[[gnu::noinline]] const CallEntry& open_unknown_call(const Cell& callable, const Cell& named, bool function) {
    static CallEntry aside;
    open_call_frame(callable, named, function);
    const Node cache = spec_cache::of(callable);
    const Cell& body = function::record_cells(callable)[function::record::body];
    const bool kept = caches_on && (!function || body.is(Type::block));
    CallEntry& entry = kept ? call_entry(callable) : aside;
    const Cell info = cells(cache)[0];
    const bool returns = function && kept && spec_cache::all_evaluated(info) && returned_parameter(callable, body, info);
    entry = {returns ? returning_key(callable) : record_key(callable), cache, function ? owner_context(callable) : 0, info,
             function ? body : Cell{}};
    if (kept && function && hooks::plan_body && hooks::plan_body(callable, body))
        entry.body.header = header_of(Type::block) | planned_body;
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

// The path at `index`, run as the evaluator's switch runs it, without the switch; then,
// unless `infix`, the operators after it. Returns the index after what it took.
template <bool checked>
ZEL_HOT_INLINE u32 eval_path_at(const Code& code, u32 index, bool infix) {
    Cell* const start = stack::top;
    const Cell path = cells(code.node)[index];
    index = eval_path_cell<checked, false>(code, path, index + 1, start);
    if (exits::exiting || infix) return index;
    return infix_lookahead<checked>(code, index, start);
}

// The expression at `index`, not while tracing: a paren or a path run as the evaluator's
// switch runs it, without the switch, anything else by the switch; then, unless `infix`,
// the operators after it.
template <bool checked>
ZEL_HOT_INLINE u32 switchless_expression(const Code& code, u32 index, bool infix) {
    const Cell& item = cells(code.node)[index];
    if (item.is(Type::paren)) return eval_paren<checked>(code, index, infix);
    if (item.is(Type::path)) return eval_path_at<checked>(code, index, infix);
    return eval_expr<checked>(code, index, infix);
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
    } else {
        index = tracing<checked>() ? eval_expr<checked>(code, index, call.infix)
                                   : switchless_expression<checked>(code, index, call.infix);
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
            memory::run_native([&] { entry(refs); });
        } else {
            const exits::Opaque opaque;
            memory::run_native([&] { entry(refs); });
        }
    } else {
        memory::run_native([&] { action::call(callable.w1 + 1, refs); });
    }
}

// The refinement table of a native or action call that uses none of its refinements (a
// callable without any reads no entry; one with up to small_refinements reads theirs).
constexpr i32 unused_refinements[small_refinements] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                        -1, -1, -1, -1, -1, -1, -1, -1};

// The expression at `index`, not while tracing: a call by a word (`callee` the word's slot
// when read since anything last ran and it holds a callable, else null and read here) is
// run as the evaluator's switch runs it, without the switch, then the operators after it;
// anything else as switchless_expression runs it.
template <bool checked>
ZEL_HOT_INLINE u32 expression_at(const Code& code, u32 index, const Cell* callee) {
    const Cell& item = cells(code.node)[index];
    if (!callee) callee = called_word(item);
    if (callee) {
        Cell* const start = stack::top;
        const Cell word = item;
        index = call_by_word<checked>(*callee, code, index + 1, word);
        return exits::exiting ? index : infix_lookahead<checked>(code, index, start);
    }
    return switchless_expression<checked>(code, index, false);
}

// An argument's expression at `index` that is no value at hand, not while tracing (`ahead`
// its word's slot when read since anything last ran, else null): out of the argument loop,
// whose usual case, a value at hand, keeps its registers.
template <bool checked>
[[gnu::noinline]] u32 argument_expression(const Code& code, u32 index, const Cell* ahead) {
    return expression_at<checked>(code, index, ahead && is_callable(ahead->type()) ? ahead : nullptr);
}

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
            index = tracing<checked>() ? eval_expr<checked>(code, index) : argument_expression<checked>(code, index, ahead);
            ahead = nullptr;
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

// The arguments of a native or action called through a path (no apply modes, not infix)
// whose mandatory parameters are all evaluated and whose refinements fit the call's own
// table: those fetched as a call by a word fetches them, then the path's refinements read
// straight from its elements, each one's arguments onto the stack and its place into the
// table, as the generic fetch takes them; then the call.
template <bool checked>
ZEL_HOT_INLINE u32 fetch_refinable_native(Call& call, const PathCall& path, Node cache, const Cell& info, u32 index) {
    const u32 mandatory = as_info(info).mandatory;
    index = fetch_evaluated<checked>(call.callable, call.name, call.code, cache, mandatory, index,
                                     spec_cache::leads_any_type(info));
    if (exits::exiting) return index;
    i32 refs[small_refinements];
    std::fill_n(refs, as_info(info).refinements, -1);
    const Node elements = as_series(path.path).node;
    for (u32 e = path.index + 1; e < length(elements); ++e) {
        // A copy: fetching the refinement's arguments may run code that changes the path.
        const Cell element = cells(elements)[e];
        bool used;
        if (!path_refinement(element, e == path.index + 1, used)) break;
        const u32 at = find_refinement(cache, element, mandatory + 1);
        if (!at) raise(ErrorId::script_no_refine, &call.name, &element);
        const Cell entry = cells(cache)[at];
        i32& flag = refs[as_refinement(entry).slot - 1];
        if (flag >= 0) raise(ErrorId::script_dup_refine, &element);
        Cell* const first = stack::top;
        index = fetch_refinement_args<checked, false>(call, cache, at, as_refinement(entry).parameters, used, index);
        if (exits::exiting) return index;
        if (used) flag = static_cast<i32>(first - stack::base);
        else stack::top = first;
    }
    emit<checked>(trace::event::call, call.code.node, call.start, nullptr, &call.name);
    call_numbered(call.callable, refs);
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
    if (path && numbered && !call.modes && !call.infix && !tracing<checked>() && caches_on &&
        spec_cache::leads_evaluated(info) && as_info(info).refinements <= small_refinements)
        return fetch_refinable_native<checked>(call, *path, cache, info, index);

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

// Whether the evaluation and frame stacks have room for the call a shortcut skips; without
// it the call's path is taken, so that an overflow fails the same way.
// While tracing, the call is taken for its events.
template <bool checked>
ZEL_HOT_INLINE bool call_room() {
    return !tracing<checked>() && stack::end - stack::top >= 2 && frame::top_ != frame::limit_;
}

// An infix call of an inline operator (the op! cell) whose entry is `spec`, binary: its
// frame is opened and its right operand fetched as for any call, then two operands the fast
// paths take are computed in place; others go through their spec's type checks to the
// operator's entry.
template <bool checked>
u32 call_operator(const Cell& op, const OperatorSpec& spec, const Code& code, u32 index, const Cell& word, Cell* left,
                  const Cell* operand) {
    const Inline& how = *spec.how;
    const u32 start = index - 1;  // the operator word's position, for the tracer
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
    // Reached in the checked form while the profiler counts calls: the call's events.
    emit<checked>(trace::event::call, code.node, start, nullptr, &word);
    if (!compute_inline(how, left[1], *left)) {
        const Cell callable = unwrapped(op);
        // The left parameter's entry, read from the cache the memo's entry was made from
        // (once built, a cache stays as it is).
        const Cell& left_entry = cells(spec_cache::built(op))[1];
        if (!spec_cache::accepts(left_entry, left->type())) expect_arg(Call{callable, word, code, 0, true, 0}, *left);
        call_numbered(callable, unused_refinements);
    }
    frame::close();
    emit<checked>(trace::event::return_, code.node, index, stack::top_cell(), &word);
    return index;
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
            const QuickStop stop = quick_operators<true, checked>(items_of(b), tail_in(b, code), index, op, *left);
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
        const QuickStop stop = quick_operators<true, checked>(items, tail, index, op, *left);
        if (!stop.op) return stop.index;
        index = stop.index;
        op = stop.op;
        operand = stop.operand;
    }
    return called_operators<checked>(code, index, op, left, operand);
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
        Cell read;
        if (item.is(Type::word)) {
            if (!slot_at_hand(item, right) || !right || !plain_value(right->type()))
                return called_operators<checked>(code, index, op, left, right);
        } else if (!self_evaluating(item.type()) &&
                   (checked || !item.is(Type::path) || !(right = path_at_hand(item, read)))) {
            return called_operators<checked>(code, index, op, left, nullptr);
        }
        if (counted_operator<checked, false>(*op, *right, *left, items[index])) {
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

// The quick start of the expression at `index`: a value at hand, and the operators after
// it computed on the spot, into `value`, up to the first operator that needs a call (kept in
// `quick` with its right operand's slot) or to the expression's end (`quick.op` null).
// `quick` is left as it was when the expression does not start with a value at hand or the
// stacks lack the room of a call. An expression that starts with a word holding a callable
// has that word's slot put in `callee` (not while tracing), read once for the call
// value_in_frame makes: nothing runs nor allocates before it.
template <bool checked>
ZEL_HOT_INLINE void quick_start_at(const Code& code, u32 index, Cell& value, QuickStop& quick, const Cell*& callee) {
    if (!call_room<checked>()) return;
    Buffer* const b = buffer(code.node);
    const u32 tail = tail_in(b, code);
    if (index >= tail) return;
    const Cell& item = items_of(b)[index];
    const Cell* first;
    if (item.is(Type::word)) {
        const Cell* const slot = LiveSlots{}.of(item);
        if (!slot) return;
        if (!plain_value(slot->type())) {
            if (is_callable(slot->type())) callee = slot;
            return;
        }
        first = slot;
    } else if (self_evaluating(item.type())) {
        first = &item;
    } else if (checked || !item.is(Type::path) || !(first = path_at_hand(item, value))) {
        return;
    }
    value = *first;
    const Cell* op = index + 1 < tail ? op_value(items_of(b)[index + 1]) : nullptr;
    quick = op ? quick_operators<true, checked>(items_of(b), tail, index + 1, op, value) : QuickStop{index + 1, nullptr};
}

// The value of the expression at `index`, pushed in the frame just opened for it, as
// eval_expr pushes it: from where its quick start (`quick`, `value`) stopped, or a call by
// a word made as the evaluator's switch makes it, then its look-ahead, or a paren. A quick
// start found the room of a call, which holds the value (and a set-word's word below it).
template <bool checked>
ZEL_HOT_INLINE u32 value_in_frame(const Code& code, u32 index, const QuickStop& quick, const Cell& value,
                                  const Cell* callee) {
    if (quick.index) {
        Cell* const left = stack::top++;
        *left = value;
        return quick.op ? called_operators<checked>(code, quick.index, quick.op, left, quick.operand) : quick.index;
    }
    return tracing<checked>() ? eval_expr<checked>(code, index) : expression_at<checked>(code, index, callee);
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
    const Cell* callee = nullptr;
    quick_start_at<checked>(code, index, value, quick, callee);
    if (quick.index && !quick.op) {
        // A value at hand is never unset, which a set-word refuses.
        if (Cell* const slot = direct_slot(target)) {
            *slot = value;
            stack::push(value);
            stored = true;
            return quick.index;
        }
    }
    if (!quick.index && !callee && index >= tail_of(code)) raise(ErrorId::script_need_value, &target);
    frame::open_interp_native(target);
    if (quick.index) *stack::top++ = target;  // the quick start found room for it and the value
    else stack::push(target);
    index = value_in_frame<checked>(code, index, quick, value, callee);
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

// A map read or set by one key at hand (`m/key`, `m/:k`, `m/:k: v`), the code cell `path`:
// the head word's slot holds a map! and the key is a valid key that stands in the path or
// that a get-word's slot holds. Answers the map's slot and puts the key in `key`; null for
// any other path, which the general path evaluation takes.
ZEL_HOT_INLINE const Cell* map_at_hand(const Cell& path, Cell& key) {
    const Node elements = as_series(path).node;
    const u32 first = as_series(path).index;
    if (first + 2 != length(elements)) return nullptr;
    const Cell& head = cells(elements)[first];
    const Cell* const m = head.is(Type::word) && bound(head) ? slot_of(head) : nullptr;
    if (!m || !m->is(Type::map)) return nullptr;
    const Cell* at = &cells(elements)[first + 1];
    if (at->is(Type::get_word)) at = bound(*at) ? slot_of(*at) : nullptr;
    if (!at || !hashtable::valid_map_key(at->type())) return nullptr;
    key = *at;
    return m;
}

// The value of a map read by one key at hand, into `value`: what the one-key step of
// eval_path_in answers, when taking it can neither call, allocate nor fail. False for any
// other path. Inlined where a statement is taken at hand; map_read_at_hand for the rest.
ZEL_HOT_INLINE bool map_read(const Cell& path, Cell& value) {
    Cell key;
    const Cell* const m = map_at_hand(path, key);
    if (!m) return false;
    PathStep step;
    step.path = &path;
    value = *m;
    map::eval_path(&value, &key, nullptr, step);
    return true;
}

}  // namespace

bool map_read_at_hand(const Cell& path, Cell& value) { return map_read(path, value); }

namespace {

// A map set by one key at hand to `value`: what the one-key step of eval_path_in in set
// mode does (the map's own setting, which notifies no owner), without the walk's reading of
// the head and the key again. False, nothing done, for any other path, and with the caches
// off, so that those runs take the general way.
ZEL_HOT_INLINE bool map_set_at_hand(const Cell& path, const Cell& value) {
    Cell key;
    const Cell* const m = caches_on ? map_at_hand(path, key) : nullptr;
    if (!m) return false;
    PathStep step;
    step.path = &path;
    Cell target = *m;
    memory::run_native([&] { map::eval_path(&target, &key, &value, step); });
    return true;
}

// An object's field set by a path of two words (`o/x: v`) to `value`: what the object step
// of eval_path_in in set mode does when the field takes a plain store (the object has no
// handlers to notify), without the walk. False, nothing done, for any other path or field,
// and with the caches off.
ZEL_HOT_INLINE bool field_set_at_hand(const Cell& path, const Cell& value) {
    Node ctx;
    u32 index;
    return field_named(path, ctx, index) && context::store_plain_field(ctx, index, value);
}

// `path: value`: the value evaluated in the path's frame as a set-word's is, then the path
// set (general case: eval_path_in in set mode).
template <bool checked>
[[gnu::always_inline]] inline u32 eval_set_path(const Code& code, const Cell& path, u32 index) {
    Cell value;
    QuickStop quick{0, nullptr};
    const Cell* callee = nullptr;
    quick_start_at<checked>(code, index, value, quick, callee);
    // A value at hand stored into an object's field that takes a plain store: nothing runs
    // that could see the path's frame.
    if (!checked && quick.index && !quick.op && field_set_at_hand(path, value)) {
        stack::push(value);
        return quick.index;
    }
    if (!quick.index && !callee && index >= tail_of(code)) raise(ErrorId::script_need_value, &path);
    frame::open_interp_native(*words::tag_body);
    index = value_in_frame<checked>(code, index, quick, value, callee);
    if (exits::exiting) return index;
    value = stack::base[0];
    if (tracing<checked>() || !(map_set_at_hand(path, value) || field_set_at_hand(path, value))) {
        eval_path_in<checked>(path, code, index, PathMode::set, &value);
        if (exits::exiting) return index;
    }
    stack::base[0] = value;
    emit<checked>(trace::event::set, code.node, index, &value, &path);
    frame::close();
    return index;
}

// A statement that starts with a set-path, taken as the evaluator's switch takes it, without
// the switch.
template <bool checked>
[[gnu::noinline]] u32 set_path_statement(const Code& code, u32 index) {
    Cell* const start = stack::top;
    const Cell path = cells(code.node)[index];
    index = eval_set_path<checked>(code, path, index + 1);
    return exits::exiting ? index : infix_lookahead<checked>(code, index, start);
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

// With `back`, the values the parameters fed from args[1..] hold when the call ends are
// copied back there (the first parameter's slot then holds the result).
void call_in_frame(const Cell& fn, const Cell& named, const Cell* args, u32 count, Cell* back) {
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
    } else if (fn.is(Type::routine)) {
        call_routine(fn);
    } else {
        // A native or action, its refinements all unused: the cells pushed for them are
        // never read, it reads its refinements' places from the table.
        const u32 refinements = as_info(info).refinements;
        if (refinements <= small_refinements) {
            call_numbered(fn, unused_refinements);
        } else {
            const std::vector<i32> unused(refinements, -1);
            call_numbered(fn, unused.data());
        }
    }
    if (back)
        for (u32 i = 1; i < given; ++i) back[i] = stack::base[i];
    if (fn.is(Type::function)) frame::close_function();
    else frame::close();
}

// The call_with of a callback that tracing may see: framed by call and return events.
void call_framed(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 callback_class,
                 Cell& result, Cell* back) {
    const exits::Opaque opaque;
    std::optional<trace::CallbackScope> scope;
    if (trace::state.installed) scope.emplace(callback_class);
    Cell* const start = stack::top;
    const Cell fn = function;
    stack::push(fn);
    const Cell named = word_named(name);
    trace::emit(trace::event::call, 0, 0, nullptr, &named);
    call_in_frame(fn, named, args, count, back);
    result = *stack::top_cell();
    stack::top = start;
    trace::emit(trace::event::return_, 0, 0, &result, &named);
}

}  // namespace

void call_with(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 callback_class, Cell& result) {
    call_framed(name, function, args, count, callback_class, result, nullptr);
}

void call_with_args_back(const Cell& name, const Cell& function, Cell* args, u32 count, u32 callback_class,
                         Cell& result) {
    call_framed(name, function, args, count, callback_class, result, args);
}

void init() {
    *position = unset_cell;
    gc::remove_root_cells(position);
    gc::add_root_cells(position, 1);
    const char* no_cache = std::getenv("ZEL_NO_CACHE");
    caches_on = !(no_cache && *no_cache && std::strcmp(no_cache, "0") != 0);
    hooks::eval_block = eval_block_into;
    hooks::call_function = call_with;
    trace::init();
    remainders::init();
    std::fill(std::begin(call_entries), std::end(call_entries), CallEntry{});
}

namespace {

// The argument of a call by a word of return (`callable`, its word before `index`) when its
// entry fits and its argument is at hand (a value, or a word holding a plain value, followed
// only by operators computed on the spot, of a type its parameter takes) and the stacks have
// the room of its frame: its value in `result` and the index after it; 0 for any other.
ZEL_HOT_INLINE u32 return_at_hand(const Cell& callable, const Code& code, u32 index, Cell& result) {
    if (!callable.is(Type::native) || !returning_of(callable).count || !call_room<false>()) return 0;
    Buffer* const b = buffer(code.node);
    const u32 after = expression_at_hand(items_of(b), tail_in(b, code), index, result);
    return after && spec_cache::accepts_inline(returning.condition, result.type()) ? after : 0;
}

// A function's body of two cells (from `index` of node `n`) that is `return value`, the
// word holding the native of return's index and its argument a value at hand (the body's
// last cell: no operator follows it), taken as the body's run would leave it, at the stack's
// base: true when it was. General case: the body's run calling call_return, whose exit is
// aimed at the function's frame, the top one, and taken by run_body, which leaves the value
// where the body's last value goes. As for took_body_at_hand, nothing the return does could
// see the block's frame and position, which are not made, and the stacks must have the room
// of that frame and of the return's (call_room). Only the word spelt `return` is looked at
// further.
ZEL_HOT_INLINE bool returned_at_start(Node n, u32 index) {
    const Cell& item = cells(n)[index];
    if (!item.is(Type::word) || as_word(item).symbol != sym::return_ || frame::limit_ - frame::top_ < 2 ||
        (frame::top()->header & (frame::body_flag | frame::callers_code_flag)) != frame::body_flag)
        return false;
    const Cell* const slot = LiveSlots{}.of(item);
    Cell result;
    if (!slot || slot->w1 != native::return_index || !return_at_hand(*slot, Code{n}, index + 1, result)) return false;
    check_native_stack();
    Cell* const at = stack::top;
    *at = result;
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
// the steps of run_block made here. With `mixed` (a loop's body, in the plain form), the
// statements after each statement the evaluator ran that run_quickly would run are run as
// it runs them, in the block's frame, which nothing they do could see: they neither fail
// nor call, so that the position, which only an error or a call reads, is set for the next
// statement the evaluator runs; the last one's value is left where the block's value goes. A
// last statement `word: value op value` is taken from what an earlier pass found of it
// (held_statement_ran) while that holds.
template <bool checked, bool watched, bool parens_here = false, bool mixed = false>
[[gnu::always_inline]] inline void block_run(const Cell& block, bool to_result, bool library, bool in_place = false) {
    const Node n = as_series(block).node;
    u32 index = as_series(block).index;
    // Read before the frame is written, right after the caller's test of the same buffer;
    // the tracer's event may run code, so the watched form reads it after that.
    bool at_tail = !watched && index >= length(n);
    if (!checked && !watched && in_place) {
        const u32 cells_left = length(n) - index;
        if (cells_left == 1 ? took_body_at_hand(n, index) : cells_left == 2 && returned_at_start(n, index)) return;
    }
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
            } else if (!tracing<checked>() && item->is(Type::set_path)) {
                index = set_path_statement<checked>(code, index);
            } else {
                index = eval_expr<checked>(code, index);
            }
            if (exits::exiting) return;
            if (index >= length(n)) break;
            if constexpr (mixed) {
                if (quick_headroom()) {
                    Buffer* const b = buffer(n);
                    const u32 tail = b->cell_count();
                    if (tail - index == HeldStatement::cells && held_statement_ran(n, index, items_of(b), *stack::base)) {
                        stack::top = stack::base + 1;
                        break;
                    }
                    const u32 from = index;
                    LiveSlots slots;
                    quick_statements(items_of(b), tail, index, *stack::base, slots);
                    if (index >= tail) {
                        if (tail - from == HeldStatement::cells) hold_statement(n, from);
                        stack::top = stack::base + 1;
                        break;
                    }
                }
            }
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

// A library function's body that is one call of a routine passing on values at hand (the
// function's own arguments: rejoin's `reduce-join block`), whose parameters are evaluated,
// without refinements: the call is made as a call by the routine's word makes it, in its
// frame, without the body's run around it. Nothing the routine runs could see what is
// skipped: a library body leaves the current position alone and its block frame keeps no
// record. Its value is left where the body's last value goes, at the stack's base. False,
// nothing done, for any other body, for an argument its parameter's types refuse (the
// body's run raises the error), for a routine whose parameter block's cache is not built
// yet, and without the room of the frames the run takes, so that an overflow comes where it
// did.
[[gnu::noinline]] bool forwarded_body(const Cell& block) {
    const Node n = as_series(block).node;
    const u32 index = as_series(block).index;
    const u32 tail = length(n);
    if (!caches_on || index >= tail) return false;
    const Cell* const items = cells(n) + index;
    const Cell* const callee = called_word(items[0]);
    if (!callee || !callee->is(Type::routine)) return false;
    const Node cache = spec_cache::built(*callee);
    if (!cache) return false;
    const Cell info = cells(cache)[0];
    const u32 count = as_info(info).mandatory;
    if (as_info(info).refinements || tail - index != count + 1 || static_cast<u32>(stack::end - stack::top) < count + 2 ||
        frame::limit_ - frame::top_ < 2)
        return false;
    // Without refinements, the entries of the parameters come first (a return type after
    // them): each must be an evaluated one.
    for (u32 a = 1; a <= count; ++a) {
        const Cell& entry = cells(cache)[a];
        const Cell* const value = quick_value(items[a]);
        if (!value || !entry.is(Type::typeset) || spec_cache::kind_of(entry) != spec_cache::kind::evaluated ||
            !spec_cache::accepts(entry, value->type()))
            return false;
    }
    check_native_stack();
    // Nothing has allocated or run since the cells were read.
    const Cell routine = *callee;
    Cell* const slot = stack::top;
    stack::push(routine);
    frame::open_interp_native(items[0]);
    for (u32 a = 1; a <= count; ++a) stack::push(*quick_value(items[a]));
    call_routine(routine);
    if (exits::exiting) return true;
    frame::close_into(slot);
    stack::base = slot;
    return true;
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
        if (buffer(as_series(block).node)->flags & bufferflag::library_code) [[unlikely]] {
            if (!in_place || !forwarded_body(block)) plain_library_block(block, to_result);
        } else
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
    // Found before the push, which the compiler cannot tell from the entry.
    const CallEntry* entry = &call_entry(callable);
    const bool known = entry->key == record_key(callable);
    stack::push(callable);
    if (known || (function && entry->key == returning_key(callable))) [[likely]] {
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

template <bool checked, bool function, bool tried = false>
u32 call_named_word(const Cell& callable_in, const Code& code, u32 index, const Cell& word);

// The arguments of a call by a word of a function with refinements, none of which a word
// names, whose mandatory parameters are all evaluated: its frame filled as the generic
// fetch fills it, from the cache the call's entry keeps. Out of the call's own routine,
// whose usual case, a function without refinements, keeps its registers.
template <bool checked>
[[gnu::noinline]] u32 fetch_unrefined(const Cell& callable, const Cell& word, const Code& code, Node cache,
                                      const Cell& info, u32 index) {
    Call call{callable, word, code, 0, false, 0, index - 1};
    return fetch_refinable_function<checked>(call, nullptr, cache, info, index);
}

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

// The rest of a branch, from where its quick run stopped, that is one call by a word of
// break, continue or exit, or of return with its argument at hand (`[break]`,
// `[j: j + 1 return n]`), taken where the branching native whose
// arguments were at hand would run it: the exit is started as that call would start it, from
// below the frames the native, the branch and the exit's call would open, which nothing
// that runs could see, and which the exit's receiver would pop; the room for them was
// found. True when it was; false, nothing done, for any other branch and for an exit with
// nowhere to go (the framed call raises).
ZEL_HOT_INLINE bool branch_exited(const Cell& block) {
    const Node n = as_series(block).node;
    const u32 at = as_series(block).index;
    Buffer* const b = buffer(n);
    const u32 tail = b->cell_count();
    const Cell* const slot = at < tail ? called_word(items_of(b)[at]) : nullptr;
    if (!slot || !slot->is(Type::native)) return false;
    switch (slot->w1) {
    case native::break_index: return at + 1 == tail && frame::break_unframed(false);
    case native::continue_index: return at + 1 == tail && frame::break_unframed(true);
    case native::exit_index: return at + 1 == tail && frame::exit_unframed();
    case native::return_index: {
        Cell result;
        const u32 after = return_at_hand(*slot, Code{n}, at + 1, result);
        return after && after == tail && frame::return_unframed(result);
    }
    default: return false;
    }
}

// A call by a word of if, unless or either whose entry fits; any other callable of their
// indexes goes to call_named_word. With room on the stacks for all that the framed call takes, a call whose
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
            if (branch_quickly<true>(arguments[chosen], at, slot) ||
                branch_exited(block_cell(as_series(arguments[chosen]).node, at)))
                return after;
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

// Whether a return whose expression ends at `after` in `code` is the last statement of the
// body of the function whose frame is the top one: the body's block is the one block frame
// opened since that frame, and nothing follows in it. The return is then that statement's
// value. General case: its exit (return_unframed), aimed at that frame and taken by run_body,
// which leaves the value where the body's last statement leaves its value.
ZEL_HOT_INLINE bool ends_body(const Code& code, u32 after) {
    if (frame::depth() == 0) return false;
    const frame::Record& r = *frame::top();
    return (r.header & (frame::body_flag | frame::callers_code_flag)) == frame::body_flag &&
           frame::blocks() == frame::blocks_at(r) + 1 && after >= tail_of(code);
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
    Cell result;
    if (const u32 after = return_at_hand(callable, code, index, result)) {
        if (ends_body(code, after)) {
            stack::push(result);
            return after;
        }
        if (frame::return_unframed(result)) return after;
    }
    return call_named_word<false, false>(callable, code, index, word);
}

}  // namespace

u32 single_at_hand(const Cell& block, u32 index, Cell& value) {
    if (trace::state.installed || !caches_on || !quick_headroom()) return 0;
    Buffer* const b = buffer(as_series(block).node);
    const u32 tail = b->cell_count();
    const Cell* const items = items_of(b);
    if (index >= tail) return 0;
    if (!items[index].is(Type::path)) return expression_at_hand(items, tail, index, value);
    if (!map_read(items[index], value)) return 0;
    const Cell* const op = index + 1 < tail ? op_value(items[index + 1]) : nullptr;
    if (!op) return index + 1;
    const QuickStop stop = quick_operators(items, tail, index + 1, op, value);
    return stop.op ? 0 : stop.index;
}

namespace {

// What a call by a word of any or all takes from its native's parameter block, as for
// return (returning_of): one evaluated parameter, its typeset `condition`.
inline Branching choosings[2];

// A call by a word of any or all (`callable`, its word before `index`) whose entry fits,
// whose argument is a block standing in the code followed by no operator, and whose
// block's expressions up to the one deciding its value are at hand (single_at_hand): that
// value is its value, taken without the native's frame, which nothing taking them could
// see; the stacks must have the room of that frame and of an expression's. Any other call
// goes to call_named_word.
[[gnu::noinline]] u32 call_choosing(const Cell& callable, const Code& code, u32 index, const Cell& word) {
    const bool any = callable.w1 == native::choosing::any;
    if (callable.is(Type::native) && call_room<false>() && frame::limit_ - frame::top_ >= 2) {
        Branching& entry = choosings[any ? 0 : 1];
        if (entry.key != record_key(callable)) fill_entry(entry, callable, 1);
        Buffer* const b = buffer(code.node);
        const u32 tail = tail_in(b, code);
        const Cell* const items = items_of(b);
        if (entry.count && index < tail && items[index].is(Type::block) && spec_cache::accepts(entry.condition, Type::block) &&
            !(index + 1 < tail && op_value(items[index + 1]))) {
            const Cell block = items[index];
            Cell value = none_cell;
            bool decided = true;
            for (u32 at = as_series(block).index; at < length(as_series(block).node);) {
                Cell taken;
                const u32 after = single_at_hand(block, at, taken);
                if (!after) {
                    decided = false;
                    break;
                }
                at = after;
                value = taken;
                if (truthy(taken) == any) break;
            }
            if (decided) {
                // any answers the truthy value it stopped at, all the last value when it ran
                // through; each answers none otherwise (and for an empty block).
                if (!truthy(value)) value = none_cell;
                stack::push(value);
                return index + 1;
            }
        }
    }
    return call_named_word<false, false>(callable, code, index, word);
}

// A call by a word of a function whose entry has the returning key (its body returns one of
// its parameters, `return x`), its arguments at hand (values at hand followed only by
// operators computed on the spot, of types their parameters take), its body still `return
// x` and its return word holding the native of return's index with a typeset that takes the
// argument: that argument is the call's value, pushed where the call's goes, without the
// call's frames. General case: the call opened by call_named_word, its arguments fetched by
// fetch_evaluated, its body taken by returned_at_start, which leaves the argument at the
// stack's base, and the frame closed into the call's slot. Nothing the call does could see
// its frames, which are not made: the stacks must have the room the framed call takes (its
// callable, arguments and locals, the frame's record, the room returned_at_start asks for),
// so that a call overflows where it did; the caller has checked the native stack. Answers
// the index after the arguments, or 0, nothing done, for any other call.
ZEL_HOT_INLINE u32 returned_by_call(const Cell& callable, const Code& code, u32 index) {
    const CallEntry& entry = call_entry(callable);
    const u32 count = as_info(entry.info).mandatory;
    const u32 returned = returned_parameter(callable, entry.body, entry.info);
    const u32 room = 1 + count + as_info(entry.info).locals + 2;
    if (!returned || stack::end - stack::top < static_cast<std::ptrdiff_t>(room) || frame::limit_ - frame::top_ < 3)
        return 0;
    const Cell* const returner = LiveSlots{}.of(items_of(buffer(as_series(entry.body).node))[as_series(entry.body).index]);
    if (!returner || !returner->is(Type::native) || returner->w1 != native::return_index || !returning_of(*returner).count)
        return 0;
    Buffer* const b = buffer(code.node);
    const u32 tail = tail_in(b, code);
    const Cell* const items = items_of(b);
    const Cell* const entries = cells(entry.cache);
    Cell value;
    for (u32 k = 1; k <= count; ++k) {
        Cell computed;
        const Cell* argument;
        index = value_at_hand(items, tail, index, computed, argument);
        if (!index || !spec_cache::accepts(entries[k], argument->type())) return 0;
        if (k == returned) value = *argument;
    }
    if (!spec_cache::accepts_inline(returning.condition, value.type())) return 0;
    stack::push(value);
    return index;
}

// A call by a word of a function whose entry has the returning key: without its frames
// when returned_by_call can take it, else as call_named_word makes it.
[[gnu::noinline]] u32 returned_or_called(const Cell& callable, const Code& code, u32 index, const Cell& word) {
    if (const u32 after = returned_by_call(callable, code, index)) return after;
    return call_named_word<false, true, true>(callable, code, index, word);
}

// call_value for a call by a word. A function! whose parameters are all evaluated, or a
// native! or action! whose mandatory ones are (its refinements then unused), has its
// arguments fetched by the decisions its parameter block's cache took once for the callable; any
// other callable, and every call while tracing, takes the generic fetch. Both ways run in
// this one native frame, so that a recursion overflows the native stack at the same depth
// whichever way its calls went. A function whose entry has the returning key goes first to
// returned_or_called (unless it comes from there, `tried`).
template <bool checked, bool function, bool tried>
[[gnu::noinline]] u32 call_named_word(const Cell& callable_in, const Code& code, u32 index, const Cell& word) {
    check_native_stack();
    if constexpr (!checked && function && !tried) {
        const std::uint64_t key = call_entry(callable_in).key;
        if (key != record_key(callable_in) && key == returning_key(callable_in)) [[unlikely]]
            return returned_or_called(callable_in, code, index, word);
    }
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
    } else if (function && !tracing<checked>() && caches_on && spec_cache::leads_evaluated(info)) {
        index = fetch_unrefined<checked>(callable, word, code, cache, info, index);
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
        // The natives that choose come first in the table, if, unless and either before any
        // and all: one test passes the calls of the first three, a second every other call.
        if (callable.w1 <= native::branching::either) return call_branching(callable, code, index, word);
        if (callable.w1 <= native::choosing::all) return call_choosing(callable, code, index, word);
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

// One expression; the `traced` form (of the checked form only, taken while the callback
// takes step events) emits its step events.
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
        if (trace::steps) [[unlikely]]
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

// A function's body, run in its frame (`record`), its return or exit taken. The body of
// `function`, when given, runs by its plan when it has one.
template <bool checked, bool in_place = false>
[[gnu::always_inline]] inline void run_body(const Cell& body, const frame::Record* record,
                                            const Cell* function = nullptr) {
    // The unwinding cannot read it from the body's frame, which keeps no record.
    Cell* const base = stack::base;
    try {
        if (checked || !function || !hooks::run_plan(*function, body)) run_block_here<checked>(body, true, in_place);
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

// The body of a method in the shared form, run on the body its call takes (while a trace
// callback may see it, the method's own).
template <bool checked, bool in_place>
[[gnu::noinline]] void run_shared_body(const Cell& function, const frame::Record* record) {
    struct Done {
        Cell body;
        bool returned = false;
        ~Done() { function::shared_call_done(body, returned); }
    } done{function::shared_body_for_call(function, checked)};
    if (checked && trace::body_watched(function.header)) [[unlikely]]
        run_scoped_body(function, done.body, record);
    else
        run_body<checked, in_place>(done.body, record);
    done.returned = true;
}

// The body of a function that has a plan, its entry's copy of the body cell marked so.
template <bool in_place>
ZEL_HOT_INLINE void run_planned_body(const Cell& function, const Cell& marked, const frame::Record* record) {
    Cell body = marked;
    body.header = header_of(Type::block);
    run_body<false, in_place>(body, record, &function);
}

// The attributes and the library flag of a function change nothing while no callback is
// installed: its body runs as it stands.
template <bool checked, bool in_place>
ZEL_HOT_INLINE void call_function_in(const Cell& function, const frame::Record* record, const Cell* known_body) {
    const auto fn = as_function(function);
    frame::start_body(fn.context);
    // The library's mod and modulo on two integers or two floats: their answer without
    // their bodies (remainders.h), which nothing traces here.
    if (!checked && remainders::adopted(function)) [[unlikely]] {
        Cell answer;
        if (remainders::computed(function, stack::base[0], stack::base[1], answer)) {
            stack::set_only_result(answer);
            return;
        }
    }
    Cell body = known_body ? *known_body : function::record_cells(function)[function::record::body];
    if (body.header != header_of(Type::block)) [[unlikely]] {
        // A planned body (marked so by its entry) runs by its plan; a block with a flag of
        // its header runs as a block. A boot image body still pending is read at the
        // function's first call; a method in the shared form runs the body its call takes.
        if (!checked && body.header == (header_of(Type::block) | planned_body))
            return run_planned_body<in_place>(function, body, record);
        if (body.is(Type::block)) {
            // The tracer's events hand a planned body's blocks out.
            if (body.header & planned_body) memory::expose_code(as_series(body).node);
            body.header = header_of(Type::block);
        } else if (body.is(Type::integer)) {
            body = *function::record_cell(function, function::record::body);
        } else if (body.is(Type::object)) {
            return run_shared_body<checked, in_place>(function, record);
        }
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

void resume_block(Node n, u32 index, Cell* left) {
    const Code code{n};
    if (left) index = infix_lookahead<false>(code, index, left);
    else index = eval_expr<false>(code, index);
    while (!exits::exiting && index < length(n)) {
        as_series(*position).index = index;
        stack::top = stack::base;
        index = eval_expr<false>(code, index);
    }
}

void returned(u32 frame_index, Cell* base, const Cell& value) {
    const Cell result = value;
    frame::unwind_to(frame_index + 1);
    stack::base = base;
    stack::set_only_result(result);
}

void run_started_body(const Cell& body) {
    const Cell block = body;
    run_body<false>(block, frame::top());
}

void call_operator_entry(const Cell& op, const Cell& word) {
    const Cell callable = unwrapped(op);
    const Cell& left_entry = cells(spec_cache::built(op))[1];
    if (!spec_cache::accepts(left_entry, stack::base->type()))
        expect_arg(Call{callable, word, Code{}, 0, true, 0}, *stack::base);
    call_numbered(callable, unused_refinements);
}

void eval_block(const Cell& block, bool to_result) {
    if (trace::state.installed) [[unlikely]]
        run_block<true>(block, to_result);
    else
        run_block<false>(block, to_result);
}

void eval_loop_body(const Cell& block) {
    if (trace::state.installed || !caches_on || (buffer(as_series(block).node)->flags & bufferflag::library_code))
        [[unlikely]] {
        eval_block(block, false);
        return;
    }
    block_run<false, false, false, true>(block, false, false);
}

void eval_branching(u32 which) {
    const u32 chosen = chosen_branch(which, stack::base[0]);
    if (!chosen) *stack::base = none_cell;
    else if (trace::state.installed || !caches_on) [[unlikely]] eval_block(stack::base[chosen], true);
    else run_branch(stack::base[chosen]);
}

u32 eval_expression(const Code& code, u32 index, bool infix, bool literal_callables) {
    if (trace::state.installed) [[unlikely]] {
        if (trace::steps) [[unlikely]]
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
    memory::run_native([&] { fn(routine, stack::base, result); });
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
    memory::run_native([&] { return select(&target, &element, &changed, step); });
}

template <bool checked>
u32 eval_path_in(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value, bool case_) {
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
    // A map read or set by one key that is a value or a get-word (`m/key`, `m/:k`, `m/:k:
    // v`) takes the walk's one step straight: the same action with what it reads of the
    // step. A paren or a key left unset takes the walk, and so does every path traced.
    if (!tracing<checked>() && start->is(Type::map) && first + 2 == length(elements)) {
        Cell key = cells(elements)[first + 1];
        if (key.is(Type::get_word)) key = *word_slot(key);
        if (!key.is(Type::paren) && !key.is(Type::unset)) {
            PathStep step;
            step.path = &path;
            step.case_ = case_;
            memory::run_native([&] { map::eval_path(start, &key, mode == PathMode::set ? value : nullptr, step); });
            stack::top = start + 1;
            return index;
        }
    }
    Cell owner = none_cell;
    Cell previous = head;
    u32 k = first;
    // Whether `previous` is already bound to the object `owner`, as a method's name is.
    bool named = false;
    // An object's field named by a word (`o/x`, `o/x: v`) takes the walk's one step straight,
    // as the map's key above: the object's own step, with what the walk would give it. A
    // field holding a function, in a path that calls it, goes on into the walk to be called.
    // With the caches off every path takes the walk. Outside set mode the word is bound to
    // the object first, as a method's name is bound for its call: the step then finds the
    // field through it, and a method's call names it without looking for it again.
    if (!tracing<checked>() && caches_on && start->is(Type::object) && first + 2 == length(elements)) {
        Cell key = cells(elements)[first + 1];
        if (key.is(Type::word)) {
            if (mode != PathMode::set) named = context::bind_word(as_object(*start).context, key) >= 0;
            PathStep step;
            step.path = &path;
            step.element_index = 1;
            step.case_ = case_;
            step.get = mode == PathMode::get;
            step.last = true;
            owner = *start;
            const Cell* result = object::eval_path(start, &key, mode == PathMode::set ? value : nullptr, step);
            if (result != start) *start = *result;
            if (mode != PathMode::plain || !is_callable(start->type())) {
                stack::top = start + 1;
                return index;
            }
            previous = key;
            k = first + 1;
        }
    }
    for (;; ++k) {
        // A function met further along is a value to get or set; only a plain path calls it.
        if (is_callable(start->type()) && (k == first || mode == PathMode::plain)) {
            if (mode == PathMode::get) raise(ErrorId::script_invalid_path_get, &path);
            if (mode == PathMode::set) raise(ErrorId::script_invalid_path_set, &path);
            const Cell callable = *start;
            const PathCall call{path, k};
            stack::top = start;
            // A method is named by its field's word, bound to its object, so that an error's
            // call trace finds the function there and lists it.
            Cell name = previous;
            if (owner.is(Type::object) && name.is(Type::word) && !named) context::bind_word(as_object(owner).context, name);
            // A function named by a word is called as one at a path's head is.
            index = callable.is(Type::function) && name.is(Type::word)
                        ? call_by_path<checked>(callable, code, index, name, call)
                        : call_value_in<checked>(callable, code, index, name, &call);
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
        step.element_index = static_cast<i32>(k + 1 - first);
        step.case_ = case_;
        step.get = mode == PathMode::get;
        step.last = last;
        const bool setting = mode == PathMode::set && last;
        const Cell holder = owner;
        owner = *start;
        const Cell* result = memory::run_native([&] { return select(start, &selector, setting ? value : nullptr, step); });
        if (result != start) *start = *result;
        if (setting && held_in_cell(owner.type())) {
            store_back(*start, k == first ? &head : nullptr, holder, previous, path, step);
        }
        previous = selector;
        named = false;
    }
    stack::top = start + 1;
    emit<checked>(trace::event::exit, elements, length(elements), start);
    return index;
}

}  // namespace

u32 eval_path(const Cell& path, const Code& code, u32 index, PathMode mode, const Cell* value, bool case_) {
    if (trace::state.installed) [[unlikely]]
        return eval_path_in<true>(path, code, index, mode, value, case_);
    return eval_path_in<false>(path, code, index, mode, value, case_);
}

}  // namespace zel::interp
