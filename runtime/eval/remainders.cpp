#include "runtime/eval/remainders.h"

#include <cmath>
#include <cstdint>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/integer.h"
#include "runtime/eval/at-hand.h"
#include "runtime/eval/frame.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/node.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"

namespace zel::interp::remainders {

namespace {

// Root cells: the two functions, and a block of pairs [word value], each a word either body
// reads outside its function's context with the value the word held when they were adopted.
Cell* mod_fn = nullptr;
Cell* modulo_fn = nullptr;
Cell* guards = nullptr;
// The nodes of the two bodies, and the count of code hand-outs when they were last seen
// whole: a script handed a body (body-of) may change or rebind its words, after which the
// bodies run as written at every call.
Node bodies[2] = {};
u32 exposures = 0;

bool bodies_whole() {
    if (exposures == memory::code_exposures) return true;
    for (const Node n : bodies) {
        if (node::buffer(n)->flags & bufferflag::code_exposed) {
            mod_record = modulo_record = 0;
            return false;
        }
    }
    exposures = memory::code_exposures;
    return true;
}

bool fits(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// mod's body on two integers: `r: a % b`, a negative r moved up by b, then r - b when
// `(a + r) = (a + b)` and `(r + r - b) > 0` with a made absolute, else r. Declines a zero
// divisor, the remainder that overflows, and any sum that would leave the integers (the body
// would go on in floats).
bool mod_integers(std::int64_t a, std::int64_t b, std::int64_t& out) {
    if (b == 0 || a == INT32_MIN) return false;
    std::int64_t r = a % b;
    if (r < 0) r += b;
    a = a < 0 ? -a : a;
    const std::int64_t ar = a + r, ab = a + b, twice = r + r - b, less = r - b;
    if (!fits(r) || !fits(ar) || !fits(ab) || !fits(r + r) || !fits(twice) || !fits(less)) return false;
    out = ar == ab && twice > 0 ? less : r;
    return true;
}

// The same on two floats, `=` comparing as the float! type does; declines a zero divisor and
// anything not finite on the way.
bool mod_floats(double a, double b, double& out) {
    if (b == 0 || !std::isfinite(a) || !std::isfinite(b)) return false;
    double r = float_::binary_op(a, b, ArithOp::remainder);
    if (r < 0) r = r + b;
    a = std::fabs(a);
    const double ar = a + r, ab = a + b, twice = r + r - b, less = r - b;
    if (!std::isfinite(r) || !std::isfinite(ar) || !std::isfinite(ab) || !std::isfinite(twice) ||
        !std::isfinite(less))
        return false;
    out = float_::almost_equal_q(ar, ab) && twice > 0 ? less : r;
    return true;
}

// modulo's body: `r: mod a absolute b`, then 0 (an integer!) when `(a - r) = a` or
// `(r + b) = b`, else r.
bool modulo_integers(std::int64_t a, std::int64_t b, Cell& out) {
    std::int64_t r = 0;
    if (b == INT32_MIN || !mod_integers(a, b < 0 ? -b : b, r) || !fits(a - r) || !fits(r + b)) return false;
    out = integer::cell(a - r == a || r + b == b ? 0 : static_cast<i32>(r));
    return true;
}

bool modulo_floats(double a, double b, Cell& out) {
    double r = 0;
    if (!mod_floats(a, std::fabs(b), r)) return false;
    const double less = a - r, more = r + b;
    if (!std::isfinite(less) || !std::isfinite(more)) return false;
    out = float_::almost_equal_q(less, a) || float_::almost_equal_q(more, b) ? integer::cell(0) : float_::cell(r);
    return true;
}

// Whether each guarded word still holds its value of the adoption. The words are mostly of
// one context, whose values are found once for a run of them.
bool words_unchanged() {
    const Cell pairs = *guards;
    if (!pairs.is(Type::block)) return false;
    const u32 n = static_cast<u32>(block::length(pairs));
    if (n == 0) return true;
    const Cell* cells = block::cell_at(pairs, 0);
    Node context = 0;
    const Cell* values = nullptr;
    for (u32 i = 0; i + 1 < n; i += 2) {
        const auto word = as_word(cells[i]);
        if (word.context != context) {
            context = word.context;
            values = frame::slot_in(context, 0);
        }
        if (!values || !quick::same_cell(values[word.index], cells[i + 1])) return false;
    }
    return true;
}

// Adds to the guards a word bound outside the context `own` whose value code reads; false
// when code sets such a word (a set-word), which a computation here would skip.
bool guard(const Cell& item, Node own, Cell& pairs) {
    if (!frame::bound(item) || as_word(item).context == own) return true;
    if (item.is(Type::set_word)) return false;
    Cell word = item;
    word.header = header_of(Type::word);
    const Cell* slot = frame::slot_of(word);
    if (!slot) return false;
    const u32 held = static_cast<u32>(block::length(pairs));
    for (u32 k = 0; k < held; k += 2) {
        const auto other = as_word(*block::cell_at(pairs, k));
        if (other.context == as_word(word).context && other.index == as_word(word).index) return true;
    }
    const Cell value = *slot;
    block::append_value(pairs, word);
    block::append_value(pairs, value);
    return true;
}

// The guards of the words of code (deep): those of its blocks and parens, and of a path its
// head and the get-words and parens it selects by (its other words name what it selects).
// False when code sets a word outside `own` (a set-word or a set-path).
bool collect(const Cell& code, Node own, Cell& pairs, bool path = false) {
    const u32 n = static_cast<u32>(block::length(code));
    for (u32 i = 0; i < n; ++i) {
        const Cell item = *block::cell_at(code, i);
        if (item.is(Type::block) || item.is(Type::paren)) {
            if (!collect(item, own, pairs)) return false;
        } else if (item.is(Type::path) || item.is(Type::get_path) || item.is(Type::lit_path)) {
            if (!collect(item, own, pairs, true)) return false;
        } else if (item.is(Type::set_path)) {
            return false;
        } else if (item.is(Type::get_word) || ((item.is(Type::word) || item.is(Type::set_word)) && (!path || i == 0))) {
            if (!guard(item, own, pairs)) return false;
        }
    }
    return true;
}

Cell adopted_function(const char* name) {
    Cell value;
    context::global_value(symbol::intern(name), value);
    return value.is(Type::function) ? value : none_cell;
}

}  // namespace

void init() {
    for (Cell** root : {&mod_fn, &modulo_fn, &guards}) {
        *root = series_buffer::append_cell(roots::block());
        **root = none_cell;
    }
    mod_record = modulo_record = 0;
}

void adopt() {
    mod_record = modulo_record = 0;
    *mod_fn = adopted_function("mod");
    *modulo_fn = adopted_function("modulo");
    if (!mod_fn->is(Type::function) || !modulo_fn->is(Type::function)) return;
    block::make_at(guards, 32);
    for (const u32 k : {0u, 1u}) {
        const Cell fn = k ? *modulo_fn : *mod_fn;
        const Cell body = *function::record_cell(fn, function::record::body);
        if (!body.is(Type::block) || !collect(body, as_function(fn).context, *guards)) {
            *guards = none_cell;
            return;
        }
        bodies[k] = as_series(body).node;
    }
    exposures = memory::code_exposures - 1;
    mod_record = as_callable(*mod_fn).record;
    modulo_record = as_callable(*modulo_fn).record;
}

bool computed(const Cell& function, const Cell& a, const Cell& b, Cell& out) {
    const bool integers = a.is(Type::integer) && b.is(Type::integer);
    if (!integers && !(a.is(Type::float_) && b.is(Type::float_))) return false;
    if (!caches_on || !words_unchanged() || !bodies_whole()) return false;
    const bool modulo = as_callable(function).record == modulo_record;
    if (integers) {
        const std::int64_t x = integer::get(a), y = integer::get(b);
        if (modulo) return modulo_integers(x, y, out);
        std::int64_t r = 0;
        if (!mod_integers(x, y, r)) return false;
        out = integer::cell(static_cast<i32>(r));
        return true;
    }
    const double x = float_::get(a), y = float_::get(b);
    if (modulo) return modulo_floats(x, y, out);
    double r = 0;
    if (!mod_floats(x, y, r)) return false;
    out = float_::cell(r);
    return true;
}

}  // namespace zel::interp::remainders
