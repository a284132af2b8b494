/*
 * Builds the lookup tables for a state machine that reads one byte at a time, plus a small
 * separate checker for float text. A byte is turned into a class, with token flags packed into the
 * same word. State and class then index the transition table, which answers with another scanning
 * state (S) or a final state (F) that ends the step. The state number also selects a datatype,
 * even for an unfinished token. The rows only check which classes may follow one another, so
 * counts, value ranges and digit alphabets are not settled here.
 */
#include "runtime/lexer/lexer-tables.h"

#include <initializer_list>
#include <string_view>

namespace zel::lexer {

namespace {

using C = Class;

// Packs the class number and the flags into one word. This works only while the flag bits stay
// clear of the bits a class number uses; a reader has to mask the flags off before using the class
// as a column.
constexpr u32 entry(Class c, u32 flags = 0) { return static_cast<u32>(c) | flags; }

// Gives all 256 byte values an entry. Broad ranges come first and single characters afterwards,
// because each call overwrites the whole entry, flags included. Moving a range below the single
// characters would turn punctuation back into word bytes.
constexpr std::array<u32, 256> make_byte_classes() {
    std::array<u32, 256> t{};
    auto set = [&t](std::string_view bytes, Class c, u32 flags = 0) {
        // The cast matters where char is signed: "\xC0" would otherwise be a negative number and
        // index far outside the table.
        for (char b : bytes) t[static_cast<u8>(b)] = entry(c, flags);
    };
    auto range = [&t](u32 first, u32 last, Class c, u32 flags = 0) {
        // The counter is wider than a byte on purpose. With last = 0xFF a u8 counter would wrap to
        // 0 and the loop would not end.
        for (u32 b = first; b <= last; ++b) t[b] = entry(c, flags);
    };
    // Tab, line feed and carriage return lie in this range too and get their own classes further
    // down. The space, 0x20, is in none of the ranges and gets its class only from the blank set.
    range(0x01, 0x1F, C::control);
    // Printable ASCII starts out as word bytes, so a character with no line of its own below, such
    // as "!", "_" or "z", can be part of a word.
    range(0x21, 0x7E, C::word);
    // These are the bytes that follow a UTF-8 lead byte, plus 0x7F, which shares the class and so
    // is refused wherever a stray continuation byte is.
    range(0x7F, 0xBF, C::continuation);
    // Lead bytes of two and three byte sequences count as word bytes, so non-ASCII text can form
    // words. Bytes are classed one by one: nothing here checks that the right number of
    // continuation bytes follows. The flag records that such a lead byte was seen.
    range(0xC2, 0xEF, C::word, tokenflag::utf8_short);
    // Same class as the shorter sequences but a different flag, so a token's flags can tell that
    // it holds a four byte lead.
    range(0xF0, 0xF7, C::word, tokenflag::utf8_long);
    // These values do not occur in UTF-8, and neither do 0xC0 and 0xC1 set next. The zero byte
    // after them needs the explicit length 1, since a string_view made from the bare literal would
    // stop at the terminator and set nothing.
    range(0xF8, 0xFF, C::bad_byte);
    set("\xC0\xC1", C::bad_byte);
    set(std::string_view("\0", 1), C::end, tokenflag::nul);
    set("\t\r ", C::blank);
    set("\n", C::line_feed);
    // Zero has a class apart from 1 to 9, so a row that takes any decimal digit has to list both
    // classes. Listing only the digit class leaves "0" on the row's default.
    range('1', '9', C::digit);
    set("0", C::zero);
    set("[", C::open_block);
    set("]", C::close_block);
    set("(", C::open_paren);
    set(")", C::close_paren);
    set("{", C::open_brace);
    set("}", C::close_brace);
    set("\"", C::quote);
    set("#", C::hash, tokenflag::hash);
    set("'", C::apostrophe, tokenflag::apostrophe);
    set(":", C::colon, tokenflag::colon);
    set("Xx", C::x);
    set("T", C::T);
    set("h", C::h);
    set("e", C::e, tokenflag::exponent);
    set("E", C::E, tokenflag::exponent);
    set("abcdf", C::hex_lower);
    set("ABCDF", C::hex_upper);
    set("/", C::slash);
    set("\\", C::backslash);
    set("<", C::less, tokenflag::less);
    set(">", C::greater, tokenflag::greater);
    set("=", C::equal);
    set("%", C::percent, tokenflag::percent);
    set(",", C::comma, tokenflag::comma);
    set(";", C::semicolon);
    set("@", C::at);
    set(".", C::dot, tokenflag::dot);
    set("$", C::dollar);
    set("+", C::plus, tokenflag::sign);
    set("-", C::minus, tokenflag::sign);
    set("^", C::caret, tokenflag::caret);
    return t;
}

// Each state's row: the state most bytes lead to, then the classes that lead elsewhere.
struct Exception {
    // The column to change. A class that is not listed silently takes the row's default, so a new
    // Class member has to be checked against every row.
    Class c;
    // Either a scanning state, which has a row of its own, or a final state, which has none and
    // must not be used to index the transitions.
    u8 next;
};

// Lays the table out flat, one run of class_count cells per scanning state, so the next state is
// found at state * class_count + class. A state without a row call would keep zeros and send every
// class to state 0.
constexpr std::array<u8, state_count * class_count> make_transitions() {
    std::array<u8, state_count * class_count> t{};
    auto row = [&t](u8 state, u8 otherwise, std::initializer_list<Exception> exceptions) {
        // The default has to fill the whole row before the exceptions are written over it. If a
        // class were listed twice, the later entry would win.
        for (u32 c = 0; c < class_count; ++c) t[state * class_count + c] = otherwise;
        for (Exception e : exceptions) t[state * class_count + static_cast<u32>(e.c)] = e.next;
    };
    // Between tokens: blanks, line feeds and control bytes loop here, and other bytes pick the
    // token's first state. Upper-case A to F go to word_or_hex because they may begin a number
    // such as "FFh"; lower-case letters go straight to word. A "}" is invalid here, since a braced
    // string takes its own closer in the braced state.
    row(S::between, S::word,
        {{C::blank, S::between}, {C::line_feed, S::between}, {C::digit, S::digits},
        {C::zero, S::digits}, {C::open_block, F::open_block}, {C::close_block, F::close_block},
        {C::open_paren, F::open_paren}, {C::close_paren, F::close_paren},
        {C::open_brace, F::open_brace}, {C::close_brace, F::invalid}, {C::quote, S::string},
        {C::hash, S::hash}, {C::apostrophe, S::prefix}, {C::colon, S::prefix},
        {C::E, S::word_or_hex}, {C::hex_upper, S::word_or_hex}, {C::slash, S::slash},
        {C::backslash, F::invalid}, {C::less, S::less}, {C::equal, S::equal},
        {C::percent, S::percent}, {C::comma, F::comma}, {C::semicolon, S::comment},
        {C::at, S::ref}, {C::dot, S::dot}, {C::dollar, S::money_dollar}, {C::plus, S::sign},
        {C::minus, S::sign}, {C::control, S::between}, {C::continuation, F::invalid},
        {C::bad_byte, F::invalid}, {C::end, F::end}});
    // Everything up to the line feed belongs to the comment, quotes and brackets included. The end
    // of the input closes it as well, so a last line without a line feed is fine.
    row(S::comment, S::comment,
        {{C::line_feed, F::comment}, {C::bad_byte, F::invalid}, {C::end, F::comment}});
    // A quoted string has to close on its own line: a bare line feed or the end of the input makes
    // it invalid. Text that spans lines needs the braced form, whose row lets line feeds through.
    row(S::string, S::string,
        {{C::line_feed, F::invalid}, {C::quote, F::string}, {C::caret, S::string_caret},
        {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // The byte after "^" is passed over without its usual meaning, then the string goes on. In
    // "a^"b" the second quote is read here and returns to string, so only the third one ends the
    // token. "^^" likewise uses up both carets.
    row(S::string_caret, S::string,
        {{C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // Both braces leave this row, since a table cannot count nesting; whoever drives it has to
    // keep the depth and come back here until the outermost "}". No other row than the caret one
    // leads here, so a scan must be put into this state after the opening "{".
    row(S::braced, S::braced,
        {{C::open_brace, F::open_brace}, {C::close_brace, F::close_brace},
        {C::caret, S::braced_caret}, {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // Keeps "^{" and "^}" from reaching the brace entries above, so an escaped brace does not
    // change the nesting depth.
    row(S::braced_caret, S::braced,
        {{C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // After one "%": a quote starts a quoted file name, "{" a raw string, another "%" a run of
    // them, and a delimiter leaves "%" as a word by itself. Other bytes mostly start a plain file
    // name.
    row(S::percent, S::file,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, S::raw}, {C::close_brace, F::word}, {C::quote, S::quoted_file},
        {C::colon, S::percent_word}, {C::percent, S::percents}, {C::semicolon, F::word},
        {C::at, F::word}, {C::control, F::word}, {C::bad_byte, F::invalid}, {C::end, F::word}});
    // A plain file name runs to the next delimiter, and slashes stay inside it, so "%dir/name" is
    // one token and does not open a path. A quote in the middle is invalid; names holding blanks
    // need the quoted form.
    row(S::file, S::file,
        {{C::blank, F::file}, {C::line_feed, F::file}, {C::open_block, F::file},
        {C::close_block, F::file}, {C::open_paren, F::file}, {C::close_paren, F::file},
        {C::open_brace, F::file}, {C::close_brace, F::file}, {C::quote, F::invalid},
        {C::colon, F::file}, {C::semicolon, F::file}, {C::at, F::file},
        {C::bad_byte, F::invalid}, {C::end, F::file}});
    // Brackets, blanks and semicolons are ordinary here and only the quote ends the name. There is
    // no caret state, so "^" does not protect a quote.
    row(S::quoted_file, S::quoted_file,
        {{C::line_feed, F::invalid}, {C::quote, F::file}, {C::bad_byte, F::invalid},
        {C::end, F::invalid}});
    // Two or more "%" are still undecided: "{" turns them into a raw string opener, a delimiter
    // makes them a word, and other bytes fall back to a file name.
    row(S::percents, S::file,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, S::raw}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::backslash, F::word}, {C::percent, S::percents}, {C::semicolon, F::word},
        {C::control, F::word}, {C::bad_byte, F::invalid}, {C::end, F::word}});
    // Raw text has no escapes and no nesting. Only "}" is watched, as the possible start of the
    // closer.
    row(S::raw, S::raw,
        {{C::close_brace, S::raw_close}, {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // A "}" closes only when "%" follows. Another "}" keeps waiting, so in "%{a}}%" the first
    // brace is content and the second belongs to the closer; any other byte returns to raw text.
    row(S::raw_close, S::raw,
        {{C::close_brace, S::raw_close}, {C::percent, S::raw_percents}, {C::bad_byte, F::invalid},
        {C::end, F::invalid}});
    // Takes the rest of the closing "%" run, then wants a delimiter. The row cannot count, so it
    // does not compare the length of this run with the opening one.
    row(S::raw_percents, F::invalid,
        {{C::blank, F::raw_string}, {C::line_feed, F::raw_string}, {C::open_block, F::raw_string},
        {C::close_block, F::raw_string}, {C::open_paren, F::raw_string},
        {C::close_paren, F::raw_string}, {C::open_brace, F::raw_string},
        {C::quote, F::raw_string}, {C::less, F::raw_string}, {C::percent, S::raw_percents},
        {C::semicolon, F::raw_string}, {C::control, F::raw_string}, {C::end, F::raw_string}});
    // A lone "/" is a word, "//" goes on as a run of slashes, and "/" before an ordinary byte
    // starts a refinement.
    row(S::slash, S::refinement,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::hash, F::word}, {C::colon, S::word_colon}, {C::slash, S::slashes},
        {C::comma, F::invalid}, {C::semicolon, F::word}, {C::at, F::word}, {C::control, F::word},
        {C::bad_byte, F::invalid}, {C::end, F::word}});
    // A further "/" ends the refinement instead of opening a path, so "/a/b" gives two
    // refinements. A colon is invalid, so a refinement cannot take the set-word ending.
    row(S::refinement, S::refinement,
        {{C::blank, F::refinement}, {C::line_feed, F::refinement}, {C::open_block, F::refinement},
        {C::close_block, F::refinement}, {C::open_paren, F::refinement},
        {C::close_paren, F::refinement}, {C::open_brace, F::refinement},
        {C::close_brace, F::refinement}, {C::quote, F::refinement}, {C::colon, F::invalid},
        {C::slash, F::refinement}, {C::comma, F::invalid}, {C::semicolon, F::refinement},
        {C::at, F::refinement}, {C::control, F::refinement}, {C::bad_byte, F::invalid},
        {C::end, F::refinement}});
    // A run of slashes is a word of its own. The default leads to word, not refinement, so "//a"
    // is read as one word.
    row(S::slashes, S::word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::hash, F::word}, {C::slash, S::slashes}, {C::percent, F::invalid},
        {C::comma, F::invalid}, {C::semicolon, F::word}, {C::at, F::word},
        {C::dollar, F::invalid}, {C::control, F::word}, {C::bad_byte, F::invalid},
        {C::end, F::word}});
    // The byte after "#" picks the literal: "[" a map, "(" a construction, "{" a binary, a quote a
    // char, and ordinary bytes an issue. The digits state leads here too, which is how a base
    // prefix works: "16#{FF}" goes digits, digits, hash, binary, binary, binary and ends in
    // F::binary.
    row(S::hash, S::issue,
        {{C::blank, F::invalid}, {C::line_feed, F::invalid}, {C::open_block, F::open_map},
        {C::close_block, F::invalid}, {C::open_paren, S::construct},
        {C::close_paren, F::invalid}, {C::open_brace, S::binary}, {C::close_brace, F::invalid},
        {C::quote, S::char_}, {C::colon, F::invalid}, {C::less, F::invalid},
        {C::greater, F::invalid}, {C::comma, F::invalid}, {C::semicolon, F::issue},
        {C::at, F::issue}, {C::control, F::issue}, {C::bad_byte, F::invalid}, {C::end, F::issue}});
    // Blanks, line feeds and comments may split the digits. The word class also lets through bytes
    // such as "!" and "_", so reaching F::binary does not prove that the digits fit the base.
    row(S::binary, F::invalid,
        {{C::blank, S::binary}, {C::line_feed, S::binary}, {C::digit, S::binary},
        {C::zero, S::binary}, {C::close_brace, F::binary}, {C::x, S::binary}, {C::T, S::binary},
        {C::h, S::binary}, {C::e, S::binary}, {C::E, S::binary}, {C::hex_lower, S::binary},
        {C::hex_upper, S::binary}, {C::slash, S::binary}, {C::equal, S::binary},
        {C::semicolon, S::binary_comment}, {C::plus, S::binary}, {C::word, S::binary}});
    // Inside the comment a "}" is plain text, so it cannot close the binary; only the line feed
    // returns to the digits.
    row(S::binary_comment, S::binary_comment,
        {{C::line_feed, S::binary}, {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // Runs to the closing quote without counting, so both an empty literal and one with several
    // characters reach F::char_. The final state alone does not show that exactly one character
    // was given.
    row(S::char_, S::char_,
        {{C::quote, F::char_}, {C::caret, S::char_caret}, {C::bad_byte, F::invalid},
        {C::end, F::invalid}});
    // Passes the byte after "^", so a char literal holding an escaped quote is not closed by that
    // quote.
    row(S::char_caret, S::char_,
        {{C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // The first ")" ends the construction whatever stands before it: neither nested parentheses
    // nor quotes are tracked.
    row(S::construct, S::construct,
        {{C::close_paren, F::construct}, {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // Hash and comma stay part of the issue, while a colon or slash makes it invalid.
    row(S::issue, S::issue,
        {{C::blank, F::issue}, {C::line_feed, F::issue}, {C::open_block, F::issue},
        {C::close_block, F::issue}, {C::open_paren, F::issue}, {C::close_paren, F::issue},
        {C::open_brace, F::issue}, {C::close_brace, F::issue}, {C::quote, F::issue},
        {C::colon, F::invalid}, {C::slash, F::invalid}, {C::semicolon, F::issue},
        {C::at, F::issue}, {C::control, F::issue}, {C::bad_byte, F::invalid}, {C::end, F::issue}});
    // The byte after the digits decides among the number-like types: ":" a time, "x" a pair, "-",
    // "/" or "T" a date, "." a float or tuple, "e" an exponent, "h" a hex integer, "@" an email.
    // Delimiters end it as an integer. So "5-3" without blanks is read as a date and not as three
    // tokens.
    row(S::digits, F::integer,
        {{C::digit, S::digits}, {C::zero, S::digits}, {C::hash, S::hash},
        {C::apostrophe, S::digits}, {C::colon, S::time_colon}, {C::x, S::pair_x},
        {C::T, S::date}, {C::h, S::hex_h}, {C::e, S::exponent}, {C::E, S::exponent_or_hex},
        {C::hex_lower, F::invalid}, {C::hex_upper, S::hex_letters}, {C::slash, S::date},
        {C::backslash, F::invalid}, {C::greater, F::invalid}, {C::equal, F::invalid},
        {C::percent, F::percent}, {C::at, S::email}, {C::dot, S::float_point},
        {C::dollar, F::invalid}, {C::plus, F::invalid}, {C::minus, S::date},
        {C::caret, F::invalid}, {C::continuation, F::invalid}, {C::word, F::invalid},
        {C::bad_byte, F::invalid}});
    // After the first "." the number may already stop, so "1." followed by a blank is a float. A
    // second "." right here is invalid; a tuple needs a digit between its first two dots.
    row(S::float_point, F::invalid,
        {{C::blank, F::float_}, {C::line_feed, F::float_}, {C::digit, S::float_fraction},
        {C::zero, S::float_fraction}, {C::open_block, F::float_}, {C::close_block, F::float_},
        {C::open_paren, F::float_}, {C::close_paren, F::float_}, {C::open_brace, F::float_},
        {C::close_brace, F::float_}, {C::quote, F::float_}, {C::hash, S::special_float},
        {C::apostrophe, S::float_fraction}, {C::x, S::pair_x}, {C::e, S::exponent},
        {C::E, S::exponent}, {C::slash, F::float_}, {C::less, F::float_},
        {C::percent, F::percent}, {C::comma, F::float_}, {C::semicolon, F::float_},
        {C::control, F::float_}, {C::end, F::float_}});
    // A second "." shows the number was a tuple all along: "1.2.3" goes digits, float_point,
    // float_fraction, tuple, tuple, while "1.2" followed by a blank ends as a float.
    row(S::float_fraction, F::float_,
        {{C::digit, S::float_fraction}, {C::zero, S::float_fraction}, {C::hash, F::invalid},
        {C::apostrophe, S::float_fraction}, {C::x, S::pair_x}, {C::T, F::invalid},
        {C::h, F::invalid}, {C::e, S::exponent}, {C::E, S::exponent}, {C::hex_lower, F::invalid},
        {C::hex_upper, F::invalid}, {C::backslash, F::invalid}, {C::greater, F::invalid},
        {C::equal, F::invalid}, {C::percent, F::percent}, {C::at, S::email}, {C::dot, S::tuple},
        {C::dollar, F::invalid}, {C::plus, F::invalid}, {C::minus, F::invalid},
        {C::caret, F::invalid}, {C::continuation, F::invalid}, {C::word, F::invalid},
        {C::bad_byte, F::invalid}});
    // Looser than float syntax: signs and digits may come in any order or not at all, so "1e" and
    // "1e+-5" both reach F::float_. is_float_syntax refuses both.
    row(S::exponent, F::invalid,
        {{C::blank, F::float_}, {C::line_feed, F::float_}, {C::digit, S::exponent},
        {C::zero, S::exponent}, {C::open_block, F::float_}, {C::close_block, F::float_},
        {C::open_paren, F::float_}, {C::close_paren, F::float_}, {C::open_brace, F::float_},
        {C::close_brace, F::float_}, {C::quote, F::float_}, {C::colon, F::float_},
        {C::slash, F::float_}, {C::less, F::float_}, {C::comma, F::float_},
        {C::semicolon, F::float_}, {C::at, S::email}, {C::plus, S::exponent},
        {C::minus, S::exponent}, {C::percent, F::percent}, {C::control, F::float_}, {C::end, F::float_}});
    // Digits followed by "E" fit a float as well as a hex number, so the choice waits. "1E5"
    // before a blank ends as a float, "1E5h" moves to hex_h, and a further hex letter rules the
    // float out, as in "1EAh".
    row(S::exponent_or_hex, F::float_,
        {{C::digit, S::exponent_or_hex}, {C::zero, S::exponent_or_hex}, {C::hash, F::invalid},
        {C::apostrophe, F::invalid}, {C::x, F::invalid}, {C::T, F::invalid}, {C::h, S::hex_h},
        {C::e, F::invalid}, {C::E, S::word_or_hex}, {C::hex_lower, F::invalid},
        {C::hex_upper, S::word_or_hex}, {C::backslash, F::invalid}, {C::greater, F::invalid},
        {C::equal, F::invalid}, {C::percent, F::percent}, {C::semicolon, F::invalid},
        {C::at, S::email}, {C::dot, S::tuple}, {C::dollar, F::invalid}, {C::plus, S::exponent},
        {C::minus, S::exponent}, {C::caret, F::invalid}, {C::continuation, F::invalid},
        {C::word, F::invalid}, {C::bad_byte, F::invalid}});
    // Reached by "#" after the point, as in "1.#INF". Letters, signs and dots are taken without
    // checking the spelling.
    row(S::special_float, F::special_float,
        {{C::digit, F::float_}, {C::hash, F::invalid}, {C::apostrophe, F::invalid},
        {C::colon, F::invalid}, {C::x, S::special_float}, {C::T, S::special_float},
        {C::h, S::special_float}, {C::e, S::special_float}, {C::E, S::special_float},
        {C::hex_lower, S::special_float}, {C::hex_upper, S::special_float},
        {C::greater, S::special_float}, {C::equal, S::special_float}, {C::percent, F::percent},
        {C::at, F::invalid}, {C::dot, S::special_float}, {C::dollar, F::invalid},
        {C::plus, S::special_float}, {C::minus, S::special_float}, {C::caret, F::invalid},
        {C::continuation, S::special_float}, {C::word, S::special_float},
        {C::bad_byte, F::invalid}});
    // Only digits and dots continue a tuple. Neither the number of parts nor their size is limited
    // by this row.
    row(S::tuple, F::invalid,
        {{C::blank, F::tuple}, {C::line_feed, F::tuple}, {C::digit, S::tuple},
        {C::zero, S::tuple}, {C::open_block, F::tuple}, {C::close_block, F::tuple},
        {C::open_paren, F::tuple}, {C::close_paren, F::tuple}, {C::open_brace, F::tuple},
        {C::close_brace, F::tuple}, {C::quote, F::tuple}, {C::colon, F::tuple},
        {C::slash, F::tuple}, {C::less, F::tuple}, {C::semicolon, F::tuple}, {C::dot, S::tuple},
        {C::control, F::tuple}, {C::end, F::tuple}});
    // Once a number has turned into a date, letters, digits, ":", "+", "-", "/" and "." all stay
    // inside, so "2024-01-15/10:30" is one token. Whether it names a real day is not decided here.
    row(S::date, S::date,
        {{C::blank, F::date}, {C::line_feed, F::date}, {C::open_block, F::date},
        {C::close_block, F::date}, {C::open_paren, F::date}, {C::close_paren, F::date},
        {C::open_brace, F::date}, {C::close_brace, F::date}, {C::quote, F::date},
        {C::less, F::date}, {C::percent, F::invalid}, {C::comma, F::invalid},
        {C::semicolon, F::date}, {C::at, F::invalid}, {C::dollar, F::date},
        {C::caret, F::invalid}, {C::control, F::date}, {C::continuation, F::invalid},
        {C::bad_byte, F::invalid}, {C::end, F::date}});
    // At least one digit must follow the colon, so "10:" before a blank is invalid and does not
    // pass as a time.
    row(S::time_colon, F::invalid,
        {{C::digit, S::time}, {C::zero, S::time}});
    // Further colons and dots are taken without counting them: "10:30" and "10:30:15.5" follow the
    // same path.
    row(S::time, F::invalid,
        {{C::blank, F::time}, {C::line_feed, F::time}, {C::digit, S::time}, {C::zero, S::time},
        {C::open_block, F::time}, {C::close_block, F::time}, {C::open_paren, F::time},
        {C::close_paren, F::time}, {C::open_brace, F::time}, {C::close_brace, F::time},
        {C::quote, F::time}, {C::colon, S::time}, {C::slash, F::time}, {C::less, F::time},
        {C::semicolon, F::time}, {C::dot, S::time}, {C::control, F::time}, {C::end, F::time}});
    // The second number must begin with a digit or sign: "10x-5" passes, "10x" before a blank does
    // not. "@" is accepted because the text so far can still be the start of an email address.
    row(S::pair_x, F::invalid,
        {{C::digit, S::pair}, {C::zero, S::pair}, {C::at, S::email}, {C::plus, S::pair},
        {C::minus, S::pair}});
    // The second number may have a fraction or exponent letter, but a sign is taken only straight
    // after the "x", by the row above.
    row(S::pair, F::invalid,
        {{C::blank, F::pair}, {C::line_feed, F::pair}, {C::digit, S::pair}, {C::zero, S::pair},
        {C::open_block, F::pair}, {C::close_block, F::pair}, {C::open_paren, F::pair},
        {C::close_paren, F::pair}, {C::open_brace, F::pair}, {C::close_brace, F::pair},
        {C::quote, F::pair}, {C::colon, F::pair}, {C::e, S::pair}, {C::E, S::pair},
        {C::slash, F::pair}, {C::less, F::pair}, {C::semicolon, F::pair}, {C::at, S::email},
        {C::dot, S::pair}, {C::control, F::pair}, {C::end, F::pair}});
    // No other row leads here, so a token is in this state only when its scan was started there.
    // It runs to the ")" and, unlike most bracketed forms, refuses line feeds.
    row(S::point, F::invalid,
        {{C::blank, S::point}, {C::digit, S::point}, {C::zero, S::point},
        {C::close_block, S::point}, {C::close_paren, F::point}, {C::hash, S::point},
        {C::e, S::point}, {C::E, S::point}, {C::hex_lower, S::point}, {C::hex_upper, S::point},
        {C::comma, S::point}, {C::dot, S::point}, {C::plus, S::point}, {C::minus, S::point},
        {C::word, S::point}});
    // Entered by "$" at the start of a token or after a word, so "$5" and "USD$5" both pass
    // through here. A digit has to come next.
    row(S::money_dollar, F::invalid,
        {{C::digit, S::money}, {C::zero, S::money}});
    // "'" may separate digits. A "." moves on to the fraction, which has its own row so that a
    // second "." can be refused.
    row(S::money, F::invalid,
        {{C::blank, F::money}, {C::line_feed, F::money}, {C::digit, S::money},
        {C::zero, S::money}, {C::open_block, F::money}, {C::close_block, F::money},
        {C::open_paren, F::money}, {C::close_paren, F::money}, {C::open_brace, F::money},
        {C::close_brace, F::money}, {C::quote, F::money}, {C::hash, F::money},
        {C::apostrophe, S::money}, {C::colon, F::money}, {C::slash, F::money},
        {C::less, F::money}, {C::semicolon, F::money}, {C::dot, S::money_fraction},
        {C::control, F::money}, {C::end, F::money}});
    // The same as money but without an entry for ".", so "$1.50" passes and "$1.5.0" is invalid.
    row(S::money_fraction, F::invalid,
        {{C::blank, F::money}, {C::line_feed, F::money}, {C::digit, S::money_fraction},
        {C::zero, S::money_fraction}, {C::open_block, F::money}, {C::close_block, F::money},
        {C::open_paren, F::money}, {C::close_paren, F::money}, {C::open_brace, F::money},
        {C::close_brace, F::money}, {C::quote, F::money}, {C::hash, F::money},
        {C::apostrophe, S::money_fraction}, {C::colon, F::money}, {C::slash, F::money},
        {C::less, F::money}, {C::semicolon, F::money}, {C::control, F::money},
        {C::end, F::money}});
    // Digits followed by an upper-case hex letter have to prove themselves: "1Ah" reaches
    // hex_integer through word_hex_h, but "1A" before a blank is invalid.
    row(S::hex_letters, F::invalid,
        {{C::digit, S::hex_letters}, {C::zero, S::hex_letters}, {C::h, S::word_hex_h},
        {C::E, S::hex_letters}, {C::hex_upper, S::hex_letters}, {C::at, S::email}});
    // Fits a word and a hex number alike until something settles it. "FF" before a blank ends as a
    // word and "FFh" moves on to word_hex_h. A byte that is no upper-case hex digit, such as "g",
    // makes it a plain word.
    row(S::word_or_hex, F::word,
        {{C::digit, S::word_or_hex}, {C::zero, S::word_or_hex}, {C::apostrophe, S::word},
        {C::colon, S::word_colon}, {C::x, S::word}, {C::T, S::word}, {C::h, S::word_hex_h},
        {C::e, S::word}, {C::E, S::word_or_hex}, {C::hex_lower, S::word},
        {C::hex_upper, S::word_or_hex}, {C::slash, F::open_path}, {C::less, S::word},
        {C::greater, S::word}, {C::equal, S::word}, {C::percent, F::invalid},
        {C::comma, F::invalid}, {C::at, S::email}, {C::dot, S::word}, {C::dollar, S::money},
        {C::plus, S::word}, {C::minus, S::word}, {C::caret, S::word}, {C::continuation, S::word},
        {C::word, S::word}, {C::bad_byte, F::invalid}});
    // The "h" makes a hex integer only if the token stops here. "FFh" before a blank is a number,
    // "FFho" falls back to word, and "FFh:" or "FFh/" also treat the text as a word.
    row(S::word_hex_h, S::word,
        {{C::blank, F::hex_integer}, {C::line_feed, F::hex_integer},
        {C::open_block, F::hex_integer}, {C::close_block, F::hex_integer},
        {C::open_paren, F::hex_integer}, {C::close_paren, F::hex_integer},
        {C::open_brace, F::hex_integer}, {C::close_brace, F::hex_integer},
        {C::quote, F::hex_integer}, {C::hash, F::invalid}, {C::colon, S::word_colon},
        {C::slash, F::open_path}, {C::backslash, F::hex_integer}, {C::percent, F::invalid},
        {C::comma, F::invalid}, {C::semicolon, F::hex_integer}, {C::at, S::email},
        {C::dollar, S::money}, {C::control, F::hex_integer}, {C::bad_byte, F::invalid},
        {C::end, F::hex_integer}});
    // As above, but the token began with a digit, so there is no word to fall back to: "12h"
    // before a blank is a hex integer, "12hx" is invalid.
    row(S::hex_h, F::invalid,
        {{C::blank, F::hex_integer}, {C::line_feed, F::hex_integer},
        {C::open_block, F::hex_integer}, {C::close_block, F::hex_integer},
        {C::open_paren, F::hex_integer}, {C::close_paren, F::hex_integer},
        {C::open_brace, F::hex_integer}, {C::close_brace, F::hex_integer},
        {C::quote, F::hex_integer}, {C::slash, F::open_path}, {C::backslash, F::hex_integer},
        {C::less, F::hex_integer}, {C::semicolon, F::hex_integer}, {C::at, S::email},
        {C::dollar, S::money}, {C::control, F::hex_integer}, {C::end, F::hex_integer}});
    // Tells the comparison words from tags: "<" alone, "<=", "<>" and "<<" are words, while "<"
    // before an ordinary byte opens a tag that must be closed.
    row(S::less, S::tag,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::apostrophe, S::tag_apostrophe}, {C::colon, S::word_colon}, {C::less, S::less},
        {C::greater, S::word}, {C::equal, S::word}, {C::semicolon, F::word}, {C::minus, S::word},
        {C::control, F::word}, {C::bad_byte, F::invalid}, {C::end, F::word}});
    // Only a ">" outside quotes ends the tag, which is why each kind of quote has a state of its
    // own. In <a b=">"> the first ">" is read in tag_quote and the second one closes. Line feeds
    // are allowed.
    row(S::tag, S::tag,
        {{C::quote, S::tag_quote}, {C::apostrophe, S::tag_apostrophe}, {C::greater, F::tag},
        {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // An apostrophe is plain text here, as a double quote is in the row below, so each kind can
    // hold the other.
    row(S::tag_quote, S::tag_quote,
        {{C::quote, S::tag}, {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    row(S::tag_apostrophe, S::tag_apostrophe,
        {{C::apostrophe, S::tag}, {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // The sign is undecided until the next byte: a digit makes a number, "." may begin one such as
    // "-.5", "$" makes money, and a delimiter leaves the sign as a word.
    row(S::sign, S::word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::digit, S::digits},
        {C::zero, S::digits}, {C::open_block, F::word}, {C::close_block, F::word},
        {C::open_paren, F::word}, {C::close_paren, F::word}, {C::open_brace, F::word},
        {C::close_brace, F::word}, {C::quote, F::word}, {C::hash, F::word},
        {C::apostrophe, F::invalid}, {C::slash, F::open_path}, {C::backslash, F::word},
        {C::percent, F::invalid}, {C::semicolon, F::word}, {C::dot, S::dot},
        {C::dollar, S::money}, {C::caret, F::invalid}, {C::control, F::word},
        {C::bad_byte, F::invalid}, {C::end, F::word}});
    // The sign after "'" or ":" gets its own row because the prefix already calls for a word:
    // digits fall to the default and stay in the word instead of starting a number, and "$" is
    // invalid.
    row(S::prefix_sign, S::word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::hash, F::word}, {C::apostrophe, F::invalid}, {C::slash, F::open_path},
        {C::backslash, F::word}, {C::percent, F::invalid}, {C::semicolon, F::word},
        {C::dollar, F::invalid}, {C::caret, F::invalid}, {C::control, F::word},
        {C::bad_byte, F::invalid}, {C::end, F::word}});
    // A leading "." may begin a float, as in ".5", or a word; a delimiter straight after it leaves
    // the dot as a word.
    row(S::dot, S::word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::digit, S::dot_digits},
        {C::zero, S::dot_digits}, {C::open_block, F::word}, {C::close_block, F::word},
        {C::open_paren, F::word}, {C::close_paren, F::word}, {C::open_brace, F::word},
        {C::close_brace, F::word}, {C::quote, F::word}, {C::hash, F::word},
        {C::colon, S::word_colon}, {C::slash, F::open_path}, {C::backslash, F::word},
        {C::percent, F::invalid}, {C::comma, F::invalid}, {C::semicolon, F::word},
        {C::at, S::email}, {C::dollar, F::invalid}, {C::plus, S::dot_digits},
        {C::minus, S::dot_digits}, {C::control, F::word}, {C::bad_byte, F::invalid},
        {C::end, F::word}});
    // The number began with its dot, so another "." is invalid and it cannot grow into a tuple.
    // The exponent letter and its sign stay in this state.
    row(S::dot_digits, F::invalid,
        {{C::blank, F::float_}, {C::line_feed, F::float_}, {C::digit, S::dot_digits},
        {C::zero, S::dot_digits}, {C::open_block, F::float_}, {C::close_block, F::float_},
        {C::open_paren, F::float_}, {C::close_paren, F::float_}, {C::open_brace, F::float_},
        {C::close_brace, F::float_}, {C::quote, F::float_}, {C::colon, F::float_},
        {C::x, S::pair_x}, {C::e, S::dot_digits}, {C::E, S::dot_digits}, {C::slash, F::float_},
        {C::less, F::float_}, {C::percent, F::percent}, {C::at, S::email},
        {C::plus, S::dot_digits}, {C::minus, S::dot_digits}, {C::control, F::float_},
        {C::end, F::float_}});
    // A "'" or ":" in front needs a word after it: a blank, digit or bracket is invalid. Signs and
    // "%" go to variants of their rows that do not lead to a number or a file.
    row(S::prefix, F::invalid,
        {{C::x, S::word}, {C::T, S::word}, {C::h, S::word}, {C::e, S::word}, {C::E, S::word},
        {C::hex_lower, S::word}, {C::hex_upper, S::word}, {C::slash, S::slash},
        {C::less, S::less}, {C::greater, S::word}, {C::equal, S::equal},
        {C::percent, S::percent_word}, {C::dot, S::word}, {C::plus, S::prefix_sign},
        {C::minus, S::prefix_sign}, {C::caret, S::word}, {C::continuation, S::word},
        {C::word, S::word}});
    // A word ends at a delimiter but can still change into something else: "/" opens a path, ":"
    // may end it or begin a url, "@" makes an email and "$" money with a currency in front.
    row(S::word, S::word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::hash, F::word}, {C::colon, S::word_colon}, {C::slash, F::open_path},
        {C::backslash, F::word}, {C::less, F::word}, {C::percent, F::invalid},
        {C::comma, F::invalid}, {C::semicolon, F::word}, {C::at, S::email},
        {C::dollar, S::money_dollar}, {C::control, F::word}, {C::bad_byte, F::invalid},
        {C::end, F::word}});
    row(S::word_colon, S::url,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::backslash, F::word}, {C::less, F::invalid}, {C::semicolon, F::word},
        {C::control, F::word}, {C::bad_byte, F::invalid}, {C::end, F::word}});
    // After a "'" or ":" prefix, "%" can only be a word made of percent signs, so "'%a" is invalid
    // and does not become a file.
    row(S::percent_word, F::invalid,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::backslash, F::word},
        {C::percent, S::percent_word}, {C::semicolon, F::word}, {C::control, F::word},
        {C::end, F::word}});
    // Colons, slashes, "#" and "%" are ordinary bytes in a url, so a slash does not open a path.
    row(S::url, S::url,
        {{C::blank, F::url}, {C::line_feed, F::url}, {C::open_block, F::url},
        {C::close_block, F::url}, {C::open_paren, F::url}, {C::close_paren, F::url},
        {C::open_brace, F::url}, {C::close_brace, F::url}, {C::quote, F::url},
        {C::backslash, F::url}, {C::less, F::url}, {C::greater, F::invalid},
        {C::semicolon, F::url}, {C::caret, F::invalid}, {C::control, F::url},
        {C::bad_byte, F::invalid}, {C::end, F::url}});
    // Every way in has already used the one "@" an address may hold, so another is invalid. A "/"
    // or bracket falls to the default and ends the address.
    row(S::email, F::email,
        {{C::digit, S::email}, {C::zero, S::email}, {C::hash, F::invalid},
        {C::apostrophe, F::invalid}, {C::colon, F::invalid}, {C::x, S::email}, {C::T, S::email},
        {C::h, S::email}, {C::e, S::email}, {C::E, S::email}, {C::hex_lower, S::email},
        {C::hex_upper, S::email}, {C::greater, F::invalid}, {C::equal, F::invalid},
        {C::percent, S::email}, {C::comma, F::invalid}, {C::at, F::invalid}, {C::dot, S::email},
        {C::dollar, F::invalid}, {C::plus, S::email}, {C::minus, S::email},
        {C::caret, F::invalid}, {C::continuation, S::email}, {C::word, S::email},
        {C::bad_byte, F::invalid}});
    // "/" and ":" stay part of the ref. A delimiter straight after "@" ends it too, so reaching
    // F::ref does not mean that a name is present.
    row(S::ref, S::ref,
        {{C::blank, F::ref}, {C::line_feed, F::ref}, {C::open_block, F::ref},
        {C::close_block, F::ref}, {C::open_paren, F::ref}, {C::close_paren, F::ref},
        {C::open_brace, F::ref}, {C::close_brace, F::ref}, {C::quote, F::ref},
        {C::hash, F::invalid}, {C::apostrophe, F::invalid}, {C::backslash, F::invalid},
        {C::less, F::ref}, {C::greater, F::invalid}, {C::equal, F::invalid},
        {C::comma, F::invalid}, {C::semicolon, F::ref}, {C::at, F::invalid},
        {C::dollar, F::invalid}, {C::caret, F::invalid}, {C::control, F::ref},
        {C::bad_byte, F::invalid}, {C::end, F::ref}});
    // "=" begins a word such as "=" or "==". A colon directly after the first "=" ends the word
    // here and does not lead to word_colon, so no url can grow from it.
    row(S::equal, S::word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::hash, F::invalid}, {C::colon, F::word}, {C::slash, F::open_path},
        {C::backslash, F::word}, {C::percent, F::invalid}, {C::comma, F::invalid},
        {C::semicolon, F::word}, {C::at, F::invalid}, {C::dollar, F::invalid},
        {C::control, F::word}, {C::bad_byte, F::invalid}, {C::end, F::word}});
    // No other row leads here, so a scan has to be put into this state after a path's "/". Blanks
    // and blocks are invalid, which means "a/" before a blank cannot end quietly. The elements
    // have their own rows because "/" and ":" now belong to the path.
    row(S::path_element, F::invalid,
        {{C::digit, S::path_number}, {C::zero, S::path_number}, {C::open_paren, F::open_paren},
        {C::close_paren, F::close_paren}, {C::quote, S::string}, {C::hash, S::path_issue},
        {C::apostrophe, S::path_prefix}, {C::colon, S::path_prefix}, {C::x, S::path_word},
        {C::T, S::path_word}, {C::h, S::path_word}, {C::e, S::path_word}, {C::E, S::path_word},
        {C::hex_lower, S::path_word}, {C::hex_upper, S::path_word}, {C::less, S::less},
        {C::greater, S::path_word}, {C::equal, S::path_word}, {C::at, S::ref},
        {C::dot, S::path_word}, {C::dollar, S::money_dollar}, {C::plus, S::path_sign},
        {C::minus, S::path_sign}, {C::continuation, S::path_word}, {C::word, S::path_word}});
    // Differs from digits in that "/" and ":" end the integer. In "a/1/2" the digits row would
    // read "1/2" as a date and "1:" as the start of a time.
    row(S::path_number, F::invalid,
        {{C::blank, F::integer}, {C::line_feed, F::integer}, {C::digit, S::path_number},
        {C::zero, S::path_number}, {C::open_block, F::integer}, {C::close_block, F::integer},
        {C::open_paren, F::integer}, {C::close_paren, F::integer}, {C::open_brace, F::integer},
        {C::close_brace, F::integer}, {C::quote, F::integer}, {C::apostrophe, S::path_number},
        {C::colon, F::integer}, {C::x, S::pair_x}, {C::e, S::exponent}, {C::E, S::exponent},
        {C::slash, F::integer}, {C::less, F::integer}, {C::percent, F::percent},
        {C::semicolon, F::integer}, {C::at, S::email}, {C::dot, S::float_point},
        {C::control, F::integer}, {C::end, F::integer}});
    // As with prefix, a word has to follow; here it goes on as path_word, so that a later "/" does
    // not open a second path.
    row(S::path_prefix, F::invalid,
        {{C::x, S::path_word}, {C::T, S::path_word}, {C::h, S::path_word}, {C::e, S::path_word},
        {C::E, S::path_word}, {C::hex_lower, S::path_word}, {C::hex_upper, S::path_word},
        {C::less, S::path_word}, {C::greater, S::path_word}, {C::equal, S::path_word},
        {C::dot, S::path_word}, {C::plus, S::path_word}, {C::minus, S::path_word},
        {C::continuation, S::path_word}, {C::word, S::path_word}});
    // Ends at "/" with F::word, where the word row gives open_path, because the path is already
    // open. A colon also ends the element, so in "a/b:" it is left out of the word row's url
    // choice.
    row(S::path_word, S::path_word,
        {{C::blank, F::word}, {C::line_feed, F::word}, {C::open_block, F::word},
        {C::close_block, F::word}, {C::open_paren, F::word}, {C::close_paren, F::word},
        {C::open_brace, F::word}, {C::close_brace, F::word}, {C::quote, F::word},
        {C::hash, F::invalid}, {C::colon, F::word}, {C::slash, F::word}, {C::backslash, F::word},
        {C::percent, F::invalid}, {C::comma, F::invalid}, {C::semicolon, F::word},
        {C::at, S::email}, {C::dollar, S::money_dollar}, {C::control, F::word},
        {C::bad_byte, F::invalid}, {C::end, F::word}});
    // After "#" in a path an issue or a char can follow, but not a binary: "#{" is invalid.
    row(S::path_issue, S::issue,
        {{C::blank, F::invalid}, {C::line_feed, F::invalid}, {C::open_block, S::construct},
        {C::close_block, F::invalid}, {C::open_paren, F::invalid}, {C::close_paren, F::invalid},
        {C::open_brace, F::invalid}, {C::close_brace, F::invalid}, {C::quote, S::char_},
        {C::colon, F::invalid}, {C::slash, F::invalid}, {C::less, F::invalid},
        {C::greater, F::invalid}, {C::equal, F::invalid}, {C::comma, F::invalid},
        {C::semicolon, F::invalid}, {C::at, F::invalid}, {C::control, F::invalid},
        {C::bad_byte, F::invalid}, {C::end, F::invalid}});
    // In "a/-1" the digit leads to path_number, so negative integers work as elements. A sign
    // standing alone, as in "a/-" before a blank, is a word.
    row(S::path_sign, F::word,
        {{C::digit, S::path_number}, {C::zero, S::path_number}, {C::hash, F::invalid},
        {C::apostrophe, F::invalid}, {C::x, S::path_word}, {C::T, S::path_word},
        {C::h, S::path_word}, {C::e, S::path_word}, {C::E, S::path_word},
        {C::hex_lower, S::path_word}, {C::hex_upper, S::path_word}, {C::less, F::invalid},
        {C::greater, S::path_word}, {C::equal, S::path_word}, {C::percent, F::invalid},
        {C::comma, F::invalid}, {C::at, S::email}, {C::dot, S::path_word},
        {C::dollar, S::money_dollar}, {C::plus, S::path_sign}, {C::minus, S::path_sign},
        {C::caret, F::invalid}, {C::continuation, S::path_word}, {C::word, S::path_word},
        {C::bad_byte, F::invalid}});
    return t;
}

// Names a datatype for scanning and final states alike, so the array is sized by typed_states. For
// a scanning state it is only provisional: "ABC" sits in word_or_hex, typed integer, yet ends in
// F::word, typed word.
constexpr std::array<Type, typed_states> make_state_types() {
    // States left out of the lists below, such as S::between, S::comment and F::end, keep Type{0},
    // meaning no datatype.
    std::array<Type, typed_states> t{};
    auto set = [&t](std::initializer_list<u8> states, Type type) {
        for (u8 s : states) t[s] = type;
    };
    set({S::string, S::string_caret, S::braced, S::braced_caret, S::raw, S::raw_close,
         S::raw_percents, F::close_brace, F::string, F::raw_string},
        Type::string);
    set({S::percent, S::file, S::quoted_file, S::percents, F::file}, Type::file);
    set({S::slash, S::slashes, S::word_hex_h, S::sign, S::prefix_sign, S::dot, S::prefix,
         S::word, S::percent_word, S::equal, S::path_prefix, S::path_word, S::path_sign,
         F::word},
        Type::word);
    set({S::refinement, F::refinement}, Type::refinement);
    set({S::hash, S::issue, S::path_issue, F::issue}, Type::issue);
    set({S::binary, F::binary}, Type::binary);
    set({S::char_, S::char_caret, F::char_}, Type::char_);
    set({S::digits, S::word_or_hex, S::hex_h, S::path_number, F::integer, F::hex_integer},
        Type::integer);
    set({S::float_point, S::float_fraction, S::exponent, S::exponent_or_hex, S::special_float,
         S::dot_digits, F::float_, F::special_float},
        Type::float_);
    set({S::tuple, F::tuple}, Type::tuple);
    set({S::date, F::date}, Type::date);
    set({S::time_colon, S::time, F::time}, Type::time);
    set({S::pair_x, S::pair, F::pair}, Type::pair);
    set({S::point, F::point}, Type::point2d);
    set({S::money_dollar, S::money, S::money_fraction, F::money}, Type::money);
    set({S::less, S::tag, S::tag_quote, S::tag_apostrophe, F::tag}, Type::tag);
    set({S::word_colon}, Type::set_word);
    set({S::url, F::url}, Type::url);
    set({S::email, F::email}, Type::email);
    set({S::ref, F::ref}, Type::ref);
    set({S::path_element}, Type::path);
    set({F::invalid}, Type::error);
    set({F::percent}, Type::percent);
    return t;
}

// Indexed by class number alone, without flags: 1 for a listed class and 0 for the others. "/" is
// not listed and so stays 0.
constexpr std::array<u8, class_count> make_path_delimiters() {
    std::array<u8, class_count> t{};
    for (Class c : {C::blank, C::line_feed, C::open_block, C::close_block, C::open_paren,
                    C::close_paren, C::open_brace, C::quote, C::colon, C::less, C::semicolon,
                    C::word, C::bad_byte, C::end})
        t[static_cast<u32>(c)] = 1;
    return t;
}

// Float syntax: byte classes 0 other, 1 sign, 2 digit, 3 exponent letter, 4 ".", 5 "'";
// column 6 is the end of the text. States 9 (accept) and 10 (reject) keep themselves.
constexpr u8 float_accept = 9;
// Doubles as a state and as an answer: its row repeats itself in every column, so a rejected text
// cannot recover.
constexpr u8 float_reject = 10;
// Not a byte class: float_class returns 0 to 5, so this column is read only once the text has run
// out.
constexpr u8 float_end_column = 6;
// Rows are states and columns are classes. "1.5e-3" runs 0, 1, 5, 3, 6, 7, 8 and the end column of
// row 8 gives 9, accepted. "1e" stops in state 6, whose end column gives 10.
constexpr u8 float_transitions[11][7] = {
    {10, 0, 1, 10, 4, 10, 10},  // before the number: signs
    {10, 10, 1, 6, 5, 2, 9},    // integer digits
    {10, 10, 1, 10, 10, 10, 9}, // after a "'" in the integer part
    {10, 10, 3, 6, 10, 4, 9},   // fraction digits
    {10, 10, 3, 10, 10, 10, 9}, // after "." with no integer part, or a "'" in the fraction
    {10, 10, 3, 10, 10, 10, 9}, // after the "." that follows integer digits
    {10, 7, 8, 10, 10, 10, 10}, // after the exponent letter
    {10, 10, 8, 10, 10, 10, 10},// after the exponent's sign
    {10, 10, 8, 10, 10, 10, 9}, // exponent digits
    {9, 9, 9, 9, 9, 9, 9},
    {10, 10, 10, 10, 10, 10, 10},
};

// Maps a byte to its column in float_transitions. Everything outside the float alphabet becomes 0,
// which no open state accepts, so "1.#INF" fails at the "#".
constexpr u8 float_class(u8 byte) {
    switch (byte) {
    case '+': case '-': return 1;
    case 'E': case 'e': return 3;
    case '.': return 4;
    case '\'': return 5;
    default: return byte >= '0' && byte <= '9' ? 2 : 0;
    }
}

}  // namespace

// The builder is constexpr and takes no input, so the table can be fixed at compile time and does
// not depend on the order in which other globals are set up.
const std::array<u32, 256> byte_classes = make_byte_classes();
// Look up with a scanning state and a class whose flag bits have been removed; a raw byte_classes
// entry with flags would index past the intended row.
const std::array<u8, state_count * class_count> transitions = make_transitions();
// Takes scanning and final state numbers alike, unlike the transitions.
const std::array<Type, typed_states> state_types = make_state_types();
// The column here is the same class number the transitions use, so a change to Class affects both
// tables.
const std::array<u8, class_count> path_delimiters = make_path_delimiters();

// Answers whether the text has float form without computing a value. An empty text stays in state
// 0, whose end column rejects, so the answer is false and text is not read. The bytes need no
// terminator, as length alone bounds the loop.
bool is_float_syntax(const u8* text, u32 length) {
    constexpr u32 longest = 312;
    // A longer text is refused before a byte is read, even if its syntax is right; one of exactly
    // 312 bytes is still examined.
    if (length > longest) return false;
    u8 state = 0;
    for (u32 i = 0; i < length && state != float_accept && state != float_reject; ++i)
        state = float_transitions[state][float_class(text[i])];
    // The end column settles texts that stop halfway: "1." stops in state 5 and passes, "1e-"
    // stops in state 7 and fails. A loop that left early in the reject state gets false from that
    // state's own row.
    return float_transitions[state][float_end_column] != float_reject;
}

}  // namespace zel::lexer
