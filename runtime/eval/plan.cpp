#include "runtime/eval/plan.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/at-hand.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/interpreter/handover.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/eval/stack.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/native-stack.h"
#include "runtime/memory/series-buffer.h"

namespace zel::interp::plan {

namespace {

using namespace quick;
using spec_cache::as_refinement;

// What a step is: a value standing in the code, a word of the function's own context, an
// operator over two steps (the common one over such a word and a value its right operand
// takes, `n - 1`, with both at hand in the step), a paren, a call of the function itself, a
// call through a path of a function its head word holds.
enum class Kind : u8 { value, local, op, local_op_value, paren, call, path_call };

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
struct Callee;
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
    const Guard* guard = nullptr;  // op, call, path_call: its word's guard
    const Callee* callee = nullptr;  // path_call: the call's frame
    Cell value{};
    const Inline* how = nullptr;
    bool integers = false;  // op: whether its right operand may be an integer! or a float!
    bool floats = false;
    Cell right_types{};
    Cell position{};  // paren: its block; call, path_call: the position in force when it is made
    Node code = 0;    // op: the block of its word and the word's index
    u32 index = 0;
};

// The frame a call through a path lays out for its function, the refinements the path
// names resolved when planned: its cells as the evaluator's fetch leaves them but for the
// arguments' (the refinements' flags, the slots of their parameters, the locals), and for
// each argument, in the order the evaluator takes them, its expression, its slot and the
// types its parameter takes.
struct Callee {
    static constexpr u32 max_cells = 15;
    static constexpr u32 max_arguments = 8;
    Node context = 0;
    Node owner = 0;  // the word context its frame takes, 0: the head word's
    Cell body{};
    Cell frame[max_cells];
    u32 cells = 0;
    u32 argument_count = 0;
    const Step* arguments[max_arguments]{};
    u32 slots[max_arguments]{};
    Cell types[max_arguments]{};
};

// A statement of a planned body: an expression; a set-word of the function's own context
// over a pure expression; or, in the body, a call of either or if whose condition is pure
// and whose branches are blocks of one statement each (of the first two kinds, or a call of
// exit, or of return over a pure expression, which ends the body's run with its value).
struct Statement {
    enum class Kind : u8 { expression, set, branching, exiting };
    Kind kind = Kind::expression;
    // An expression that needs frames; also set on a call of return or exit, which the runs
    // take apart from the statements they run without frames, where only those look.
    bool framed = false;
    const Step* value = nullptr;  // its expression; a branching's condition; return's argument (exit: none)
    u32 local = 0;                // set: the word's slot
    // The word that follows it, which the evaluator reads for an operator before the
    // statement's value is done (before a set-word's store, before the call whose last
    // argument it follows); a guard of a word it relies on, or a word of the function's own
    // (its slot).
    bool followed = false;
    const Guard* follower = nullptr;
    u32 follower_local = 0;
    const Guard* branching = nullptr;  // the guard of either or if; exiting: of return or exit
    u8 chosen[2]{};  // the branch a false and a true condition choose; 2 for none
    Cell condition_types{};  // exiting: the types return's parameter takes
    // Whether the condition's type is to be tested: a comparison's logic! value that the
    // native takes is not.
    bool tested = true;
    u32 branch_count = 0;
    Cell blocks[2]{};     // the branches' positions
    Cell arguments[2]{};  // and their cells as the code holds them
    const Statement* branches[2]{};
    Cell position{};  // its block at its index
};

// A body of statements, each of which takes only values, words of the function's own,
// operators, parens, calls of the function itself and calls through paths.
struct Plan {
    Node context = 0;
    Node owner = 0;  // the word context a call's frame takes, 0: the calling word's
    u32 locals = 0;
    bool one_parameter = false;  // of an evaluated parameter and nothing else: it may call itself
    Cell parameter{};  // the one parameter's entry
    bool any_type = false;
    static constexpr u32 max_steps = 64;
    static constexpr u32 max_guards = 16;
    static constexpr u32 max_statements = 16;
    std::vector<Step> steps;
    Statement statements[max_statements];  // the body's
    u32 statement_count = 0;
    // The body's shape, which picks its run: one branching statement (fib's) whose branches
    // neither return nor exit, one expression that needs frames (a call's,
    // `scale/plus x 1`), or any other.
    enum class Shape : u8 { statements, single_branching, single_framed };
    Shape shape = Shape::statements;
    std::vector<Statement> branch_statements;
    static constexpr u32 max_callees = 4;
    std::vector<Callee> callees;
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
// does (the collector's weak callback drops it after), so none is dropped while it runs. No
// node its guards compare with is reused while it lives: it keeps their values alive, but
// for functions, which would keep each other alive through the plans of two that call each
// other; a guard on a function found dead forgets it instead. A small table in front of the
// list finds the plan of a body called last without a walk; it keeps bodies that take no
// plan too, and those that wait on a callee's parameter block cache: they are decoded again
// once another cache is built.
std::unique_ptr<Plan> first_plan;
struct Recent {
    Node body = 0;
    const Plan* plan = nullptr;
    bool waiting = false;
    u32 builds = 0;  // the caches built when it was last decoded
};
constexpr u32 recent_count = 64;
Recent recent[recent_count];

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
    // A function's record is the node no live function shares: a guard without one (0)
    // never holds again.
    for (const Plan* plan = first_plan.get(); plan; plan = plan->next.get()) {
        for (u32 k = 0; k < plan->guard_count; ++k) {
            Cell& seen = plan->guards[k].seen;
            if (seen.is(Type::function) && as_function(seen).record && !gc::is_marked(as_function(seen).record))
                as_function(seen).record = 0;
        }
    }
}

Status push_pure(const Plan& p, const Step& s, Cell* args);
Status push_paren(const Plan& p, const Step& s, Cell* args);
Status push_call(const Plan& p, const Step& s, Cell* args);
Status push_path_call(const Plan& p, const Step& s, Cell* args);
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
constexpr u32 room_cells = 16;
ZEL_HOT_INLINE bool room() {
    return !native_stack::low() && stack::end - stack::top >= room_cells && frame::limit_ - frame::top_ >= 8;
}
static_assert(1 + Callee::max_cells <= room_cells, "a call through a path lays out its callable and frame in the room");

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
ZEL_HOT_INLINE bool run_planned(const Plan& p, Cell* args);
const Plan* find_plan(const Cell& function, const Cell& body);

// The plan of a body, decoded at its first need, or again when it waits on a callee's cache
// and another was built since; null for a body that takes none (yet).
ZEL_HOT_INLINE const Plan* plan_of(const Cell& function, const Cell& body) {
    const Node n = as_series(body).node;
    const Recent& r = recent[n % recent_count];
    if (r.body == n && !(r.waiting && r.builds != spec_cache::builds)) [[likely]]
        return r.plan;
    return find_plan(function, body);
}

// Runs a started body, whose arguments start at `base`, by its plan `p` when it has one,
// still whole: false, nothing done, when the evaluator is to run it.
ZEL_HOT_INLINE bool run_by(const Plan* p, Cell* base) {
    if (!p || !alive(*p)) return false;
    refresh(*p);
    if (room() && run_planned(*p, base)) return true;
    give_up(*p);
    return false;
}

// A pure step's value pushed.
Status push_pure(const Plan& p, const Step& s, Cell* args) {
    Cell v;
    if (!pure(p, s, args, v)) return Status::declined;
    stack::push(v);
    return Status::ok;
}

// A return or exit thrown from the body of a call a plan made, whose frame is the top one
// and whose arguments start at `base`: taken when aimed at that frame, else passed on.
ZEL_HOT_INLINE void return_at(const ExitThrow& t, Cell* base) {
    const u32 frame_index = frame::index_of(frame::top());
    if (!exits::aimed_at(t, frame_index, ThrowCode::return_, ThrowCode::exit)) throw;
    returned(frame_index, base, t.value);
}

// After the body of such a call: a return or exit in flight aimed at its frame taken, the
// values of the function's context put back, the frame closed into the call's slot.
ZEL_HOT_INLINE Status closed(Node context, Cell* slot, Cell* base) {
    if (exits::exiting) [[unlikely]] {
        const u32 frame_index = frame::index_of(frame::top());
        if (!exits::take(frame_index, ThrowCode::return_, ThrowCode::exit)) return Status::exiting;
        returned(frame_index, base, exits::status.value);
    }
    frame::set_values(context, frame::top()->saved_values);
    frame::close_into(slot);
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
        return_at(t, base);
    }
    return closed(p.context, slot, base);
}

// A call through a path of a function, its value pushed. Its arguments are computed into
// their slots above the stack's top before its frame is opened over them: nothing sees
// those cells, nor whether the frame was open while values at hand were taken.
Status push_path_call(const Plan& p, const Step& s, Cell* args) {
    const Callee& c = *s.callee;
    if (!holds(s.guard) || !room()) return Status::declined;
    Cell* const slot = stack::top;
    Cell* const base = slot + 1;
    std::copy_n(c.frame, c.cells, base);
    for (u32 a = 0; a < c.argument_count; ++a) {
        Cell& argument = base[c.slots[a]];
        if (!pure(p, *c.arguments[a], args, argument) || !spec_cache::accepts(c.types[a], argument.type()))
            return Status::declined;
    }
    *position = s.position;
    const Guard& g = *s.guard;
    slot[0] = g.seen;
    stack::top = base;
    frame::open_interp_function(g.word, c.context);
    if (c.owner) frame::top()->word_context = c.owner;
    stack::top = base + c.cells;
    frame::start_body(c.context);
    try {
        if (!run_by(plan_of(g.seen, c.body), base)) run_started_body(c.body);
    } catch (const ExitThrow& t) {
        return_at(t, base);
    }
    return closed(c.context, slot, base);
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

// How a statement's run without frames ended: done, its value taken; declined, nothing
// done, for the evaluator to run it; framed, a branching whose chosen branch needs frames;
// exited, a branching whose chosen branch returns or exits, the body's value taken.
enum class Quick { done, declined, framed, exited };

// Whether the word after a statement is no operator, which would take the statement's last
// value (a set-word's value, a call's last argument, a branch's block) as its left operand.
ZEL_HOT_INLINE bool follower_clear(const Statement& s, const Cell* args) {
    return s.follower ? holds(s.follower) : !args[s.follower_local].is(Type::op);
}

// A statement of a branch, or one that is no branching, run without frames, its value into
// `value`: false, nothing done, when it declines.
ZEL_HOT_INLINE bool quick_simple(const Plan& p, const Statement& s, Cell* args, Cell& value) {
    if (!pure(p, *s.value, args, value)) return false;
    if (s.kind != Statement::Kind::set) return true;
    args[s.local] = value;
    return true;
}

// A branch's call of return or exit, its value (exit's unset) into `value`: false, nothing
// done, when it declines. It ends the body's run as the evaluator's exit would: aimed at the
// function's body, the top record (the plan opens none above it that is still open here),
// which takes the value as its own and pops the block frames above it, which its caller
// closes here; nothing that runs before could see the frames of the native, the branch and
// the call that the evaluator's run would open and its exit pop.
[[gnu::noinline]] bool quick_exit(const Plan& p, const Statement& s, Cell* args, Cell& value) {
    if (!holds(s.branching)) return false;
    if (!s.value) {
        value = unset_cell;
        return true;
    }
    return pure(p, *s.value, args, value) && spec_cache::accepts(s.condition_types, value.type());
}

// A statement run without frames, its value into `value` (which a decline may have
// changed); framed leaves there the condition, and its branch in `chosen`.
ZEL_HOT_INLINE Quick quick_statement(const Plan& p, const Statement& s, Cell* args, Cell& value, u32& chosen) {
    if (s.followed && !follower_clear(s, args)) return Quick::declined;
    if (s.kind == Statement::Kind::branching) {
        if (!holds(s.branching) || !pure(p, *s.value, args, value) ||
            (s.tested && !spec_cache::accepts(s.condition_types, value.type())))
            return Quick::declined;
        chosen = logic::truthy(value) ? s.chosen[1] : s.chosen[0];
        if (chosen == 2) {
            value = none_cell;
            return Quick::done;
        }
        const Statement& branch = *s.branches[chosen];
        if (branch.framed) {
            if (branch.kind != Statement::Kind::exiting) return Quick::framed;
            return quick_exit(p, branch, args, value) ? Quick::exited : Quick::declined;
        }
        return quick_simple(p, branch, args, value) ? Quick::done : Quick::declined;
    }
    if (s.framed) return Quick::framed;
    return quick_simple(p, s, args, value) ? Quick::done : Quick::declined;
}

// A branching statement whose chosen branch needs frames, run in its native's frame and
// the branch's, as the evaluator opens them; its value at the stack's base, the body's
// frame's, where the statement starts.
ZEL_HOT_INLINE Status framed_branching(const Plan& p, const Statement& s, Cell* args, const Cell& condition,
                                       u32 chosen) {
    Cell* const slot = stack::base;
    slot[0] = s.branching->seen;
    slot[1] = condition;
    stack::top = slot + 1;
    frame::open_interp_native(s.branching->word);
    stack::base[1] = s.arguments[0];
    if (s.branch_count == 2) stack::base[2] = s.arguments[1];
    stack::top = stack::base + s.branch_count + 1;
    {
        const PositionGuard branch_position;
        frame::Block branch_frame;
        *position = s.blocks[chosen];
        if (run_in_block(p, *s.branches[chosen]->value, args, s.blocks[chosen]) == Status::exiting)
            return Status::exiting;
        branch_frame.close_return();
    }
    frame::close_into(slot);
    return Status::ok;
}

// The evaluator goes on with the body from the statement `s`, the last statement's value at
// the body's frame's base when there is one (`previous`, its position): the look-ahead
// after that value comes first, at that position, as the evaluator's run makes it.
[[gnu::noinline]] Status hand_over_body(const Plan& p, const Statement& s, const Cell* previous) {
    give_up(p);
    Cell* left = nullptr;
    if (previous) {
        left = stack::base;
        stack::top = left + 1;
        *position = *previous;
    } else {
        stack::top = stack::base;
        *position = s.position;
    }
    resume_block(as_series(s.position).node, as_series(s.position).index, left);
    return exits::exiting ? Status::exiting : Status::handed;
}

// A statement that needs frames and is no branching, run in the body's frame, which the
// caller has opened: its value pushed at the base, or, at a step that declines (which has
// written nothing, so the last value is still at the base), the body from it handed over
// to the evaluator, `previous` the position of the statement before it, when there is one.
ZEL_HOT_INLINE Status framed_value(const Plan& p, const Statement& s, Cell* args, const Cell* previous) {
    stack::top = stack::base;
    const Status status = push_value(p, *s.value, args);
    return status == Status::declined ? hand_over_body(p, s, previous) : status;
}

// The statements from `s` on, the first met with `quick` (its value or condition in `value`,
// its branch in `chosen`), run in the body's frame, which the caller has opened, with the
// last statement's value at its base; each value goes there, and a branch's exit's, which
// ends them.
Status framed_statements(const Plan& p, Cell* args, const Statement* s, Quick quick, Cell& value, u32 chosen) {
    const Statement* const first = p.statements;
    const Statement* const end = first + p.statement_count;
    for (;;) {
        if (quick == Quick::declined) return hand_over_body(p, *s, s == first ? nullptr : &s[-1].position);
        *position = s->position;
        if (quick == Quick::done) {
            *stack::base = value;
            stack::top = stack::base + 1;
        } else if (quick == Quick::exited) {
            *stack::base = value;
            stack::top = stack::base + 1;
            return Status::ok;
        } else if (s->kind == Statement::Kind::branching) {
            stack::top = stack::base;
            if (framed_branching(p, *s, args, value, chosen) == Status::exiting) return Status::exiting;
        } else {
            const Status status = framed_value(p, *s, args, s == first ? nullptr : &s[-1].position);
            if (status != Status::ok) return status;
        }
        if (++s == end) return Status::ok;
        refresh(p);
        quick = quick_statement(p, *s, args, value, chosen);
    }
}

// The statements from `s` on run in the body's frame, as the evaluator runs them, the first
// met with `quick`; `last`, when given, is the value of the statement before it.
[[gnu::noinline]] bool run_framed(const Plan& p, Cell* args, const Statement* s, Quick quick, Cell value,
                                  u32 chosen, const Cell* last) {
    const PositionGuard body_position;
    frame::Block body_frame;
    if (last) *stack::base = *last;
    if (framed_statements(p, args, s, quick, value, chosen) == Status::exiting) return true;
    return body_value(args, *stack::base);
}

// The run of a body of several statements, or of one that is no branching: statements
// that need no frame run without the body's; from the first that does, the rest run in it.
[[gnu::noinline]] bool run_statements(const Plan& p, Cell* args) {
    Cell value, last;
    u32 chosen = 0;
    const Statement* s = p.statements;
    const Statement* const end = s + p.statement_count;
    for (; s != end; ++s) {
        const Quick quick = quick_statement(p, *s, args, value, chosen);
        if (quick == Quick::done) {
            last = value;
            continue;
        }
        if (quick == Quick::exited) [[unlikely]]
            return body_value(args, value);
        if (s == p.statements) {
            if (quick == Quick::declined) return false;
            return run_framed(p, args, s, quick, value, chosen, nullptr);
        }
        return run_framed(p, args, s, quick, value, chosen, &last);
    }
    return body_value(args, last);
}

// A body of one branching statement (fib's), run here, its frames opened only for a branch
// that needs them.
[[gnu::noinline]] bool run_single_branching(const Plan& p, Cell* args) {
    const Statement& s = p.statements[0];
    Cell value;
    if (!holds(s.branching) || !pure(p, *s.value, args, value) ||
        (s.tested && !spec_cache::accepts(s.condition_types, value.type())))
        return false;
    const u32 chosen = logic::truthy(value) ? s.chosen[1] : s.chosen[0];
    if (chosen == 2) return body_value(args, none_cell);
    const Statement& branch = *s.branches[chosen];
    if (!branch.framed) {
        Cell v;
        return quick_simple(p, branch, args, v) && body_value(args, v);
    }
    const PositionGuard body_position;
    frame::Block body_frame;
    *position = s.position;
    if (framed_branching(p, s, args, value, chosen) == Status::exiting) return true;
    return body_value(args, *stack::base);
}

// A body of one expression that needs frames, run in the body's frame as framed_statements
// runs such a statement (framed_value): a call's body that calls another
// (`scale/plus x 1`) takes no look at a statement's follower or branch first.
[[gnu::noinline]] bool run_single_framed(const Plan& p, Cell* args) {
    const Statement& s = p.statements[0];
    const PositionGuard body_position;
    frame::Block body_frame;
    *position = s.position;
    if (framed_value(p, s, args, nullptr) == Status::exiting) return true;
    return body_value(args, *stack::base);
}

// The body's run; false, nothing done, when the evaluator is to run it. The caller has
// checked the room and found the guards' slots since anything last ran.
ZEL_HOT_INLINE bool run_planned(const Plan& p, Cell* args) {
    if (p.shape == Plan::Shape::single_branching) return run_single_branching(p, args);
    if (p.shape == Plan::Shape::single_framed) return run_single_framed(p, args);
    return run_statements(p, args);
}

// Decoding. Each answers false for a shape the plans do not take.
struct Decoder {
    Plan& p;
    Node body;
    bool waiting = false;  // on a callee's parameter block cache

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
        s.run = s.pure                      ? push_pure
                : s.kind == Kind::paren     ? push_paren
                : s.kind == Kind::call      ? push_call
                : s.kind == Kind::path_call ? push_path_call
                                            : push_op;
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
            if (!p.one_parameter || !b.is(Type::block) || as_series(b).node != body) return false;
            s.kind = Kind::call;
            if (!guard(item, *callee, s.guard)) return false;
            s.position = at;
            ++index;
            if (!expression(n, index, tail, at, s.left) || !s.left->pure) return false;
        } else if (item.is(Type::path)) {
            s.kind = Kind::path_call;
            s.position = at;
            ++index;
            if (!path_call(item, n, index, tail, at, s)) return false;
        } else {
            return false;
        }
        return add(s, out);
    }

    // A call through the path `path` whose head is a word, not of a function's context,
    // holding a function whose parameter block's cache is built (else the plan waits for
    // it), its mandatory parameters and those of the refinements the path names evaluated;
    // each element after the head a word naming one of them once; each argument, from
    // `index`, a pure expression.
    bool path_call(const Cell& path, Node n, u32& index, u32 tail, const Cell& at, Step& s) {
        const Node elements = as_series(path).node;
        const u32 head_at = as_series(path).index;
        if (head_at >= length(elements)) return false;
        const Cell head = cells(elements)[head_at];
        const Cell* const held = called_word(head);
        if (!held || !held->is(Type::function) || function::is_shared_method(*held) ||
            (frame::binding(head).header & cellflag::context_on_stack))
            return false;
        const Cell callee = *held;
        const Node cache = spec_cache::built(callee);
        if (!cache) {
            waiting = true;
            return false;
        }
        const Cell& callee_body = function::record_cells(callee)[function::record::body];
        const Cell info = cells(cache)[0];
        const u32 shape = spec_cache::slots_shape(info);
        const u32 mandatory = as_info(info).mandatory;
        const u32 drawn = shape ? 31u - static_cast<u32>(__builtin_clz(shape)) : 0;
        const u32 locals = as_info(info).locals;
        if (!callee_body.is(Type::block) || !spec_cache::leads_evaluated(info) || !shape ||
            mandatory + drawn + locals > Callee::max_cells || p.callees.size() == Plan::max_callees ||
            !guard(head, callee, s.guard))
            return false;
        // Reserved whole at the first: a step keeps its callee's address.
        if (p.callees.empty()) p.callees.reserve(Plan::max_callees);
        Callee& c = p.callees.emplace_back();
        s.callee = &c;
        c.context = as_function(callee).context;
        const Cell& owner = function::record_value(callee, function::record::second);
        c.owner = owner.is(Type::integer) ? static_cast<Node>(as_integer(owner).value) : 0;
        // As a call runs it: a flag its record's cell may carry is no part of the block.
        c.body = callee_body;
        c.body.header = header_of(Type::block);
        c.cells = mandatory + drawn + locals;
        for (u32 k = 0; k < mandatory; ++k) c.frame[k] = none_cell;
        for (u32 d = 0; d < drawn; ++d) c.frame[mandatory + d] = shape >> d & 1 ? false_cell : none_cell;
        for (u32 l = 0; l < locals; ++l) c.frame[mandatory + drawn + l] = l ? none_cell : false_cell;
        // The refinements the path names, in its order, each one's flag set.
        u32 named[Callee::max_cells];
        u32 named_count = 0;
        for (u32 e = head_at + 1; e < length(elements); ++e) {
            const Cell element = cells(elements)[e];
            const u32 k = element.is(Type::word) ? spec_cache::find_refinement(cache, element, mandatory + 1) : 0;
            if (!k) return false;
            const u32 flag = as_refinement(cells(cache)[k]).slot;
            if (same_cell(c.frame[flag], true_cell)) return false;
            c.frame[flag] = true_cell;
            named[named_count++] = k;
        }
        for (u32 k = 1; k <= mandatory; ++k)
            if (!argument(c, n, index, tail, at, k - 1, cells(cache)[k])) return false;
        for (u32 r = 0; r < named_count; ++r) {
            const u32 k = named[r];
            const Cell entry = cells(cache)[k];
            for (u32 a = 1; a <= as_refinement(entry).parameters; ++a) {
                if (!argument(c, n, index, tail, at, as_refinement(entry).slot + a, cells(cache)[k + a])) return false;
            }
        }
        return true;
    }

    // An argument of a call through a path, from `index`: a pure expression whose value goes
    // to the frame's slot `slot`, its parameter's cache entry `entry`.
    bool argument(Callee& c, Node n, u32& index, u32 tail, const Cell& at, u32 slot, const Cell& entry) {
        if (c.argument_count == Callee::max_arguments || spec_cache::kind_of(entry) != spec_cache::kind::evaluated)
            return false;
        const u32 a = c.argument_count++;
        c.slots[a] = slot;
        c.types[a] = entry;
        return expression(n, index, tail, at, c.arguments[a]) && c.arguments[a]->pure;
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

    // A statement from `index`, left after it; in a branch (`branch`), no branching.
    bool statement(Node n, u32& index, u32 tail, bool branch, Statement& s) {
        if (index >= tail) return false;
        s.position = block_cell(n, index);
        const Cell item = cells(n)[index];
        if (item.is(Type::set_word) && as_word(item).context == p.context && frame::bound(item)) {
            s.kind = Statement::Kind::set;
            s.local = as_word(item).index;
            ++index;
            return expression(n, index, tail, s.position, s.value) && s.value->pure;
        }
        const Cell* const native =
            item.is(Type::word) && as_word(item).context != p.context ? called_word(item) : nullptr;
        if (branch && native && native->is(Type::native) &&
            (native->w1 == native::return_index || native->w1 == native::exit_index))
            return exit_call(n, index, tail, *native, s);
        if (branch || !native || !native->is(Type::native) || native->w1 > native::branching::either ||
            native->w1 == native::branching::unless) {
            if (!expression(n, index, tail, s.position, s.value)) return false;
            s.framed = !s.value->pure;
            return true;
        }
        const Branching& entry = branching_of(*native);
        if (!entry.count || !guard(item, *native, s.branching)) return false;
        s.kind = Statement::Kind::branching;
        s.condition_types = entry.condition;
        s.branch_count = entry.count - 1;
        // either's two branches; if's one on a true condition, unless's on a false one.
        if (s.branch_count == 2) {
            s.chosen[0] = 1;
            s.chosen[1] = 0;
        } else {
            const bool on_true = native->w1 == native::branching::if_;
            s.chosen[0] = on_true ? 2 : 0;
            s.chosen[1] = on_true ? 0 : 2;
        }
        ++index;
        if (!expression(n, index, tail, s.position, s.value) || !s.value->pure) return false;
        s.tested = !s.value->how || s.value->how->arithmetic || !spec_cache::accepts(s.condition_types, Type::logic);
        if (index + s.branch_count > tail) return false;
        for (u32 b = 0; b < s.branch_count; ++b) {
            const Cell block = cells(n)[index + b];
            if (!branch_of(block, s.branches[b])) return false;
            s.blocks[b] = block_cell(as_series(block).node, as_series(block).index);
            s.arguments[b] = block;
        }
        index += s.branch_count;
        return true;
    }

    // A branch's call of return or exit, from `index`, the word holding `native`: return's
    // argument a pure expression. Return's entry reads its parameter's types from its cache;
    // while it is not built (return not yet called) the plan waits for it.
    bool exit_call(Node n, u32& index, u32 tail, const Cell& native, Statement& s) {
        s.kind = Statement::Kind::exiting;
        s.framed = true;
        if (!guard(cells(n)[index], native, s.branching)) return false;
        ++index;
        if (native.w1 == native::exit_index) return true;
        const Branching& entry = returning_of(native);
        if (!entry.count) {
            if (!spec_cache::built(native)) waiting = true;
            return false;
        }
        s.condition_types = entry.condition;
        return expression(n, index, tail, s.position, s.value) && s.value->pure;
    }

    // The word after a statement (`s`), the head of the next (`next`), if it is one: of the
    // function's own, or one the plan guards.
    bool follow(Statement& s, const Statement& next) {
        const Cell head = cells(as_series(next.position).node)[as_series(next.position).index];
        if (!head.is(Type::word)) return true;
        s.followed = true;
        if (as_word(head).context == p.context) {
            s.follower_local = as_word(head).index;
            return true;
        }
        for (u32 g = 0; g < p.guard_count; ++g)
            if (same_cell(p.guards[g].word, head)) s.follower = &p.guards[g];
        return s.follower != nullptr;
    }

    // A branch: a block of one statement.
    bool branch_of(const Cell& block, const Statement*& out) {
        if (!block.is(Type::block) || p.branch_statements.size() == Plan::max_statements) return false;
        const Node n = as_series(block).node;
        u32 i = as_series(block).index;
        Statement& s = p.branch_statements.emplace_back();
        out = &s;
        return decoded(n) && statement(n, i, length(n), true, s) && i == length(n);
    }

    bool decode(const Cell& function, const Cell& block) {
        p.steps.reserve(Plan::max_steps);
        p.branch_statements.reserve(Plan::max_statements);
        const Node cache = spec_cache::built(function);
        if (!cache || (buffer(body)->flags & bufferflag::library_code)) return false;
        const Cell info = cells(cache)[0];
        p.context = as_function(function).context;
        const Cell& owner = function::record_value(function, function::record::second);
        p.owner = owner.is(Type::integer) ? static_cast<Node>(as_integer(owner).value) : 0;
        p.one_parameter = spec_cache::all_evaluated(info) && as_info(info).mandatory == 1;
        if (p.one_parameter) {
            p.locals = as_info(info).locals;
            p.parameter = cells(cache)[1];
            p.any_type = spec_cache::takes_any_type(info);
        }
        u32 i = as_series(block).index;
        const u32 tail = length(body);
        if (i >= tail || !decoded(body)) return false;
        p.exposures = memory::code_exposures;
        while (i < tail) {
            if (p.statement_count == Plan::max_statements ||
                !statement(body, i, tail, false, p.statements[p.statement_count++]))
                return false;
        }
        for (u32 k = 0; k + 1 < p.statement_count; ++k) {
            if (!follow(p.statements[k], p.statements[k + 1])) return false;
        }
        if (p.statement_count == 1) {
            const Statement& only = p.statements[0];
            // A branch that returns or exits is taken by the run of any other body.
            const auto returns = [&](u32 b) { return only.branches[b]->kind == Statement::Kind::exiting; };
            if (only.kind == Statement::Kind::branching && !returns(0) && (only.branch_count == 1 || !returns(1)))
                p.shape = Plan::Shape::single_branching;
            else if (only.kind == Statement::Kind::expression && only.framed) p.shape = Plan::Shape::single_framed;
        }
        return true;
    }
};

// plan_of's way when the table of recent bodies does not answer.
[[gnu::noinline]] const Plan* find_plan(const Cell& function, const Cell& body) {
    const Node n = as_series(body).node;
    const Plan* found = nullptr;
    for (const Plan* plan = first_plan.get(); plan && !found; plan = plan->next.get())
        if (plan->body == n) found = plan;
    bool waiting = false;
    if (!found) {
        auto plan = std::make_unique<Plan>();
        Decoder decoder{*plan, n};
        if (decoder.decode(function, body)) {
            plan->body = n;
            plan->next = std::move(first_plan);
            first_plan = std::move(plan);
            found = first_plan.get();
        }
        waiting = decoder.waiting;
    }
    recent[n % recent_count] = {n, found, waiting, spec_cache::builds};
    return found;
}

}  // namespace

void init() {
    gc::add_mark_callback(mark_plans);
    gc::add_weak_callback(drop_dead_plans);
    hooks::plan_body = consider;
    hooks::run_plan = run_body;
}

bool consider(const Cell& function, const Cell& body) {
    if (!body.is(Type::block) || function::is_shared_method(function) || !spec_cache::built(function)) return false;
    const Node n = as_series(body).node;
    // A body of one cell is taken as cheaply by the evaluator's run of it.
    if (length(n) - as_series(body).index <= 1) return false;
    return plan_of(function, body) || recent[n % recent_count].waiting;
}

bool run_body(const Cell& function, const Cell& body) {
    if (!caches_on || function::is_shared_method(function)) return false;
    return run_by(plan_of(function, body), stack::base);
}

}  // namespace zel::interp::plan
