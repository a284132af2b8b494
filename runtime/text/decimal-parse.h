// Decimal text to double: the correctly rounded value (round half to even on the exact
// decimal value) of a number in the lexer's float syntax. Reads never go past the end
// pointer, whatever the text holds.
#pragma once

#include <string_view>

namespace zel::decimal {

// Reads an optional sign, digits, a fraction after "." or ",", and an exponent after "e"
// or "E"; "'" separates digits and is skipped. "1.#INF" and "-1.#INF" read as
// infinities, "1.#NaN" as the quiet NaN. exponent_adjust is added to the decimal
// exponent. left receives the number of characters after the last one read (the whole
// text when it starts with no number). Overflow gives an infinity, underflow zero.
double parse_double(const char* start, const char* end, int exponent_adjust, int& left);

// The correctly rounded value of the time (hours x 60 + minutes) x 60 + seconds, its
// fields in decimal: hours and minutes digits (either may be empty, standing for 0),
// seconds digits with an optional fraction after "." or ",". Below 2^53 whole seconds the
// seconds' value is added to the whole minutes, exact in a float; past it the sum is
// exact and rounded once, however many digits the hours take (summed in floats, the
// fields were rounded at each step and read back minutes off).
double parse_clock(std::string_view hours, std::string_view minutes, std::string_view seconds);

}  // namespace zel::decimal
