// Searching strings: find with its refinements, and select, which answers the character
// after a match. A search reads the units in place and allocates nothing once the sought
// text is known, so the spans it reads stay valid.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string-storage.h"
#include "runtime/datatypes/string.h"
#include "runtime/text/case-mapping.h"

namespace zel::string {
namespace {

using series::Match;

// Calls found(i) for each match of a one-byte text in one-byte units that starts from `from`
// to `last`, left to right and not overlapping, until it answers false. unicode::find_byte
// finds each candidate first unit of an exact search, so it runs at memory speed over long
// binaries and texts; a case-insensitive one compares the units' keys from the table of their range.
template <class Found>
void each_byte_match(const u8* units, u32 from, u32 last, const u8* text, u32 count, bool fold, Found found) {
    // An ASCII character that is no letter has no other case, and no other byte folds to
    // it: its candidates are found as an exact search finds them.
    const bool alone = text[0] < 0x80 && static_cast<u32>((text[0] | 0x20) - 'a') > u32{'z' - 'a'};
    if (count == 1 && (!fold || alone)) {
        // One byte, the delimiter of a split or a replace: each one found is a match.
        unicode::each_byte(units, from, last + 1, text[0], found);
        return;
    }
    if (!fold) {
        for (u32 i = from; i <= last;) {
            const u8* const hit = unicode::find_byte(units + i, units + last + 1, text[0]);
            if (!hit) return;
            i = static_cast<u32>(hit - units);
            if (std::memcmp(units + i, text, count) != 0) {
                ++i;
            } else {
                if (!found(i)) return;
                i += count;
            }
        }
        return;
    }
    const unicode::Latin1Cases& key = unicode::latin1_upper;
    const u16 first = key[text[0]];
    // An ASCII letter folds with its other case alone: a byte ORed with 0x20 is its lower
    // case exactly when it is one of the two, so eight bytes at a time without either are
    // passed over.
    const bool letter = !alone && text[0] < 0x80;
    const u64 lower = 0x0101010101010101u * (text[0] | 0x20u);
    for (u32 i = from; i <= last; ++i) {
        if (alone) {
            const u8* const hit = unicode::find_byte(units + i, units + last + 1, text[0]);
            if (!hit) return;
            i = static_cast<u32>(hit - units);
        } else {
            if (letter) {
                for (u64 word; i + 8 <= last + 1; i += 8) {
                    std::memcpy(&word, units + i, 8);
                    // The lowest byte marked is the first candidate.
                    if (const u64 marked = unicode::zero_byte_marks((word | 0x2020202020202020u) ^ lower)) {
                        i += static_cast<u32>(std::countr_zero(marked)) / 8;
                        break;
                    }
                }
                if (i > last) return;
            }
            if (key[units[i]] != first) continue;
        }
        u32 k = 1;
        while (k < count && key[units[i + k]] == key[text[k]]) ++k;
        if (k == count) {
            if (!found(i)) return;
            i += count - 1;
        }
    }
}

// each_byte_match for texts of any widths: the units read one by one.
template <class Found>
void each_match(const unicode::Units& units, u32 from, u32 end, const unicode::Units& text, bool fold, Found found) {
    end = std::min(end, units.count);
    if (text.count == 0 || from >= end || end - from < text.count) return;
    const u32 last = end - text.count;
    if (units.unit == 1 && text.unit == 1) return each_byte_match(units.start, from, last, text.start, text.count, fold, found);
    const auto key = [fold](u32 c) { return fold ? unicode::fold(c) : c; };
    const u32 first = key(unit_at(text, 0));
    for (u32 i = from; i <= last; ++i) {
        if (key(unit_at(units, i)) != first) continue;
        u32 k = 1;
        while (k < text.count && key(unit_at(units, i + k)) == key(unit_at(text, k))) ++k;
        if (k == text.count) {
            if (!found(i)) return;
            i += text.count - 1;
        }
    }
}

// What is sought: one character, any character of a bitset, or a text.
struct Wanted {
    enum class Kind { character, bitset, text } kind = Kind::text;
    u32 code_point = 0;
    Cell value{};  // the bitset, or the text (a string-like value at its position)
};

// Texts are sought by their characters from their position (a tag! by its formed text,
// brackets included); any other value but a char! or bitset! by its formed text.
Wanted wanted_of(const Cell& value, std::optional<Output>& formed) {
    Wanted w;
    if (value.is(Type::char_)) {
        w.kind = Wanted::Kind::character;
        w.code_point = value.w2;
    } else if (value.is(Type::bitset)) {
        w.kind = Wanted::Kind::bitset;
        w.value = value;
    } else if (value.is(Type::binary)) {
        raise(ErrorId::script_invalid_arg, &value);
    } else if (series::any_string(value.type()) && !value.is(Type::tag)) {
        w.value = value;
    } else {
        formed.emplace();
        form_value(value, *formed, nullptr, no_limit);
        w.value = formed->value();
    }
    return w;
}

Match search(Cell& series, const Cell& value, const FindRefinements& r) {
    const series::SearchRange range = series::search_range(series, total_length(series), r, series::SearchRule::units);
    if (range.none) return {};

    std::optional<Output> formed;
    const Wanted wanted = wanted_of(value, formed);
    const bool fold = !r.case_ && !r.same;
    // Nothing allocates from here on: the spans stay valid.
    const unicode::Units units = unicode::units_of(Cell{series.header, 0, series.w2, 0}, -1);
    unicode::Units text{};
    u32 length = 1;
    if (wanted.kind == Wanted::Kind::text) {
        text = units_from_position(wanted.value);
        length = text.count;
        // The empty text is found nowhere.
        if (length == 0) return {};
    }
    const auto key = [fold](u32 c) { return fold ? unicode::fold(c) : c; };
    const u32 wanted_char = key(wanted.code_point);
    const auto matches_at = [&](i64 i) {
        switch (wanted.kind) {
        case Wanted::Kind::character: return key(unit_at(units, static_cast<u32>(i))) == wanted_char;
        case Wanted::Kind::bitset: return bitset::has(wanted.value, unit_at(units, static_cast<u32>(i)));
        case Wanted::Kind::text: break;
        }
        for (u32 k = 0; k < length; ++k)
            if (key(unit_at(units, static_cast<u32>(i) + k)) != key(unit_at(text, k))) return false;
        return true;
    };

    const series::SearchWindow window = series::search_window(range, length);
    if (wanted.kind == Wanted::Kind::text && window.step == 1 && !window.match) {
        if (window.first > window.last) return {};
        const i64 at = find_units(units, static_cast<u32>(window.first), static_cast<u32>(window.last) + length, text, fold);
        return at < 0 ? Match{} : Match{at, length};
    }
    return series::scan(window, length, matches_at);
}

}  // namespace

i64 find_units(const unicode::Units& units, u32 from, u32 end, const unicode::Units& text, bool fold) {
    i64 at = -1;
    each_match(units, from, end, text, fold, [&at](u32 i) {
        at = i;
        return false;
    });
    return at;
}

void find_all_units(const unicode::Units& units, u32 from, u32 end, const unicode::Units& text, bool fold,
                    std::vector<u32>& matches) {
    each_match(units, from, end, text, fold, [&matches](u32 i) {
        matches.push_back(i);
        return true;
    });
}

// A character or a bitset found backward answers the position of the match even with
// /tail; a text answers the position after it.
Cell* find(Cell* series, const Cell* value, const FindRefinements& r) {
    FindRefinements refinements = r;
    const bool one_unit = value->is(Type::char_) || value->is(Type::bitset);
    if (one_unit && (r.last || r.reverse)) refinements.tail = false;
    return series::find_by<search>(series, value, refinements);
}

// The character past the whole match of a text (a word's name, a string-like or binary
// value), and the one after the match's first character for any other value.
Cell* select(Cell* series, const Cell* value, const FindRefinements& r) {
    const Cell& v = *value;
    const bool text = v.is(Type::word) || v.is(Type::binary) || series::any_string(v.type());
    Match m = search(*series, v, r);
    if (!text) m.length = 1;
    return series::selected(series, m);
}

}  // namespace zel::string
