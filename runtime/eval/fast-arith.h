// Arithmetic and comparison without a call. Two integer! operands (or, for add, subtract
// and multiply, a float! with a float! or an integer!) are computed on the spot by the
// integer! and float! cores; for any other operands the caller takes the generic action or
// comparison.
#pragma once
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/action-signatures.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"

namespace zel::action {

// The core of the fast paths: true, with the result in `out`, when the operands take it;
// `out` may be `left` (each operand is read before the result is written) and is left
// unchanged on false. The rules (overflow into float!, float operations) are the
// datatypes' own cores; only the choice of operands is made here. Without `core_calls`,
// what needs a call into the integer! core (an overflow, the bitwise operations) answers
// false instead.
template <bool core_calls = true>
[[gnu::always_inline]] inline bool arith_core(ArithOp op, const Cell& left, const Cell& right, Cell& out) {
    if (left.is(Type::integer) && right.is(Type::integer)) {
        if (op == ArithOp::divide || op == ArithOp::remainder) return false;
        const i32 a = integer::get(left);
        const i32 b = integer::get(right);
        // Sums, differences and products that stay integers are the common case: done
        // here, the rest (overflow into float!, the other operations) by the integer! core.
        i32 answer = 0;
        if ((op == ArithOp::add && !__builtin_add_overflow(a, b, &answer)) ||
            (op == ArithOp::subtract && !__builtin_sub_overflow(a, b, &answer)) ||
            (op == ArithOp::multiply && !__builtin_mul_overflow(a, b, &answer))) {
            out = integer::cell(answer);
            return true;
        }
        if constexpr (!core_calls) return false;
        Cell result = integer::cell(0);
        integer::binary_op(a, b, op, &result);
        out = result;
        return true;
    }
    // A float! with a float! or an integer!, on either side: the sum, difference or
    // product of the two as doubles, a float!.
    const bool left_float = left.is(Type::float_);
    const bool right_float = right.is(Type::float_);
    if ((left_float || left.is(Type::integer)) && (right_float || right.is(Type::integer)) &&
        (left_float || right_float)) {
        const double a = float_::number_of(left);
        const double b = float_::number_of(right);
        // The float! core's sum, difference and product, each one instruction: no call.
        switch (op) {
        case ArithOp::add: out = float_::cell(a + b); return true;
        case ArithOp::subtract: out = float_::cell(a - b); return true;
        case ArithOp::multiply: out = float_::cell(a * b); return true;
        default: return false;
        }
    }
    return false;
}

// A comparison code's answers for the three orderings of two operands, as bits: bit 0 for
// lesser, bit 1 for equal, bit 2 for greater. Integers then compare without a branch.
constexpr u8 ordering_truths(i32 code) {
    return static_cast<u8>((ordering_truth(-1, code) ? 1 : 0) | (ordering_truth(0, code) ? 2 : 0) |
                           (ordering_truth(1, code) ? 4 : 0));
}

// Integer comparison under a comparison code's `truths` (ordering_truths); false when an
// operand is not an integer!.
[[gnu::always_inline]] inline bool compare_core(u8 truths, const Cell& left, const Cell& right, bool& truth) {
    if (!left.is(Type::integer) || !right.is(Type::integer)) return false;
    const i32 a = integer::get(left);
    const i32 b = integer::get(right);
    truth = (truths >> ((a >= b) + (a > b))) & 1;
    return true;
}

// Compares arguments 0 and 1 of the current frame by the generic comparison
// (compare_values), the logic! to the result slot.
void compare_stack(i32 code);

}  // namespace zel::action
