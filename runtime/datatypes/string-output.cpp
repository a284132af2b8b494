/*
 * Builds the text that form and mold produce. An Output holds its string by node, so an append
 * looks the buffer up again, widens it when a character does not fit, and then writes at the tail.
 * The generic form and mold turn the /part count into a limit, call the value's own action, and
 * cut the output afterwards. Molding a string first picks quotes or braces, then passes characters
 * through mold_char for escaping, and the limit handed back tells the caller how much of the count
 * is left.
 */
#include "runtime/datatypes/string-output.h"

#include <algorithm>
#include <cstring>

#include "runtime/datatypes/registry.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/text/string-units.h"
#include "runtime/text/string-utf8.h"
#include "runtime/text/utf8.h"

namespace zel {

namespace {

constexpr u32 output_room = 16;

}  // namespace

u32 char_at(const Cell& text, u32 i) {
    Buffer* b = node::buffer(text.w2);
    return unicode::read_unit(b->head_ptr() + (static_cast<u64>(text.w1 + i) << b->shift()), b->unit());
}

u32 chars_from_position(const Cell& text) {
    const Buffer* b = node::buffer(text.w2);
    const u32 total = b->used() >> b->shift();
    return text.w1 < total ? total - text.w1 : 0;
}

Output::Output() : string_{header_of(Type::string), 0, memory::alloc_units(output_room, 1), 0} {}

Output Output::with_room(u32 room) { return Output(memory::alloc_units(std::max(room, output_room), 1)); }

Output::Output(Node string) : string_{header_of(Type::string), 0, string, 0} {}

void Output::append_char(u32 code_point) {
    Buffer* b = node::buffer(string_.w2);
    // 0xE9 would fit in one byte but still asks for 2, so a 1-byte output receives only ASCII
    // here. Widening returns the buffer to use from then on, hence the reassignment.
    const u32 needed = code_point < 0x80 ? 1 : code_point < 0x10000 ? 2 : 4;
    if (needed > b->unit()) b = unicode::widen(b, needed);
    const u32 unit = b->unit();
    unicode::write_unit(series_buffer::reserve_tail(b, unit), unit, code_point);
}

void Output::append_text(const Cell& text, u32 count) {
    count = std::min(count, chars_from_position(text));
    if (count == 0) return;
    {
        // The common short piece of ASCII between two 1-byte strings with room: one move.
        Buffer* const b = node::buffer(string_.w2);
        Buffer* const source = node::buffer(text.w2);
        // The ASCII test is needed even between equal widths, because a source byte of 0x80 or
        // more must widen the output. When it fails, nothing has been written yet and the general
        // path takes over.
        if (count <= 16 && b->unit() == 1 && source->unit() == 1 && b->room_at_tail(count)) {
            const u8* const from = source->head_ptr() + text.w1;
            if (series_buffer::ascii_short(from, count)) {
                series_buffer::copy_short(b->tail_ptr(), from, count);
                b->tail += count;
                return;
            }
        }
    }
    // The width append_char would reach, found before anything allocates.
    u32 needed = 1;
    {
        Buffer* const source = node::buffer(text.w2);
        const u32 width = source->unit();
        const u8* p = source->head_ptr() + (static_cast<u64>(text.w1) << source->shift());
        u32 widest = 0;
        if (width == 1) {
            // OR-ing is enough for bytes, since only the top bit decides the width: 0x41 and 0xE9
            // give 0xE9, so 2 is needed. Wider units need the real maximum, as OR could combine
            // two values into one past a limit.
            for (u32 i = 0; i < count; ++i) widest |= p[i];
        } else {
            for (u32 i = 0; i < count; ++i) widest = std::max(widest, unicode::read_unit(p + u64{i} * width, width));
        }
        needed = widest < 0x80 ? 1 : widest < 0x10000 ? 2 : 4;
    }
    Buffer* b = node::buffer(string_.w2);
    if (needed > b->unit()) b = unicode::widen(b, needed);
    const u32 unit = b->unit();
    u8* at = series_buffer::reserve_tail(b, count * unit);
    // Read after the output's growth, which may have moved the text's buffer.
    Buffer* const source = node::buffer(text.w2);
    const u8* from = source->head_ptr() + (static_cast<u64>(text.w1) << source->shift());
    if (source->unit() == unit) {
        std::memcpy(at, from, u64{count} * unit);
        return;
    }
    // The widths differ, so the two pointers advance by different steps. A 2-byte source holding
    // only ASCII can be narrowed into a 1-byte output without loss, because the scan above has
    // already made the output wide enough.
    for (u32 i = 0; i < count; ++i, at += unit, from += source->unit())
        unicode::write_unit(at, unit, unicode::read_unit(from, source->unit()));
}

void Output::append_ascii(std::string_view text) {
    if (text.empty()) return;
    Buffer* b = node::buffer(string_.w2);
    const u32 unit = b->unit();
    if (unit == 1 && text.size() <= 16 && b->room_at_tail(text.size())) {
        // A name, a number's digits, a delimiter: one move.
        series_buffer::copy_short(b->tail_ptr(), reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size()));
        // This path moves the tail itself; the paths below leave that to reserve_tail.
        b->tail += static_cast<u32>(text.size());
        return;
    }
    u8* at = series_buffer::reserve_tail(b, static_cast<u32>(text.size()) * unit);
    if (unit == 1) {
        std::memcpy(at, text.data(), text.size());
        return;
    }
    for (char c : text) {
        unicode::write_unit(at, unit, static_cast<u8>(c));
        at += unit;
    }
}

void Output::limit_length(u32 n) {
    Buffer* b = node::buffer(string_.w2);
    // This can only shorten: an n at or past the current length changes nothing, so callers may
    // pass a limit larger than the text.
    if (n < length()) b->tail = b->head + (n << b->shift());
}

u32 Output::length() const { return chars_from_position(string_); }

u32 Output::at(u32 i) const { return char_at(string_, i); }

u32 Output::unit() const { return node::buffer(string_.w2)->unit(); }

std::string Output::utf8() const { return unicode::utf8_of(string_); }

namespace {

// The letters of the caret escapes of code points 0-31.
constexpr std::string_view control_escapes = "@ABCDEFGH-/KLMNOPQRSTUVWXYZ[\\]^_";

}  // namespace

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

}  // namespace

std::string int_to_hex(u32 value, bool trim) {
    std::string text(8, '0');
    // Digits are filled from the right, one nibble at a time, so 0x1F becomes "0000001F".
    for (std::size_t i = text.size(); i-- > 0; value >>= 4) text[i] = hex_digits[value & 0xF];
    if (!trim) return text;
    // A first digit of 8 or more means the sign bit is set.
    const bool negative = text[0] >= '8';
    std::size_t start = 0;
    // FFFFFF80 trims to "80", but FFFFFF7F stops at "F7F", because "7F" alone would read as
    // positive.
    if (negative) {
        // Drop sign-extension digits only while the remaining text still reads as negative.
        while (start + 2 < text.size() && text[start] == 'F' && text[start + 1] >= '8') ++start;
    } else {
        while (start + 1 < text.size() && text[start] == '0') ++start;
        // For zero the loop stops on the last "0", and stepping back one gives "00".
        if (start == text.size() - 1 && text[start] == '0') --start;
    }
    return text.substr(start);
}

void mold_char(Output& out, u32 c, bool all) {
    // A lone surrogate (the system's stand-in for a byte that is not UTF-8) has no UTF-8
    // form the lexer reads: it is written as its code.
    if (c == 30 || (c >= 128 && c <= 159) || (all && c > 127) || unicode::is_surrogate(c)) {
        out.append_ascii("^(");
        out.append_ascii(int_to_hex(c, true));
        out.append_char(')');
    } else if (c < 32) {
        out.append_char('^');
        // The code is the index into the table: 0 gives "^@", 9 gives "^-" and 10 gives "^/".
        out.append_char(static_cast<u8>(control_escapes[c]));
    } else if (c == '"' || c == '^') {
        out.append_char('^');
        out.append_char(c);
    } else if (c == 127) {
        out.append_ascii("^~");
    } else {
        out.append_char(c);
    }
}

namespace {

constexpr u32 brace_length_threshold = 50;
constexpr u32 brace_line_feeds = 3;

// The index of the first "{" in the range that has no matching "}" after it, or the
// range's length when every "{" is matched. A "{" at i is matched when the running brace
// balance after it comes back down to the balance before it.
u32 first_unmatched_open(const Cell& text, u32 n) {
    i64 balance = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 c = char_at(text, i);
        balance += c == '{' ? 1 : c == '}' ? -1 : 0;
    }
    // The second pass runs backwards from the final balance, so the last assignment to `first` is
    // the leftmost unmatched brace. For "{a}{b" the final balance is 1; at index 3 the balance
    // before is 0 and the lowest after is 1, so it is unmatched. The "}" then lowers the minimum
    // to 0, which makes the "{" at index 0 matched, and the result is 3.
    u32 first = n;
    i64 lowest_after = balance;  // lowest balance at any point after the current one
    for (u32 i = n; i-- > 0;) {
        const u32 c = char_at(text, i);
        const i64 before = balance - (c == '{' ? 1 : c == '}' ? -1 : 0);
        if (c == '{' && lowest_after > before) first = i;
        balance = before;
        if (balance < lowest_after) lowest_after = balance;
    }
    return first;
}

}  // namespace

i32 mold_string(Output& out, const Cell& text, const Cell* part, i32 limit, bool all, bool braces_allowed) {
    const u32 total = chars_from_position(text);
    u32 n = total;
    if (has_part(part) && static_cast<i32>(part->w2) != 0) {
        // A negative limit writes no characters, though the two delimiters are still appended.
        const u32 allowed = limit < 0 ? 0 : static_cast<u32>(limit);
        if (allowed < n) n = allowed;
    }
    u32 quotes = 0;
    u32 line_feeds = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 c = char_at(text, i);
        quotes += c == '"';
        line_feeds += c == '\n';
    }
    // Quotes and line feeds are counted only in the part to be written, but the length test uses
    // the whole text, so a 60-character string cut to 10 still gets braces.
    const bool braces =
        braces_allowed && (line_feeds >= brace_line_feeds || quotes > 0 || total >= brace_length_threshold);
    if (!braces) {
        out.append_char('"');
        for (u32 i = 0; i < n; ++i) mold_char(out, char_at(text, i), all);
        out.append_char('"');
    } else {
        // Opening braces before this index have their closing brace before it too, so they stay
        // bare. From it onwards every brace is escaped, which keeps the bare ones balanced for the
        // reader: "{a}{b" is written as {{a}^{b}.
        const u32 unmatched = first_unmatched_open(text, n);
        i64 depth = 0;
        out.append_char('{');
        for (u32 i = 0; i < n; ++i) {
            const u32 c = char_at(text, i);
            if (c == '{') {
                if (i < unmatched) {
                    ++depth;
                    out.append_char('{');
                } else {
                    out.append_ascii("^{");
                }
            } else if (c == '}') {
                if (depth < 1) {
                    out.append_ascii("^}");
                } else {
                    --depth;
                    out.append_char('}');
                }
            } else if (c == '"') {
                out.append_char('"');
            } else {
                mold_char(out, c, all);
            }
        }
        out.append_char('}');
    }
    return limit - static_cast<i32>(n) - 2;
}

i32 append_text(Output& out, std::string_view text, i32 limit) {
    out.append_ascii(text);
    return limit - static_cast<i32>(text.size());
}

i32 append_indent(Output& out, i32 level, i32 limit) {
    for (i32 i = 0; i < level; ++i) out.append_ascii("    ");
    return limit - 4 * level;
}

i32 form_value(const Cell& value, Output& out, const Cell* part, i32 limit) {
    const sig::on_form form_action = actions_of(value).on_form;
    // A type without this action raises before anything is appended.
    if (!form_action) raise_expect_arg(value);
    return form_action(&value, out, part, limit);
}

i32 mold_value(const Cell& value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32 indent) {
    const sig::on_mold mold_action = actions_of(value).on_mold;
    if (!mold_action) raise_expect_arg(value);
    return mold_action(&value, out, flags, part, limit, indent);
}

namespace {

// The limit a /part argument sets, or none when the output must stay empty.
bool part_limit(const Cell* part, i32& limit) {
    // Without /part the limit is the largest i32, which passes the test below, so only a given
    // count can stop the output.
    limit = has_part(part) ? static_cast<i32>(part->w2) : no_limit;
    return limit >= 1;
}

}  // namespace

void form(const Cell& value, const Cell* part, Output& out) {
    i32 limit = 0;
    if (!part_limit(part, limit)) return;
    form_value(value, out, part, limit);
    if (has_part(part)) out.limit_length(static_cast<u32>(limit));
}

void mold(const Cell& value, MoldFlags flags, const Cell* part, Output& out) {
    i32 limit = 0;
    if (!part_limit(part, limit)) return;
    mold_value(value, out, flags, part, limit, 0);
    // The cut is needed because delimiters and escapes can exceed the count: for "hello world"
    // with a count of 5, mold_string writes five characters plus two quotes, and the cut leaves
    // "hell with its opening quote.
    if (has_part(part)) out.limit_length(static_cast<u32>(limit));
}

}  // namespace zel
