#include "runtime/eval/plan.h"

#include <memory>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/quick-paths.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/eval/stack.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/native-stack.h"
#include "runtime/memory/series-buffer.h"

namespace zel::interp::plan {

namespace {

using namespace quick;

// What a step is: a value standing in the code, a word of the function's own context, an
// operator over two steps (the common one over such a word and a value its right operand
// takes, `n - 1`, with both at hand in the step), a paren, a call of the function itself.
enum class Kind : u8 { value, local, op, local_op_value, paren, call };

// A word the plan relies on: its slot holds `seen` when the plan may go on. Its slot is kept
// while no buffer moves (Plan::moves); a word without one reads `no_slot`, which no value
// it relies on equals.
constexpr Cell no_slot{};
struct Guard {
    Cell word;
    Cell seen;
    const Cell* slot = &no_slot;
};

struct Plan;
struct Step;
enum class Status { ok, declined, handed, exiting };
using Run = Status (*)(const Plan&, const Step&, Cell*);

struct Step {
    Kind kind;
    Run run = nullptr;  // how its value is pushed
    bool pure = false;  // takes nothing but values and operators computed on the spot
    bool leaf = false;  // a value or a word of the function's own
    const Step* left = nullptr;  // op: its operands; paren: its expression; call: its argument
    const Step* right = nullptr;
    u32 local = 0;
    const Guard* guard = nullptr;  // op, call: its word's guard
    Cell value{};
    const Inline* how = nullptr;
    bool integers = false;  // op: whether its right operand may be an integer! or a float!
    bool floats = false;
    Cell right_types{};
    Cell position{};  // paren: its block; call: the position in force when it is made
    Node code = 0;    // op: the block of its word and the word's index
    u32 index = 0;
};

// A body that is one call of either or if whose condition takes only values and operators
// computed on the spot, and whose branches are blocks of one expression each.
struct Plan {
    Node context = 0;
    Node owner = 0;  // the word context a call's frame takes, 0: the calling word's
    u32 locals = 0;
    Cell parameter{};  // the one parameter's entry
    bool any_type = false;
    const Guard* branching = nullptr;  // the guard of either or if
    u32 which = 0;
    Cell condition_types{};
    const Step* condition = nullptr;
    u32 branch_count = 0;
    Cell blocks[2]{};     // the branches' positions
    Cell arguments[2]{};  // and their cells as the code holds them
    const Step* branches[2]{};
    Cell position{};  // the body at its index
    static constexpr u32 max_steps = 64;
    static constexpr u32 max_guards = 16;
    std::vector<Step> steps;
    mutable Guard guards[max_guards];
    u32 guard_count = 0;
    mutable u32 moves = 0;  // the buffer moves counted when the guards' slots were found
    // The blocks decoded as code, and the hand-outs counted when they were last found whole.
    static constexpr u32 max_blocks = 8;
    Node blocks_decoded[max_blocks]{};
    u32 block_count = 0;
    mutable u32 exposures = 0;
    mutable bool dead = false;
    Node body = 0;
    std::unique_ptr<Plan> next;
};

// The plans, each of its body's node, in a list that owns them. A plan lives while its body
// does (the collector's weak callback drops it after), so none is dropped while it runs; it
// keeps the values its guards compare with alive, so that no node they name is reused while
// it lives. A small table in front of the list finds the plan of a body called last
// without a walk; it keeps bodies that take no plan too.
std::unique_ptr<Plan> first_plan;
struct Recent {
    Node body = 0;
    const Plan* plan = nullptr;
};
constexpr u32 recent_count = 64;
Recent recent[recent_count];

// The values guards compare with, but for the function a plan calls itself through, whose
// body is the plan's own: it lives as long as the plan.
void mark_plans(void*) {
    for (const Plan* plan = first_plan.get(); plan; plan = plan->next.get()) {
        for (u32 k = 0; k < plan->guard_count; ++k) {
            const Cell& seen = plan->guards[k].seen;
            if (!seen.is(Type::function)) gc::mark_cells(&seen, &seen + 1);
        }
    }
}

void drop_dead_plans(void*) {
    for (Recent& r : recent)
        if (r.body && !gc::is_marked(r.body)) r = {};
    std::unique_ptr<Plan>* link = &first_plan;
    while (*link) {
        if (gc::is_marked((*link)->body)) link = &(*link)->next;
        else *link = std::move((*link)->next);
    }
}

Status push_pure(const Plan& p, const Step& s, Cell* args);
Status push_paren(const Plan& p, const Step& s, Cell* args);
Status push_call(const Plan& p, const Step& s, Cell* args);
Status push_op(const Plan& p, const Step& s, Cell* args);

// A plan dies for good: its count of hand-outs is left behind the count, so that every
// later run asks still_whole, which answers that it is dead.
void die(const Plan& p) {
    p.dead = true;
    p.exposures = memory::code_exposures - 1;
}

// Whether the plan still holds after a hand-out: none of its blocks was handed out.
[[gnu::noinline]] bool still_whole(const Plan& p) {
    if (p.dead) return false;
    for (u32 k = 0; k < p.block_count; ++k) {
        if (buffer(p.blocks_decoded[k])->flags & bufferflag::code_exposed) {
            die(p);
            return false;
        }
    }
    p.exposures = memory::code_exposures;
    return true;
}

// The evaluator runs (some of) a planned body: it may hand its blocks to any code, so the
// plan dies.
[[gnu::noinline]] void give_up(const Plan& p) {
    memory::expose_code(p.blocks_decoded[0]);
    die(p);
}

ZEL_HOT_INLINE bool alive(const Plan& p) { return p.exposures == memory::code_exposures || still_whole(p); }

[[gnu::noinline]] void find_slots(const Plan& p) {
    for (u32 k = 0; k < p.guard_count; ++k) {
        const Cell* const slot = LiveSlots{}.of(p.guards[k].word);
        p.guards[k].slot = slot ? slot : &no_slot;
    }
    p.moves = memory::moves;
}

// Finds the guards' slots again after a buffer moved. Called where a run of the plan starts
// and after anything it calls: nothing moves buffers between.
ZEL_HOT_INLINE void refresh(const Plan& p) {
    if (p.moves != memory::moves) [[unlikely]]
        find_slots(p);
}

ZEL_HOT_INLINE bool holds(const Guard* g) {
    return same_cell(*g->slot, g->seen);
}

// The room a planned call's frames and cells take up to its next call, with what an
// operator's call asks: short of it, the evaluator runs the body, and overflows where it
// would.
ZEL_HOT_INLINE bool room() {
    return !native_stack::low() && stack::end - stack::top >= 16 && frame::limit_ - frame::top_ >= 8;
}

ZEL_HOT_INLINE bool takes_right(const Step& s, const Cell& right) {
    return right.is(Type::integer) ? s.integers : right.is(Type::float_) && s.floats;
}

bool nested_pure(const Plan& p, const Step& s, const Cell* args, Cell& out);

// The value of a pure step, or false when it takes the evaluator. An operator's operand
// that is not a number makes it decline: no plain check is needed there.
ZEL_HOT_INLINE bool pure(const Plan& p, const Step& s, const Cell* args, Cell& out) {
    if (s.kind == Kind::local_op_value) {
        if (!holds(s.guard)) return false;
        out = args[s.local];
        return compute_inline<false>(*s.how, s.value, out);
    }
    if (s.kind == Kind::local) {
        const Cell& v = args[s.local];
        if (!plain_value(v.type())) return false;
        out = v;
        return true;
    }
    if (s.kind == Kind::value) {
        out = s.value;
        return true;
    }
    if (!s.left->leaf || !s.right->leaf) return nested_pure(p, s, args, out);
    const Cell& left = s.left->kind == Kind::value ? s.left->value : args[s.left->local];
    const Cell& right = s.right->kind == Kind::value ? s.right->value : args[s.right->local];
    if (!holds(s.guard) || !takes_right(s, right)) return false;
    out = left;
    return compute_inline<false>(*s.how, right, out);
}

[[gnu::noinline]] bool nested_pure(const Plan& p, const Step& s, const Cell* args, Cell& out) {
    Cell left, right;
    if (!pure(p, *s.left, args, left) || !holds(s.guard) || !pure(p, *s.right, args, right) ||
        !takes_right(s, right))
        return false;
    out = left;
    return compute_inline<false>(*s.how, right, out);
}

Status push_value(const Plan& p, const Step& s, Cell* args);
bool run_planned(const Plan& p, Cell* args);

// A pure step's value pushed.
Status push_pure(const Plan& p, const Step& s, Cell* args) {
    Cell v;
    if (!pure(p, s, args, v)) return Status::declined;
    stack::push(v);
    return Status::ok;
}

// A call of the function itself, its value pushed.
Status push_call(const Plan& p, const Step& s, Cell* args) {
    Cell argument;
    if (!holds(s.guard) || !room() || !alive(p) || !pure(p, *s.left, args, argument)) return Status::declined;
    if (p.any_type ? argument.is(Type::unset) : !spec_cache::accepts(p.parameter, argument.type()))
        return Status::declined;
    *position = s.position;
    Cell* const slot = stack::top;
    const Guard& g = *s.guard;
    slot[0] = g.seen;
    stack::top = slot + 1;
    frame::open_interp_function(g.word, p.context);
    if (p.owner) frame::top()->word_context = p.owner;
    Cell* const base = stack::base;
    base[0] = argument;
    stack::top = base + 1;
    if (p.locals) {
        *stack::top++ = false_cell;
        for (u32 l = 1; l < p.locals; ++l) *stack::top++ = none_cell;
    }
    frame::start_body(p.context);
    try {
        if (!run_planned(p, base)) {
            give_up(p);
            run_started_body(function::record_cells(g.seen)[function::record::body]);
        }
    } catch (const ExitThrow& t) {
        const u32 frame_index = frame::index_of(frame::top());
        if (!exits::aimed_at(t, frame_index, ThrowCode::return_, ThrowCode::exit)) throw;
        returned(frame_index, base, t.value);
    }
    if (exits::exiting) [[unlikely]] {
        const u32 frame_index = frame::index_of(frame::top());
        if (!exits::take(frame_index, ThrowCode::return_, ThrowCode::exit)) return Status::exiting;
        returned(frame_index, base, exits::status.value);
    }
    frame::set_values(p.context, frame::top()->saved_values);
    frame::close_into(slot);
    return Status::ok;
}

// A block's one expression run in the block's frame, its value at the frame's base; what
// the plan cannot take goes to the evaluator from where it stopped.
Status run_in_block(const Plan& p, const Step& s, Cell* args, const Cell& block) {
    const Status status = push_value(p, s, args);
    if (status == Status::declined) {
        give_up(p);
        resume_block(as_series(block).node, as_series(block).index, nullptr);
    }
    return exits::exiting ? Status::exiting : Status::ok;
}

Status push_paren(const Plan& p, const Step& s, Cell* args) {
    const PositionGuard guard;
    frame::Block frame;
    *position = s.position;
    if (run_in_block(p, *s.left, args, s.position) == Status::exiting) return Status::exiting;
    frame.close();
    return Status::ok;
}

[[noreturn]] void expect_right(const Step& s, const Cell& value) {
    const Guard& g = *s.guard;
    const Cell type = datatype::of(value.type());
    const Cell parameter = frame::parameter_word(native::unwrapped(g.seen), 1);
    raise(ErrorId::script_expect_arg, &g.word, &type, &parameter);
}

// The evaluator goes on from the operator `s`, its left operand at `left`.
Status hand_over(const Plan& p, const Step& s, Cell* left) {
    give_up(p);
    resume_block(s.code, s.index, left);
    return exits::exiting ? Status::exiting : Status::handed;
}

// An operator over a left operand that may run code: its word is read after it.
Status push_op(const Plan& p, const Step& s, Cell* args) {
    Cell* const left = stack::top;
    const Status status = push_value(p, *s.left, args);
    if (status != Status::ok) return status;
    if (!s.left->pure) refresh(p);
    const Step& r = *s.right;
    if (!holds(s.guard)) return hand_over(p, s, left);
    if (r.pure) {
        Cell right;
        if (pure(p, r, args, right) && takes_right(s, right) && compute_inline<false>(*s.how, right, *left))
            return Status::ok;
        return hand_over(p, s, left);
    }
    // The right operand is a call: made in the operator's frame, as the evaluator makes it.
    const Guard& g = *s.guard;
    frame::open_interp_native(g.word);
    stack::base = left;
    const Status called = push_value(p, r, args);
    if (called == Status::exiting) return called;
    if (called == Status::declined) {
        // Nothing ran since the operator's word was read: the evaluator takes the operator.
        frame::close();
        return hand_over(p, s, left);
    }
    if (!spec_cache::accepts(s.right_types, left[1].type())) expect_right(s, left[1]);
    if (!compute_inline(*s.how, left[1], *left)) call_operator_entry(g.seen, g.word);
    frame::close();
    return Status::ok;
}

Status push_value(const Plan& p, const Step& s, Cell* args) { return s.run(p, s, args); }

// The value of a body that ends at `args`, its frame's base, as a body's run leaves it.
ZEL_HOT_INLINE bool body_value(Cell* args, const Cell& value) {
    args[0] = value;
    stack::base = args;
    stack::top = args + 1;
    return true;
}

// The body's run; false, nothing done, when the evaluator is to run it. The caller has
// checked the room.
bool run_planned(const Plan& p, Cell* args) {
    refresh(p);
    Cell condition;
    if (!holds(p.branching) || !pure(p, *p.condition, args, condition) ||
        !spec_cache::accepts(p.condition_types, condition.type()))
        return false;
    const bool truth = logic::truthy(condition);
    const u32 chosen = p.branch_count == 2 ? (truth ? 0 : 1) : (truth == (p.which == native::branching::if_) ? 0 : 2);
    if (chosen == 2) return body_value(args, none_cell);
    const Step& e = *p.branches[chosen];
    if (e.pure) {
        Cell v;
        return pure(p, e, args, v) && body_value(args, v);
    }
    // The body's frame, the native's, then the branch's, as the evaluator opens them.
    const PositionGuard body_position;
    frame::Block body_frame;
    *position = p.position;
    Cell* const slot = stack::top;
    slot[0] = p.branching->seen;
    slot[1] = condition;
    stack::top = slot + 1;
    frame::open_interp_native(p.branching->word);
    stack::base[1] = p.arguments[0];
    if (p.branch_count == 2) stack::base[2] = p.arguments[1];
    stack::top = stack::base + p.branch_count + 1;
    {
        const PositionGuard branch_position;
        frame::Block branch_frame;
        *position = p.blocks[chosen];
        if (run_in_block(p, e, args, p.blocks[chosen]) == Status::exiting) return true;
        branch_frame.close_return();
    }
    frame::close_into(slot);
    return body_value(args, *slot);
}

// Decoding. Each answers false for a shape the plans do not take.
struct Decoder {
    Plan& p;
    Node body;

    bool decoded(Node n) {
        if (buffer(n)->flags & bufferflag::code_exposed) return false;
        for (u32 k = 0; k < p.block_count; ++k)
            if (p.blocks_decoded[k] == n) return true;
        if (p.block_count == Plan::max_blocks) return false;
        p.blocks_decoded[p.block_count++] = n;
        return true;
    }

    bool add(Step s, const Step*& out) {
        if (p.steps.size() == Plan::max_steps) return false;
        s.run = s.pure ? push_pure : s.kind == Kind::paren ? push_paren : s.kind == Kind::call ? push_call : push_op;
        p.steps.push_back(s);
        out = &p.steps.back();
        return true;
    }
    // The guard of a word; false when the plan has no room for another.
    bool guard(const Cell& word, const Cell& seen, const Guard*& out) {
        if (p.guard_count == Plan::max_guards) return false;
        p.guards[p.guard_count] = {word, seen};
        out = &p.guards[p.guard_count++];
        return true;
    }

    bool term(Node n, u32& index, u32 tail, const Cell& at, const Step*& out) {
        if (index >= tail) return false;
        const Cell item = cells(n)[index];
        Step s{};
        if (item.is(Type::integer)) {
            s.kind = Kind::value;
            s.pure = true;
            s.leaf = true;
            s.value = item;
            ++index;
        } else if (item.is(Type::paren)) {
            const Node inner = as_series(item).node;
            u32 i = as_series(item).index;
            const Cell position = block_cell(inner, i);
            if (!decoded(inner) || !expression(inner, i, length(inner), position, s.left) || i != length(inner)) return false;
            s.kind = Kind::paren;
            s.position = position;
            ++index;
        } else if (item.is(Type::word) && as_word(item).context == p.context) {
            s.kind = Kind::local;
            s.pure = true;
            s.leaf = true;
            s.local = as_word(item).index;
            ++index;
        } else if (const Cell* callee = called_word(item)) {
            if (!callee->is(Type::function) || function::is_shared_method(*callee)) return false;
            const Cell& b = function::record_cells(*callee)[function::record::body];
            if (!b.is(Type::block) || as_series(b).node != body) return false;
            s.kind = Kind::call;
            if (!guard(item, *callee, s.guard)) return false;
            s.position = at;
            ++index;
            if (!expression(n, index, tail, at, s.left) || !s.left->pure) return false;
        } else {
            return false;
        }
        return add(s, out);
    }

    bool expression(Node n, u32& index, u32 tail, const Cell& at, const Step*& out) {
        if (!term(n, index, tail, at, out)) return false;
        while (index < tail) {
            const Cell word = cells(n)[index];
            const Cell* const op = op_value(word);
            if (!op) return true;
            const OperatorSpec* spec = operator_spec(*op);
            if (!spec || !spec->binary) return false;
            Step s{};
            s.kind = Kind::op;
            if (!guard(word, *op, s.guard)) return false;
            s.how = spec->how;
            s.integers = spec->integers;
            s.floats = spec->floats;
            s.right_types = spec->right;
            s.code = n;
            s.index = index;
            s.left = out;
            ++index;
            if (!term(n, index, tail, at, s.right)) return false;
            s.pure = s.left->pure && s.right->pure;
            if (s.left->kind == Kind::local && s.right->kind == Kind::value && takes_right(s, s.right->value)) {
                s.kind = Kind::local_op_value;
                s.local = s.left->local;
                s.value = s.right->value;
            }
            if (!add(s, out)) return false;
        }
        return true;
    }

    bool branch(const Cell& block, const Step*& out) {
        if (!block.is(Type::block)) return false;
        const Node n = as_series(block).node;
        u32 i = as_series(block).index;
        return decoded(n) && expression(n, i, length(n), block_cell(n, i), out) && i == length(n);
    }

    bool decode(const Cell& function, const Cell& block) {
        p.steps.reserve(Plan::max_steps);
        const Node cache = spec_cache::built(function);
        if (!cache || (buffer(body)->flags & bufferflag::library_code)) return false;
        const Cell info = cells(cache)[0];
        if (!spec_cache::all_evaluated(info) || as_info(info).mandatory != 1) return false;
        p.context = as_function(function).context;
        const Cell& owner = function::record_value(function, function::record::second);
        p.owner = owner.is(Type::integer) ? static_cast<Node>(as_integer(owner).value) : 0;
        p.locals = as_info(info).locals;
        p.parameter = cells(cache)[1];
        p.any_type = spec_cache::takes_any_type(info);
        u32 i = as_series(block).index;
        const u32 tail = length(body);
        if (i >= tail || !decoded(body)) return false;
        p.exposures = memory::code_exposures;
        const Cell word = cells(body)[i];
        const Cell* const native = called_word(word);
        if (!native || !native->is(Type::native) || native->w1 > native::branching::either ||
            native->w1 == native::branching::unless)
            return false;
        const Branching& entry = branching_of(*native);
        if (!entry.count) return false;
        if (!guard(word, *native, p.branching)) return false;
        p.which = native->w1;
        p.condition_types = entry.condition;
        p.branch_count = entry.count - 1;
        p.position = block_cell(body, i);
        ++i;
        if (!expression(body, i, tail, p.position, p.condition) || !p.condition->pure) return false;
        if (i + p.branch_count != tail) return false;
        for (u32 b = 0; b < p.branch_count; ++b) {
            const Cell block_at = cells(body)[i + b];
            if (!branch(block_at, p.branches[b])) return false;
            p.blocks[b] = block_cell(as_series(block_at).node, as_series(block_at).index);
            p.arguments[b] = block_at;
        }
        return true;
    }
};

}  // namespace

namespace {

// The plan of a body, decoded at its first need; null for a body that takes none.
const Plan* plan_of(const Cell& function, const Cell& body) {
    const Node n = as_series(body).node;
    Recent& r = recent[n % recent_count];
    if (r.body == n) return r.plan;
    const Plan* found = nullptr;
    for (const Plan* plan = first_plan.get(); plan && !found; plan = plan->next.get())
        if (plan->body == n) found = plan;
    if (!found) {
        auto plan = std::make_unique<Plan>();
        if (Decoder{*plan, n}.decode(function, body)) {
            plan->body = n;
            plan->next = std::move(first_plan);
            first_plan = std::move(plan);
            found = first_plan.get();
        }
    }
    r = {n, found};
    return found;
}

}  // namespace

void init() {
    gc::add_mark_callback(mark_plans);
    gc::add_weak_callback(drop_dead_plans);
}

bool consider(const Cell& function, const Cell& body) {
    return body.is(Type::block) && !function::is_shared_method(function) && spec_cache::built(function) &&
           plan_of(function, body);
}

bool run_body(const Cell& function, const Cell& body) {
    if (!caches_on || function::is_shared_method(function)) return false;
    const Plan* const p = plan_of(function, body);
    if (!p || !alive(*p)) return false;
    if (room() && run_planned(*p, stack::base)) return true;
    give_up(*p);
    return false;
}

}  // namespace zel::interp::plan
