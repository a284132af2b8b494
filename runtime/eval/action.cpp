/*
 * Connects the evaluator's call frame to the routines that datatypes register for their actions. A
 * wrapper reads its arguments from stack::base upward, finds the routine by the type of the first
 * one (make and to use the type it names), repacks the refinements as flags, cell pointers or a
 * struct, and leaves the answer in the base cell. `refs` gives each refinement a stack offset,
 * negative when it was not used. The table at the end ties wrappers to slot numbers purely by
 * position. Values with no routine for an action end in unsupported or, for paths, in
 * lookup_path's errors.
 */
#include "runtime/eval/action.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "generated/refinements.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/eval/frame.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::action {
namespace {

// The port actions: every slot from append's on.
constexpr u32 first_port_slot = slot_number<&ActionRow::on_append>;

// The path action has no library definition to take its refinements from: its one
// refinement, /set, carries the value a set-path assigns.
struct eval_path_ref {
    // The value is 0, so refs[0] holds the offset of the assigned value, or a negative number when
    // the path is only read.
    enum { set };
};

// The parameter of `copy` that /types fills: value, /part, length, /deep, /types, kind.
constexpr u32 copy_types_parameter = 5;

Cell* arg(u32 i) { return stack::base + i; }
bool used(const i32* refs, u32 r) { return refs[r] >= 0; }
// Null stands for an unused refinement. Otherwise the pointer leads into the frame, so it is good
// only while the frame stands.
const Cell* ref_arg(const i32* refs, u32 r) { return refs[r] < 0 ? nullptr : stack::base + refs[r]; }

// Many routines can work in place and hand back the base cell itself; the copy is then skipped.
// The pointer must not be null.
void result(const Cell* r) {
    if (r != stack::base) *stack::base = *r;
}

Cell integer(i32 v) { return Cell{header_of(Type::integer), 0, static_cast<u32>(v), 0}; }

// make and to dispatch on the type a datatype! names.
template <auto Member>
void construct() {
    const Type target = dispatch_type(*arg(0));
    // The row is read straight from the registry, because the target type selects it and not the
    // type of the argument cell.
    const auto fn = registry().actions(target).*Member;
    if (!fn) unsupported(datatype::of(target), slot_number<Member>);
    // The base cell is both the type argument and the room for the result, so the target was read
    // out of it beforehand.
    result(fn(arg(0), arg(1), target));
}

void make(const i32*) { construct<&ActionRow::on_make>(); }
void to(const i32*) { construct<&ActionRow::on_to>(); }

void random(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_random>(*arg(0));
    result(fn(arg(0), used(refs, random_ref::seed), used(refs, random_ref::secure), used(refs, random_ref::only)));
}

void reflect(const i32*) { result(lookup<&ActionRow::on_reflect>(*arg(0))(arg(0), arg(1))); }

void form(const i32* refs) {
    // The routine found is dropped; the lookup stands here as a check that the type has this
    // action, made before any output exists.
    lookup<&ActionRow::on_form>(*arg(0));
    // a whole text's form is its characters: the output is made to their count at once
    // rather than grown to it
    const Cell* const part = ref_arg(refs, form_ref::part);
    Output out = Output::with_room(series::any_string(arg(0)->type()) && !part ? chars_from_position(*arg(0)) : 0);
    zel::form(*arg(0), part, out);
    *stack::base = out.value();
}

void mold(const i32* refs) {
    lookup<&ActionRow::on_mold>(*arg(0));
    const MoldFlags flags{used(refs, mold_ref::only), used(refs, mold_ref::all), used(refs, mold_ref::flat)};
    Output out;
    zel::mold(*arg(0), flags, ref_arg(refs, mold_ref::part), out);
    *stack::base = out.value();
}

void eval_path(const i32* refs) {
    const Cell selector = *arg(1);
    // No path value exists here, so null is passed and a refusal names just the selector and the
    // type.
    const auto fn = lookup_path(*arg(0), nullptr, selector);
    PathStep step;
    // A single step taken by itself is also the last one, and with no path around it there is no
    // element index to give.
    step.element_index = -1;
    step.last = true;
    result(fn(arg(0), arg(1), ref_arg(refs, eval_path_ref::set), step));
}

// The member pointer fixes the slot at compile time, so one body serves all one-argument actions
// whose routine returns a cell. binary does the same with two arguments, and predicate turns a
// truth value into a logic! cell.
template <auto Member>
void unary(const i32*) {
    result(lookup<Member>(*arg(0))(arg(0)));
}

template <auto Member>
void binary(const i32*) {
    result(lookup<Member>(*arg(0))(arg(0), arg(1)));
}

void round(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_round>(*arg(0));
    const RoundFlags flags{used(refs, round_ref::even),  used(refs, round_ref::down),
                           used(refs, round_ref::half_down), used(refs, round_ref::floor),
                           used(refs, round_ref::ceiling), used(refs, round_ref::half_ceiling)};
    result(fn(arg(0), ref_arg(refs, round_ref::to), flags));
}

template <auto Member>
void predicate(const i32*) {
    *stack::base = lookup<Member>(*arg(0))(arg(0)) ? true_cell : false_cell;
}

// The /part count of append, insert and change: a negative count moves the series back
// over the cells it counts, and counts none at the head.
i32 part_count(Cell& series, const Cell& part) {
    const i32 count = static_cast<i32>(series::part_count(series, part, series::PartRule::insertion));
    if (count >= 0) return count;
    // Widening to 64 bits before negating keeps the lowest 32-bit count from overflowing. At
    // position 5 a count of -3 moves back 3, to position 2, and returns 3; at position 2 it can
    // move back only 2.
    const u32 back = std::min(series.w1, static_cast<u32>(-static_cast<i64>(count)));
    // This changes the caller's cell, so the action that follows starts from the earlier position.
    series.w1 -= back;
    return static_cast<i32>(back);
}

// One body for append, insert and change. The early returns write no result, which leaves the
// series in the base cell as the answer, already moved back if /part was negative.
template <bool change, bool append>
void insertion(const i32* refs) {
    using Names = std::conditional_t<change, change_ref, std::conditional_t<append, append_ref, insert_ref>>;
    // Minus one tells the routine that /part was not given, which differs from a part of 0.
    i32 part = -1;
    // A part of nothing takes nothing from the value to append or insert; change replaces
    // nothing with all of the value, which inserts it.
    if (const Cell* p = ref_arg(refs, Names::part)) {
        part = part_count(*arg(0), *p);
        if (!change && part == 0) return;
    }
    i32 dup = 1;
    if (const Cell* d = ref_arg(refs, Names::dup)) {
        dup = static_cast<i32>(d->w2);
        // Zero or negative repetitions do nothing at all, and for change this means that nothing
        // is removed either.
        if (dup < 1) return;
    }
    const bool only = used(refs, Names::only);
    if constexpr (change) {
        result(lookup<&ActionRow::on_change>(*arg(0))(arg(0), arg(1), part, only, dup));
    } else if constexpr (append) {
        // The last argument is true for append and false for insert; the calls are otherwise
        // alike, so a datatype can register one routine for both.
        result(lookup<&ActionRow::on_append>(*arg(0))(arg(0), arg(1), part, only, dup, true));
    } else {
        result(lookup<&ActionRow::on_insert>(*arg(0))(arg(0), arg(1), part, only, dup, false));
    }
}

void copy(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_copy>(*arg(0));
    const Cell* types = ref_arg(refs, copy_ref::types);
    // A null `types` means that /types was not used. The lookup comes first, so a value that
    // cannot be copied is reported ahead of a bad kind.
    if (types && !types->is(Type::datatype) && !types->is(Type::typeset))
        raise_expect_arg(*types, copy_types_parameter);
    // The routine fills a separate cell that starts as a copy of the source, so the source cell
    // stays readable during the work; the base is overwritten only afterwards.
    Cell copied = *arg(0);
    fn(arg(0), &copied, ref_arg(refs, copy_ref::part), used(refs, copy_ref::deep), types);
    *stack::base = copied;
}

// select's refinements are find's first ones, in the same order.
static_assert(int{select_ref::count} == int{find_ref::tail} && int{select_ref::reverse} == int{find_ref::reverse});

FindRefinements find_refinements(const i32* refs, bool with_tail_and_match) {
    FindRefinements f;
    f.part = ref_arg(refs, find_ref::part);
    f.only = used(refs, find_ref::only);
    f.case_ = used(refs, find_ref::case_);
    f.same = used(refs, find_ref::same);
    f.any = used(refs, find_ref::any);
    f.with = ref_arg(refs, find_ref::with);
    f.skip = ref_arg(refs, find_ref::skip);
    f.last = used(refs, find_ref::last);
    f.reverse = used(refs, find_ref::reverse);
    // select's `refs` array ends where find's tail begins, so the flag must be tested first: the
    // short circuit keeps these two lines from reading past that array.
    f.tail = with_tail_and_match && used(refs, find_ref::tail);
    f.match = with_tail_and_match && used(refs, find_ref::match);
    return f;
}

void find(const i32* refs) {
    result(lookup<&ActionRow::on_find>(*arg(0))(arg(0), arg(1), find_refinements(refs, true)));
}

void select(const i32* refs) {
    result(lookup<&ActionRow::on_select>(*arg(0))(arg(0), arg(1), find_refinements(refs, false)));
}

void length_q(const i32*) {
    // A negative length is the routine's way of saying that there is none to report, and it
    // becomes none.
    const i32 n = lookup<&ActionRow::on_length_q>(*arg(0))(arg(0));
    *stack::base = n < 0 ? none_cell : integer(n);
}

void move(const i32* refs) {
    result(lookup<&ActionRow::on_move>(*arg(0))(arg(0), arg(1), ref_arg(refs, move_ref::part)));
}

// pick and poke take a logic! index as 1 (true) or 2 (false), a char! as its code.
Cell index_of(const Cell& index) {
    if (index.is(Type::logic)) return integer(index.w1 ? 1 : 2);
    if (index.is(Type::char_)) return integer(static_cast<i32>(index.w2));
    return index;
}

// The converted index lives in a local cell, so the argument on the stack keeps its own type.
void pick(const i32*) {
    const Cell index = index_of(*arg(1));
    result(lookup<&ActionRow::on_pick>(*arg(0))(arg(0), &index));
}

void poke(const i32*) {
    const Cell index = index_of(*arg(1));
    // Copied before the call, so that poke answers with the value as it was given, whatever the
    // routine does to its arguments.
    const Cell value = *arg(2);
    lookup<&ActionRow::on_poke>(*arg(0))(arg(0), &index, &value);
    *stack::base = value;
}

void put(const i32* refs) {
    result(lookup<&ActionRow::on_put>(*arg(0))(arg(0), arg(1), arg(2), used(refs, put_ref::case_)));
}

void remove(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_remove>(*arg(0));
    result(fn(arg(0), ref_arg(refs, remove_ref::part), ref_arg(refs, remove_ref::key)));
}

void reverse(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_reverse>(*arg(0));
    result(fn(arg(0), ref_arg(refs, reverse_ref::part), ref_arg(refs, reverse_ref::skip)));
}

// Switches become bools, and refinements with an argument become pointers into the frame or null.
// The struct therefore must not be kept beyond the call; the other refinement structs here follow
// the same rule.
void sort(const i32* refs) {
    SortRefinements s;
    s.case_ = used(refs, sort_ref::case_);
    s.skip = ref_arg(refs, sort_ref::skip);
    s.compare = ref_arg(refs, sort_ref::compare);
    s.part = ref_arg(refs, sort_ref::part);
    s.all = used(refs, sort_ref::all);
    s.reverse = used(refs, sort_ref::reverse);
    s.stable = used(refs, sort_ref::stable);
    result(lookup<&ActionRow::on_sort>(*arg(0))(arg(0), s));
}

void take(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_take>(*arg(0));
    result(fn(arg(0), ref_arg(refs, take_ref::part), used(refs, take_ref::deep), used(refs, take_ref::last)));
}

void trim(const i32* refs) {
    TrimRefinements t;
    t.head = used(refs, trim_ref::head);
    t.tail = used(refs, trim_ref::tail);
    t.auto_ = used(refs, trim_ref::auto_);
    t.lines = used(refs, trim_ref::lines);
    t.all = used(refs, trim_ref::all);
    t.with = ref_arg(refs, trim_ref::with);
    result(lookup<&ActionRow::on_trim>(*arg(0))(arg(0), t));
}

void modify(const i32* refs) {
    const auto fn = lookup<&ActionRow::on_modify>(*arg(0));
    result(fn(arg(0), arg(1), arg(2), used(refs, modify_ref::case_)));
}

void open(const i32* refs) {
    OpenRefinements o;
    o.new_ = used(refs, open_ref::new_);
    o.read = used(refs, open_ref::read);
    o.write = used(refs, open_ref::write);
    // For open, /seek is a bare switch; read and write take a cell with it instead.
    o.seek = used(refs, open_ref::seek);
    o.allow = ref_arg(refs, open_ref::allow);
    result(lookup<&ActionRow::on_open>(*arg(0))(arg(0), o));
}

void read(const i32* refs) {
    ReadRefinements r;
    r.part = ref_arg(refs, read_ref::part);
    r.seek = ref_arg(refs, read_ref::seek);
    r.binary = used(refs, read_ref::binary);
    r.lines = used(refs, read_ref::lines);
    r.info = used(refs, read_ref::info);
    r.as = ref_arg(refs, read_ref::as);
    result(lookup<&ActionRow::on_read>(*arg(0))(arg(0), r));
}

void write(const i32* refs) {
    WriteRefinements w;
    w.binary = used(refs, write_ref::binary);
    w.lines = used(refs, write_ref::lines);
    w.info = used(refs, write_ref::info);
    w.append = used(refs, write_ref::append);
    w.part = ref_arg(refs, write_ref::part);
    w.seek = ref_arg(refs, write_ref::seek);
    w.allow = ref_arg(refs, write_ref::allow);
    w.as = ref_arg(refs, write_ref::as);
    result(lookup<&ActionRow::on_write>(*arg(0))(arg(0), arg(1), w));
}

using R = ActionRow;

// The slot list is expanded to its text field alone, which gives the names the order of that list.
// Slot numbers start at 1, so slot n is found at n - 1.
constexpr const char* names[slot_count] = {
#define ZEL_ACTION(slot, name, text) text,
#include "runtime/core/action-slots.def"
#undef ZEL_ACTION
};

}  // namespace

// Order matters: the check below proves the number of entries, not their places, so two swapped
// entries would still build and run the wrong action. Slots 8 and 9 have no wrapper, hence the
// nulls. insertion's flags read change, then append: <false, true> is append, <true, false> change
// and <false, false> insert.
const Entry table[] = {
    make, random, reflect, to, form, mold, eval_path, nullptr, nullptr,
    unary<&R::on_absolute>, binary<&R::on_add>, binary<&R::on_divide>, binary<&R::on_multiply>,
    unary<&R::on_negate>, binary<&R::on_power>, binary<&R::on_remainder>, round,
    binary<&R::on_subtract>, predicate<&R::on_even_q>, predicate<&R::on_odd_q>,
    binary<&R::on_and_>, unary<&R::on_complement>, binary<&R::on_or_>, binary<&R::on_xor_>,
    insertion<false, true>, binary<&R::on_at>, unary<&R::on_back>, insertion<true, false>,
    unary<&R::on_clear>, copy, find, unary<&R::on_head>, unary<&R::on_head_q>,
    unary<&R::on_index_q>, insertion<false, false>, length_q, move, unary<&R::on_next>, pick, poke, put,
    remove, reverse, select, sort, binary<&R::on_skip>, binary<&R::on_swap>, unary<&R::on_tail>,
    unary<&R::on_tail_q>, take, trim, unary<&R::on_create>, unary<&R::on_close>,
    unary<&R::on_delete>, modify, open, unary<&R::on_open_q>, unary<&R::on_query>,
    read, binary<&R::on_rename>, unary<&R::on_update>, write,
};
static_assert(std::size(table) == slot_count, "one entry per action slot, in slot order");

// `slot` must be from 1 to slot_count, as 0 would index before the array. The word carries no
// binding; it serves to name the action in an error.
Cell word_of(u32 slot) {
    return Cell{header_of(Type::word), 0, symbol::intern_cstring(names[slot - 1]), context::no_index};
}

void unsupported(const Cell& value, u32 slot) {
    // A port reports the missing action by name from append's slot on; in earlier slots it is
    // refused like other values. construct passes a datatype! cell, so it takes the general error
    // even when the target is port!.
    if (value.is(Type::port) && slot >= first_port_slot) {
        const Cell action = word_of(slot);
        raise(ErrorId::access_no_port_action, &action);
    }
    raise_expect_arg(value);
}

sig::on_eval_path lookup_path(const Cell& value, const Cell* path, const Cell& selector) {
    const sig::on_eval_path fn = registry().actions(value.type()).on_eval_path;
    if (fn) return fn;
    const Cell type = datatype::of(value.type());
    // With a path at hand the error shows it first, then the type and the selector; the second
    // error has no path and takes the selector before the type.
    if (path) raise(ErrorId::script_bad_path_type, path, &type, &selector);
    raise(ErrorId::script_bad_path_type2, &selector, &type);
}

}  // namespace zel::action
