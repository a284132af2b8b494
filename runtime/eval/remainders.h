// The library's `mod` and `modulo` (and `//`, an op! over `modulo`) computed on the spot for
// two integers or two floats, once their call has fetched and checked the arguments: the
// answer their bodies would give, without running the bodies. The runtime takes the two
// functions as the library made them, with the values of the words their bodies read
// outside their own contexts; a call is computed here only while each of those words still
// holds what it held then, the caches are on and nothing traces. Any other operands, and an
// operation on the way that would overflow an integer, divide by zero or leave the finite
// floats, run the body, which answers or raises as it always does.
#pragma once
#include "runtime/core/cell-views.h"

namespace zel::interp::remainders {

// The root cells that keep the functions and their words' values (none until adopted).
void init();
// Takes `mod` and `modulo` from the global context as the library left them.
void adopt();

// The records of the adopted functions (0 for none).
inline u32 mod_record = 0;
inline u32 modulo_record = 0;

// Whether `function` is one of the adopted ones: one test on a call of any other.
[[gnu::always_inline]] inline bool adopted(const Cell& function) {
    const u32 record = as_callable(function).record;
    return (record == mod_record || record == modulo_record) && record;
}

// The answer of the adopted `function` for the arguments `a` and `b` into `out`: true when
// computed here, false (nothing done) when the body must run.
bool computed(const Cell& function, const Cell& a, const Cell& b, Cell& out);

}  // namespace zel::interp::remainders
