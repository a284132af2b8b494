/*
 * Turns the characters of numeric literals into values: integers, floats, tuples, times, dates and
 * money. The first three are read unit by unit from text of a given unit width, the others as
 * bytes. The date and money decoders move one Reader cursor forward through the token; the date
 * helpers share it, so each starts where the last one stopped and the order of calls is the
 * grammar. A fault comes back as an error code, an empty tuple or false.
 */
#include "runtime/lexer/lexer-decoders.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "runtime/core/date-word.h"
#include "runtime/core/money-word.h"
#include "runtime/lexer/lexer-tables.h"
#include "runtime/text/decimal-parse.h"
#include "runtime/text/string-units.h"

namespace zel::lexer {

namespace {

u32 unit_at(const void* text, u32 i, u32 unit) {
    return unicode::read_unit(static_cast<const u8*>(text) + i * unit, unit);
}

bool is_digit(u32 c) { return c >= '0' && c <= '9'; }

}  // namespace

// The magnitude is built without its sign in 64 bits and checked after each digit. Before a step
// it is at most 2147483648, so times ten plus nine cannot overflow.
i32 decode_integer(const void* text, u32 length, u32 unit, i32& error) {
    error = 0;
    u32 i = 0;
    bool negative = false;
    if (length > 0) {
        u32 c = unit_at(text, 0, unit);
        if (c == '+' || c == '-') {
            negative = c == '-';
            i = 1;
        }
    }
    u64 magnitude = 0;
    bool any = false;
    for (; i < length; ++i) {
        u32 c = unit_at(text, i, unit);
        // Separators are skipped wherever they stand, so "1'000" gives 1000 and "1''0" gives 10; a
        // caller that refuses doubled ones must look for them itself.
        if (c == '\'') continue;
        if (!is_digit(c)) {
            error = decode_bad_text;
            return 0;
        }
        any = true;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 0x80000000u) {
            error = decode_overflow;
            return 0;
        }
    }
    if (!any) {
        error = decode_bad_text;
        return 0;
    }
    // 2147483648 does not fit a positive i32, so the lowest value is returned directly instead of
    // being cast and negated.
    if (magnitude == 0x80000000u) {
        if (negative) return std::numeric_limits<i32>::min();
        error = decode_overflow;
        return 0;
    }
    auto value = static_cast<i32>(magnitude);
    return negative ? -value : value;
}

double decode_float(const void* text, u32 length, u32 unit, i32& error, int exponent_adjust) {
    constexpr u32 longest = 312;
    error = decode_bad_text;
    // This must come before the copy: the buffer holds 312 bytes and the loop writes one for each
    // unit.
    if (length > longest) return std::numeric_limits<double>::quiet_NaN();
    u8 bytes[longest];
    for (u32 i = 0; i < length; ++i) {
        u32 c = unit_at(text, i, unit);
        // A wider unit has to be refused before the narrowing: U+0131 cut to a byte would be 0x31,
        // the digit "1".
        if (c > 0x7F) return std::numeric_limits<double>::quiet_NaN();
        bytes[i] = c == ',' ? '.' : static_cast<u8>(c);
    }
    if (!is_float_syntax(bytes, length)) return std::numeric_limits<double>::quiet_NaN();
    int left = 0;
    const char* start = reinterpret_cast<const char*>(bytes);
    double value = decimal::parse_double(start, start + length, exponent_adjust, left);
    if (left != 0) return std::numeric_limits<double>::quiet_NaN();
    error = 0;
    return value;
}

TupleParts decode_tuple(const void* text, u32 length, u32 unit) {
    TupleParts t{};
    u32 part = 0;
    bool digits = false;
    for (u32 i = 0; i <= length; ++i) {
        // The loop runs one step past the end and finds a "." there, so the last part is stored
        // like the others: in "1.2.3" the 3 is stored at i == 5. Empty text fails at i == 0.
        u32 c = i < length ? unit_at(text, i, unit) : '.';
        if (is_digit(c)) {
            part = part * 10 + (c - '0');
            digits = true;
            if (part > 255) return TupleParts{};
            continue;
        }
        // A dot with no digits before it may be leading, doubled or trailing. The count is tested
        // before the store, so a thirteenth part is not written.
        if (c != '.' || !digits || t.count == 12) return TupleParts{};
        t.parts[t.count++] = static_cast<u8>(part);
        part = 0;
        digits = false;
    }
    return t;
}

bool decode_time(const u8* text, u32 length, double& seconds) {
    u32 i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The digits of the whole number before each ":", then of the seconds' fraction.
    const u8* fields[3] = {};
    u32 sizes[3] = {};
    u32 count = 0;
    const u8* fraction = nullptr;
    u32 fraction_size = 0;
    while (i < length) {
        u32 start = i;
        while (i < length && is_digit(text[i])) ++i;
        if (i == start || count == 3) return false;
        fields[count] = text + start;
        sizes[count] = i - start;
        ++count;
        if (i < length && (text[i] == '.' || text[i] == ',')) {
            // A fraction makes this field the seconds: it must be the last one.
            if (count == 1) return false;
            fraction = text + i + 1;
            fraction_size = length - i - 1;
            for (u32 j = 0; j < fraction_size; ++j)
                if (!is_digit(fraction[j])) return false;
            break;
        }
        // Hours go past 32 bits, as a time's mold writes them; whole minutes and seconds do not.
        i32 error = 0;
        // Just the error of the decode is used. count has already been raised, so the first field
        // is the one that goes untested.
        if (count > 1) decode_integer(text + start, i - start, 1, error);
        if (error) return false;
        if (i < length) {
            if (text[i] != ':' || i + 1 == length) return false;
            ++i;
        }
    }
    if (count < 2) return false;
    // "m:s.f": a fraction after the second field makes it the seconds.
    if (count == 2 && fraction) {
        // Moved from the last field back, so that no field is overwritten before it is copied.
        // "1:30.5" turns from hours 1, minutes 30 into no hours, minutes 1, seconds 30.5.
        fields[2] = fields[1], sizes[2] = sizes[1];
        fields[1] = fields[0], sizes[1] = sizes[0];
        fields[0] = nullptr, sizes[0] = 0;
    }
    // The fields are added as mold adds them to check what it writes.
    auto view = [&](u32 k, u32 size) { return std::string_view(reinterpret_cast<const char*>(fields[k]), size); };
    // The fraction pointer stands past the mark, so the difference takes in the whole digits and
    // the mark: for "30.5" it is 3, and 1 fraction digit makes a view of 4.
    const u32 seconds_size = fraction ? static_cast<u32>(fraction - fields[2]) + fraction_size : sizes[2];
    seconds = decimal::parse_clock(view(0, sizes[0]), view(1, sizes[1]), view(2, seconds_size));
    if (negative) seconds = -seconds;
    return true;
}

namespace {

// A cursor over the bytes of a token.
struct Reader {
    const u8* p;
    u32 length;
    u32 at = 0;

    bool done() const { return at == length; }
    // The 0 at the end is no digit, letter or mark, so loops built on peek stop there without a
    // bounds test of their own.
    u8 peek() const { return at < length ? p[at] : 0; }
    // c must not be 0: at the end that would match and move the cursor past length, after which
    // done stays false.
    bool take(u8 c) {
        if (peek() != c) return false;
        ++at;
        return true;
    }
    // Up to `most` decimal digits; `count` says how many were read.
    u32 digits(u32 most, u32& count) {
        u32 value = 0;
        count = 0;
        // Digits past the limit stay unread for the caller's next take or done to refuse: of
        // "123:" an hour field takes 12 and then finds "3" where ":" is due.
        while (count < most && is_digit(peek())) {
            value = value * 10 + (p[at++] - '0');
            ++count;
        }
        return value;
    }
};

bool is_letter(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A month name of 3 to 9 letters, any case, standing for the first month it begins.
u32 month_named(Reader& r) {
    static constexpr const char* names[12] = {"january", "february", "march",     "april",   "may",      "june",
                                              "july",    "august",   "september", "october", "november", "december"};
    const u32 start = r.at;
    while (is_letter(r.peek())) ++r.at;
    const u32 n = r.at - start;
    // Three letters are the fewest that tell the twelve names apart ("mar" and "may", "jun" and
    // "jul"). The 0 returned fails the caller's test of the month.
    if (n < 3 || n > 9) return 0;
    for (u32 m = 0; m < 12; ++m) {
        // Setting bit 0x20 lowers an ASCII letter. The match counts when the letters run out
        // first, so "Sept" gives 9 and "mays" gives 0.
        u32 i = 0;
        while (i < n && names[m][i] && (r.p[start + i] | 0x20) == names[m][i]) ++i;
        if (i == n) return m + 1;
    }
    return 0;
}

// "Z", or a zone: a sign, hours and optional minutes, with or without ":".
bool zone(Reader& r, DateParts& parts) {
    if (r.take('Z')) return true;
    const bool negative = r.peek() == '-';
    if (!r.take('+') && !r.take('-')) return false;
    u32 count = 0;
    u32 hours = r.digits(4, count);
    u32 minutes = 0;
    if (count == 0) return false;
    // Three or four digits in a row are hours and minutes together: "+530" is 530, split into 5
    // and 30, or 330 minutes.
    if (count > 2) {
        if (r.take(':')) return false;
        minutes = hours % 100;
        hours /= 100;
    } else if (r.take(':')) {
        minutes = r.digits(2, count);
        if (count != 2) return false;
    }
    const i32 total = static_cast<i32>(hours * 60 + minutes);
    parts.zone_minutes = negative ? -total : total;
    return hours <= 15 && minutes <= 59;
}

// hours ":" minutes [":" seconds ["." fraction]], then an optional zone. The fields are
// summed as a time's are, so that a fraction of any length (a denormal's, as mold writes
// it) is read, and read as mold checked it.
bool time_of_day(Reader& r, DateParts& parts) {
    auto text = [&r](u32 start) { return std::string_view(reinterpret_cast<const char*>(r.p) + start, r.at - start); };
    u32 count = 0;
    const u32 hours_start = r.at;
    const u32 hours = r.digits(2, count);
    const std::string_view hours_text = text(hours_start);
    if (count == 0 || !r.take(':')) return false;
    const u32 minutes_start = r.at;
    const u32 minutes = r.digits(2, count);
    const std::string_view minutes_text = text(minutes_start);
    if (count == 0 || hours > 23 || minutes > 59) return false;
    std::string_view seconds_text = "0";
    if (r.take(':')) {
        const u32 start = r.at;
        const u32 whole = r.digits(2, count);
        if (count == 0 || whole > 59) return false;
        if (r.take('.')) {
            const u32 fraction = r.at;
            while (is_digit(r.peek())) ++r.at;
            if (r.at == fraction) return false;
        }
        seconds_text = text(start);
    }
    parts.has_time = true;
    parts.seconds = decimal::parse_clock(hours_text, minutes_text, seconds_text);
    return r.done() || (zone(r, parts) && r.done());
}

// The end of the token, or a time of day after "/" or "T".
bool time_part(Reader& r, DateParts& parts) {
    return r.done() || ((r.take('/') || r.take('T')) && time_of_day(r, parts));
}

// The calendar fields of day number d.
void set_day(DateParts& parts, i64 d) {
    const date_word::Fields f = date_word::from_day_number(d);
    parts.year = f.year;
    parts.month = f.month;
    parts.day = f.day;
}

// yyyymmdd "T" hhmm[ss], then "Z" or a zone.
bool compact_date(Reader& r, u32 date, DateParts& parts) {
    const u32 year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (month < 1 || month > 12 || day < 1 || day > date_word::month_length(month, year) || !r.take('T')) return false;
    u32 count = 0;
    const u32 time = r.digits(6, count);
    if (count != 4 && count != 6) return false;
    // With six digits the last two are seconds: 093015 is 930 and 15, which comes to 32400 + 1800
    // + 15 = 34215 seconds. With four, 0930 is already hours and minutes.
    const u32 hhmm = count == 6 ? time / 100 : time;
    if (hhmm / 100 > 23 || hhmm % 100 > 59 || (count == 6 && time % 100 > 59)) return false;
    parts.year = static_cast<i32>(year);
    parts.month = month;
    parts.day = day;
    parts.has_time = true;
    parts.seconds = hhmm / 100 * 3600.0 + hhmm % 100 * 60.0 + (count == 6 ? time % 100 : 0);
    return zone(r, parts) && r.done();
}

}  // namespace

bool decode_date(const u8* text, u32 length, DateParts& parts) {
    parts = DateParts{};
    Reader r{text, length};
    u32 first_digits = 0;
    // Nine digits are allowed so that a run of nine or more shows up as nine and is refused,
    // instead of passing for the eight of a compact date.
    const u32 first = r.digits(9, first_digits);
    if (first_digits == 0) return false;
    if (first_digits > 4) return first_digits == 8 && compact_date(r, first, parts);
    const u8 separator = r.peek();
    if (!r.take('-') && !r.take('/')) return false;
    if (separator == '-' && first_digits == 4 && r.take('W')) {
        // Week form: the week of the year, then an optional weekday 1-7 (Monday without one).
        u32 count = 0;
        const u32 week = r.digits(2, count);
        if (count != 2 || week < 1 || week > 53) return false;
        u32 weekday = 1;
        if (r.take('-')) {
            weekday = r.digits(1, count);
            if (count != 1 || weekday < 1 || weekday > 7) return false;
        }
        // Week and weekday count from the Monday of week 1, so the result may fall in another
        // calendar year: 2020-W01 begins on 30 December 2019, and 2020-W02-3 is 7 + 2 days later,
        // 8 January 2020.
        set_day(parts, date_word::iso_week_start(first) + 7 * (week - 1) + (weekday - 1));
        return time_part(r, parts);
    }
    u32 month = 0;
    if (is_digit(r.peek())) {
        u32 count = 0;
        const u32 field = r.digits(3, count);
        if (separator == '-' && count == 3 && r.peek() != '-') {
            // Ordinal form: the day of the year.
            if (field < 1 || field > (date_word::leap_year_q(first) ? 366u : 365u)) return false;
            // The day of the year is passed as a day of January and carried over the month ends:
            // day 60 of 2024 is 29 February.
            set_day(parts, date_word::day_number(first, 1, field));
            return time_part(r, parts);
        }
        month = field;
    } else {
        month = month_named(r);
    }
    if (month < 1 || month > 12 || !r.take(separator)) return false;
    // Three fields: the year is the last one, unless the first is above 99 and the last
    // could be a day. A year before year 0 follows "/" with its sign, as mold writes it.
    const bool before_zero = separator == '/' && r.take('-');
    u32 last_digits = 0;
    const u32 last = r.digits(5, last_digits);
    if (last_digits == 0) return false;
    // "2024-2-29" puts the year first, as 29 could be a day and 2024 is above 99; "29-2-2024" and
    // "1-2-3" put the day first.
    const bool year_first = !before_zero && last <= 31 && first > 99;
    i64 year = year_first ? first : last;
    const u32 day = year_first ? last : first;
    // The count of digits decides, not the value: "49" becomes 2049 and "50" becomes 1950, while
    // "0049" stays year 49.
    if (!before_zero && (year_first ? first_digits : last_digits) <= 2) year += year < 50 ? 2000 : 1900;
    if (before_zero) year = -year;
    if (year < date_word::min_year || year > date_word::max_year || day < 1 ||
        day > date_word::month_length(month, year)) {
        return false;
    }
    parts.year = static_cast<i32>(year);
    parts.month = month;
    parts.day = day;
    return time_part(r, parts);
}

bool decode_money(const u8* text, u32 length, Cell& money) {
    Reader r{text, length};
    bool negative = r.peek() == '-';
    if (!r.take('+')) r.take('-');
    const u32 code = r.at;
    while (is_letter(r.peek())) ++r.at;
    u32 currency = 0;
    if (r.at - code != 0) {
        currency = money_word::currency_index({reinterpret_cast<const char*>(text) + code, r.at - code});
        if (currency == 0) return false;
    }
    if (!r.take('$')) return false;
    while (r.peek() == '0') ++r.at;
    // Integer digits: "'" separates them, never first, twice in a row or last.
    u32 digits = 0;
    money_word::Amount amount = 0;
    bool after_separator = false;
    for (; is_digit(r.peek()) || r.peek() == '\''; ++r.at) {
        const bool separator = r.peek() == '\'';
        // The byte before the cursor exists, since the "$" has been taken. "$'1" is refused, while
        // "$0'1" passes because its zero was skipped before.
        if (separator && (after_separator || text[r.at - 1] == '$')) return false;
        if (!separator) {
            ++digits;
            amount = amount * 10 + (r.peek() - '0');
        }
        after_separator = separator;
    }
    if (after_separator || digits > money_word::integer_digits) return false;
    u32 fraction = 0;
    money_word::Amount fraction_value = 0;
    if (r.take('.') || r.take(',')) {
        while (fraction <= money_word::fraction_digits && is_digit(r.peek())) {
            fraction_value = fraction_value * 10 + (r.p[r.at++] - '0');
            ++fraction;
        }
        if (fraction > money_word::fraction_digits) return false;
    }
    if (!r.done()) return false;
    // Whole units are scaled up and the fraction is padded with zeros to full length, so ".5" and
    // ".50" give the same amount.
    amount = amount * money_word::fraction_scale + fraction_value * money_word::power10(money_word::fraction_digits - fraction);
    money = money_word::cell(negative, currency, amount);
    return true;
}

}  // namespace zel::lexer
