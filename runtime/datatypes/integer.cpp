/*
 * Converts, computes, compares and prints 32-bit signed integers, and binds these operations into
 * the action record at the end. An action that yields a value leaves it in the first cell it is
 * given and returns that cell, often replacing just word 2 so that the integer header stays.
 * Results that do not fit go two ways: arithmetic and power turn the cell into a float, while
 * negate, absolute and round raise math/overflow. Doubles enter through `truncate`, which tests
 * the range before it casts.
 */
#include "runtime/datatypes/integer.h"

#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/components.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/number-first.h"
#include "runtime/datatypes/random.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/vector.h"
#include "runtime/lexer/lexer-decoders.h"
#include "runtime/memory/fatal.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-units.h"
#include "runtime/text/utf8.h"

namespace zel::integer {

namespace {

// "00" to "99", so that the digits are written two at a time.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        // The pair for i starts at 2 * i: 42 puts '4' at 84 and '2' at 85.
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

}  // namespace

// Fills the buffer from its end, since the number of digits is not known beforehand; `start`
// records where the text begins. The 12 bytes just hold the longest case, -2147483648: a sign, ten
// digits and the terminator. 12345 writes "45" at 9, "23" at 7 and "1" at 6, so `start` is 6 and
// the view is 12 - 1 - 6 = 5 characters long.
DecimalText to_decimal_text(i32 value) {
    DecimalText text{};
    int at = sizeof text.digits - 1;
    text.digits[at] = '\0';
    // The negation is done unsigned because 2147483648 does not fit an i32: for -2147483648, 0u
    // minus 0x80000000 gives 2147483648 as wanted.
    u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    for (; magnitude >= 100; magnitude /= 100) {
        at -= 2;
        std::memcpy(text.digits + at, &digit_pairs[2 * (magnitude % 100)], 2);
    }
    // Between 0 and 99 is left here. A single digit is written alone, as a pair would add a
    // leading zero; this branch also writes the "0" of a zero value, for which the loop does not
    // run.
    if (magnitude >= 10) {
        at -= 2;
        std::memcpy(text.digits + at, &digit_pairs[2 * magnitude], 2);
    } else {
        text.digits[--at] = static_cast<char>('0' + magnitude);
    }
    if (value < 0) text.digits[--at] = '-';
    text.start = static_cast<u8>(at);
    return text;
}

std::optional<i32> truncate(double value) {
    // A fraction beyond either end is out of range too; a NaN fails both comparisons.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return std::nullopt;
    // Casting a double outside the range is undefined in C++, so the test above has to come first.
    return static_cast<i32>(value);
}

i32 truncate_or_raise(double value, ErrorId error, const Cell* arg1, const Cell* arg2) {
    const std::optional<i32> result = truncate(value);
    // `raise` does not return, which is what makes the dereference below valid.
    if (!result) raise(error, arg1, arg2);
    return *result;
}

i32 from_number_arg(const Cell& number) {
    if (number.is(Type::integer)) return get(number);
    // Whatever is not an integer cell is read as a float payload, so callers must have checked
    // that the argument is one of the two.
    return truncate_or_raise(float_payload(number), ErrorId::script_out_of_range, &number);
}

i32 abs(i32 value) {
    // Tested first because -INT32_MIN is a signed overflow, undefined in C++.
    if (value == INT32_MIN) raise(ErrorId::math_overflow);
    return value < 0 ? -value : value;
}

void promote_to_float(Cell* result, double exact) {
    if (!result) raise(ErrorId::math_overflow);
    float_::set_cell(result, exact);
}

Cell* arithmetic(ArithOp op, Cell* value1, Cell* value2) {
    switch (value2->type()) {
    case Type::integer:
    case Type::char_:
        // The answer is written into value1 by `binary_op` itself, so its return value is not
        // needed: 6 / 2 leaves the integer 3 there, 7 / 2 the float 3.5. A char on the right
        // counts as its number, and the result keeps value1's integer header.
        binary_op(get(*value1), get(*value2), op, value1);
        return value1;
    case Type::float_:
    case Type::percent:
    case Type::time:
        return float_::arithmetic(op, value1, value2);
    case Type::money:
        return money::arithmetic(op, value1, value2);
    case Type::date: {
        // Days added to a date: the date's own arithmetic, with the operands swapped. No other
        // operation relates a number to a date.
        if (op != ArithOp::add) components::raise_not_related(Type::integer);
        // The contents are swapped, not the pointers, so that value1 is still the cell that
        // receives the result. 5 + date becomes date + 5.
        std::swap(*value1, *value2);
        return date::arithmetic(op, value1, value2);
    }
    case Type::tuple:
    case Type::pair:
    case Type::point2d:
    case Type::point3d:
        return number_first::arithmetic(op, value1, value2, true);
    case Type::vector:
        return vector::scalar_first(op, value1, value2);
    default: {
        const Cell type = datatype::of(value2->type());
        raise(ErrorId::script_invalid_type, &type);
    }
    }
}

namespace {

// The issue's name as hexadecimal digits, at most 8, most significant first: #FF is 255,
// #FFFFFFFF is -1. Each character counts by its code modulo 128.
i32 from_issue(const Cell& issue) {
    const std::string_view name = symbol::name(issue.w2);
    u32 bits = 0;
    u32 digits = 0;
    // The header has no step because a character takes one to four bytes; `i` moves on by its
    // length in the body.
    for (std::size_t i = 0; i < name.size();) {
        const u8 lead = static_cast<u8>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        u32 code = lead;
        if (length > 1) {
            std::size_t available = name.size() - i;
            code = static_cast<u32>(unicode::decode_utf8_char(reinterpret_cast<const u8*>(name.data()) + i, available));
        }
        i += length;
        // U+0141, for instance, is 321, and 321 % 128 = 65 is 'A', so it counts as the digit 10.
        const u32 c = code % 128;
        u32 digit = 255;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        // 255 marks a character that is no hexadecimal digit. Leading zeros count towards the
        // eight digits too, so #000000001 is refused.
        if (digit == 255 || ++digits > 8) raise(ErrorId::script_invalid_data, &issue);
        // Each digit moves the earlier ones up four bits: #1A gives 1, then 1 * 16 + 10 = 26.
        bits = bits << 4 | digit;
    }
    return static_cast<i32>(bits);
}

// `to` relies on this not returning: its default case ends with the call and has no break, and
// must not reach the store after the switch.
[[noreturn]] void bad_to_arg(const Cell* spec) {
    const Cell type = datatype::of(Type::integer);
    raise(ErrorId::script_bad_to_arg, &type, spec);
}

}  // namespace

// Differs from `to` for one type: a logic becomes 1 or 0 here, while `to` has no case for it and
// raises script/bad-to-arg.
Cell* make(Cell* prototype, const Cell* spec, Type target) {
    if (spec->is(Type::logic)) {
        *prototype = cell(spec->w1 != 0);
        return prototype;
    }
    return to(prototype, spec, target);
}

// The cases compute `value`, and a single store after the switch builds the result; an integer is
// copied as it is and returns early. The source is read completely before `prototype` is written,
// so both may be the same cell.
Cell* to(Cell* prototype, const Cell* spec, Type) {
    const Cell integer_type = datatype::of(Type::integer);
    i32 value = 0;
    switch (spec->type()) {
    case Type::integer:
        *prototype = *spec;
        return prototype;
    case Type::char_:
        value = get(*spec);
        break;
    case Type::float_:
    case Type::percent:
        value = truncate_or_raise(float_payload(*spec), ErrorId::script_type_limit, &integer_type);
        break;
    case Type::time:
        // Times round half up to whole seconds.
        value = truncate_or_raise(float_payload(*spec) + 0.5, ErrorId::script_type_limit, &integer_type);
        break;
    case Type::binary: {
        // The first four bytes at most, the last of them least significant.
        const unicode::Units bytes = unicode::units_of(*spec, 4);
        u32 bits = 0;
        // Bytes 01 02 give 1 * 256 + 2 = 258. Fewer than four bytes are not sign-extended: a lone
        // FF is 255, while four of them are -1. An empty binary gives 0.
        for (u32 i = 0; i < bytes.count; ++i) bits = bits << 8 | bytes.start[i];
        value = static_cast<i32>(bits);
        break;
    }
    case Type::issue:
        value = from_issue(*spec);
        break;
    case Type::string:
    case Type::file:
    case Type::url:
    case Type::tag:
    case Type::email:
    case Type::ref: {
        const unicode::Units text = unicode::units_of(*spec, -1);
        // Starts out as a failure, so that an empty text, which skips the decoder, is refused as
        // well.
        i32 error = lexer::decode_bad_text;
        if (text.count > 0) value = lexer::decode_integer(text.start, text.count, text.unit, error);
        if (error) bad_to_arg(spec);
        break;
    }
    case Type::money:
        value = money::to_integer(*spec);
        break;
    case Type::date: {
        const i64 seconds = date::to_unix_seconds(*spec);
        // Checked in 64 bits before narrowing: the 32-bit range of Unix seconds ends early in
        // 2038, and later dates raise instead of wrapping.
        if (seconds < INT32_MIN || seconds > INT32_MAX) raise(ErrorId::script_type_limit, &integer_type);
        value = static_cast<i32>(seconds);
        break;
    }
    default:
        bad_to_arg(spec);
    }
    *prototype = cell(value);
    return prototype;
}

Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // The seed must be read before the cell is overwritten, since seeding answers unset.
        // `random::` names the namespace despite this function's name, because a lookup before
        // `::` passes over functions.
        random::seed(value->w2);
        *value = unset_cell;
        return value;
    }
    value->w2 = static_cast<u32>(random::int_up_to(secure, get(*value)));
    return value;
}

i32 form(const Cell* value, Output& out, const Cell*, i32 limit) {
    const DecimalText text = to_decimal_text(get(*value));
    out.append_ascii(text.view());
    // The number is written whole whatever the limit; the return value is what remains of it and
    // may be negative. -42 under a limit of 10 leaves 7.
    return limit - static_cast<i32>(text.view().size());
}

i32 mold(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    return form(value, out, part, limit);
}

i32 compare(const Cell* value1, const Cell* value2, i32 code) {
    // A value of another type is never strictly equal, nor the same value.
    if ((code == compare_code::strict_equal || code == compare_code::same || code == compare_code::find) &&
        !value2->is(Type::integer)) {
        return 1;
    }
    switch (value2->type()) {
    case Type::integer:
    case Type::char_:
        // Two comparisons instead of a subtraction, which would overflow for operands such as
        // 2147483647 and -1.
        return get(*value1) < get(*value2) ? -1 : get(*value1) > get(*value2) ? 1 : 0;
    case Type::float_:
    case Type::percent:
    case Type::time: {
        // A double holds each 32-bit integer exactly, so nothing is lost before the float
        // comparison, which also applies its own rule for `code`.
        const Cell as_float = float_::cell(get(*value1));
        return float_::compare(&as_float, value2, code);
    }
    case Type::money: {
        const Cell as_money = money::from_number(*value1, false);
        return money::compare(&as_money, value2, code);
    }
    default:
        return not_comparable;
    }
}

Cell* absolute(Cell* value) {
    value->w2 = static_cast<u32>(abs(get(*value)));
    return value;
}

Cell* negate(Cell* value) {
    // -2147483648 has no positive counterpart in 32 bits, and negating it below would be
    // undefined.
    if (get(*value) == INT32_MIN) raise(ErrorId::math_overflow);
    value->w2 = static_cast<u32>(-get(*value));
    return value;
}

Cell* complement(Cell* value) {
    // In two's complement this is -n - 1: 5 becomes -6, and no value can overflow.
    value->w2 = ~value->w2;
    return value;
}

// The low bit gives the parity of negative numbers as well, so no remainder with a sign has to be
// dealt with.
bool even_q(const Cell* value) { return (value->w2 & 1) == 0; }

bool odd_q(const Cell* value) { return (value->w2 & 1) != 0; }

namespace {

// base ** exponent for exponent >= 0 by squaring, or nothing once a step overflows.
std::optional<i32> int_power(i32 base, i32 exponent) {
    // For 3 ** 5 the bits of 5 are 101: result becomes 3, base goes 9 then 81, and the last bit
    // gives 3 * 81 = 243. An exponent of 0 skips the loop and gives 1 for any base.
    i32 result = 1;
    while (exponent != 0) {
        if ((exponent & 1) && __builtin_mul_overflow(result, base, &result)) return std::nullopt;
        exponent >>= 1;
        // The base is squared just while bits remain. Without that test 46341 ** 1 would fail, as
        // 46341 squared exceeds 2147483647 although the square is not needed.
        if (exponent > 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
    }
    return result;
}

}  // namespace

Cell* power(Cell* number, Cell* exponent) {
    if (exponent->is(Type::integer) && get(*exponent) >= 0) {
        // `int_power` works on copies, so a failed attempt leaves `number` as it was for the float
        // power below. 2 ** 31 fails at its last product, 32768 * 65536, and is computed there.
        if (const std::optional<i32> result = int_power(get(*number), get(*exponent))) {
            number->w2 = static_cast<u32>(*result);
            return number;
        }
    }
    // Negative and float exponents, and powers beyond 32 bits, are float powers of the
    // unchanged base.
    float_::set_cell(number, static_cast<double>(get(*number)));
    return float_::power(number, exponent);
}

// Rounds to a multiple of the scale. With an integer scale the work is done on magnitudes: `r` is
// the distance down to the nearest lower multiple, `d` the distance up to the next, and the flags
// choose between the two. For 17 and a scale of 5, r is 2 and d is 3, so the result is 15.
Cell* round(Cell* value, const Cell* scale, RoundFlags flags) {
    if (scale && scale->is(Type::money)) components::raise_not_related(Type::money);
    if (scale && !scale->is(Type::integer)) {
        // A float, percent or time scale gives a result of its own type, rounded as a float.
        float_::set_cell(value, static_cast<double>(get(*value)));
        return float_::round(value, scale, flags);
    }
    // Magnitudes are kept in 64 bits: |-2147483648| and the magnitude rounded away from
    // zero may not fit 32.
    const i64 n = get(*value);
    // The sign of the scale is dropped, and a scale of -2147483648 raises in `abs`. A missing
    // scale acts as 1, which divides any value, so the integer comes back unchanged.
    const i64 s = scale ? abs(get(*scale)) : 1;
    // Has to come before the remainder, which would divide by zero.
    if (s == 0) return value;
    const i64 a = n < 0 ? -n : n;
    const i64 r = a % s;
    if (r == 0) return value;
    const i64 d = s - r;
    const i64 u = a + d;
    // n is not 0 here, because 0 has remainder 0 and has already returned; so not positive means
    // negative.
    const bool positive = n > 0;
    auto overflow_test = [u] {
        if (u > INT32_MAX) raise(ErrorId::math_overflow);
    };
    auto with_sign = [positive](i64 magnitude) { return positive ? magnitude : -magnitude; };
    const i64 toward_zero = with_sign(a - r);
    const i64 away_from_zero = with_sign(u);

    i64 result = 0;
    // Order matters: down, floor and ceiling decide without looking at the distances, then the
    // nearer multiple wins, and the remaining flags are reached just for a tie, r == d. With no
    // flag a tie goes away from zero: 5 and -5 with a scale of 10 give 10 and -10.
    if (flags.down) {
        result = toward_zero;
    } else if (flags.floor) {
        overflow_test();
        result = positive ? toward_zero : away_from_zero;
    } else if (flags.ceiling) {
        overflow_test();
        result = positive ? away_from_zero : toward_zero;
    } else if (r < d) {
        result = toward_zero;
    } else if (r > d) {
        overflow_test();
        result = away_from_zero;
    } else if (flags.even) {
        // a / s numbers the lower multiple, and the even one of the two neighbours wins: with a
        // scale of 10, 25 has quotient 2 and gives 20, 35 has quotient 3 and gives 40.
        if ((a / s) % 2 == 0) {
            result = toward_zero;
        } else {
            overflow_test();
            result = away_from_zero;
        }
    } else if (flags.half_down) {
        result = toward_zero;
    } else if (flags.half_ceiling) {
        overflow_test();
        result = positive ? away_from_zero : toward_zero;
    } else {
        overflow_test();
        result = away_from_zero;
    }
    value->w2 = static_cast<u32>(static_cast<i32>(result));
    return value;
}

}  // namespace zel::integer

namespace zel {

// `constinit` makes the compiler reject a record that would need code run at startup, so the table
// is ready before any dynamic initialisation.
constinit const ActionRecord integer_actions = [] {
    using namespace integer;
    ActionRecord r;
    r.on_make = make;
    // Qualified because, after the using directive, a plain `random` would also meet the namespace
    // of that name.
    r.on_random = integer::random;
    r.on_to = to;
    r.on_form = form;
    r.on_mold = mold;
    r.on_compare = compare;
    r.on_absolute = absolute;
    set_arithmetic<arithmetic>(r);
    r.on_negate = negate;
    r.on_power = power;
    r.on_round = round;
    r.on_even_q = even_q;
    r.on_odd_q = odd_q;
    r.on_complement = complement;
    return r;
}();

}  // namespace zel
