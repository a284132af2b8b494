#include "runtime/text/string-utf8.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/raise.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/text/string-units.h"
#include "runtime/text/utf8.h"

namespace zel::unicode {
namespace {

[[noreturn]] void raise_invalid_char(u32 cp) {
    Cell arg{header_of(Type::integer), 0, cp, 0};
    raise(ErrorId::script_invalid_char, &arg);
}

// The error's argument: a binary! of the 4 bytes from the sequence's start, or of the
// bytes left when fewer remain.
[[noreturn]] void raise_invalid_utf8(const u8* p, const u8* end) {
    u32 n = static_cast<u32>(std::min<std::ptrdiff_t>(end - p, 4));
    Node bytes = memory::alloc_bytes(n);
    Buffer* b = node::buffer(bytes);
    std::memcpy(b->data(), p, n);
    b->tail = n;
    Cell arg{header_of(Type::binary), 0, bytes, 0};
    raise(ErrorId::access_invalid_utf8, &arg);
}

// The characters that stand for the bytes of system text that are not UTF-8.
constexpr u32 escape_base = 0xDC00;
bool escaped_byte(u32 cp) { return cp >= escape_base + 0x80 && cp <= escape_base + 0xFF; }

// Encodes units.count characters; stops before a character that would pass `limit`.
u8* encode_units(const Units& units, u8* out, const u8* limit, bool crlf, Surrogates surrogates = Surrogates::encoded) {
    const u8* p = units.start;
    for (u32 i = 0; i < units.count; ++i, p += units.unit) {
        if (units.unit == 1 && *p < 0x80 && !(crlf && *p == '\n')) {
            // A run of ASCII in a one-byte string is its own UTF-8: copied as it is, as
            // much of it as fits (eight units at a time where no line end is widened).
            const u32 room = static_cast<u32>(std::min<u64>(static_cast<u64>(limit - out), units.count - i));
            if (room == 0) break;
            u32 run = 1;
            if (!crlf) {
                for (u64 word; run + 8 <= room; run += 8) {
                    std::memcpy(&word, p + run, 8);
                    if (word & 0x8080808080808080u) break;
                }
            }
            while (run < room && p[run] < 0x80 && !(crlf && p[run] == '\n')) ++run;
            std::memcpy(out, p, run);
            out += run;
            p += run - 1;
            i += run - 1;
            continue;
        }
        u32 cp = read_unit(p, units.unit);
        if (surrogates != Surrogates::encoded && is_surrogate(cp)) {
            if (escaped_byte(cp)) {
                if (limit - out < 1) break;
                *out++ = static_cast<u8>(cp - escape_base);
                continue;
            }
            if (surrogates == Surrogates::text) {
                const Cell c{header_of(Type::char_), 0, cp, 0};
                raise(ErrorId::script_invalid_data, &c);
            }
        }
        int n = utf8_size_of_char(cp);
        if (n == 0) raise_invalid_char(cp);
        bool cr = crlf && cp == '\n';
        if (limit - out < n + cr) break;
        if (cr) *out++ = '\r';
        out += encode_utf8_char(cp, out);
    }
    return out;
}

// Bytes per character that to_utf8 reserves: enough for the widest character of the
// width, and for CR LF in place of LF.
u32 utf8_bytes_per_unit(u32 unit) {
    switch (unit) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    }
    bad_unit_width();
}

}  // namespace

u64 utf8_size_of_units(const u8* start, const u8* end, u32 unit) {
    u64 n = 0;
    for (const u8* p = start; p < end; p += unit) n += static_cast<u64>(utf8_size_of_char(read_unit(p, unit)));
    return n;
}

const u8* to_utf8(Cell& str, i32& count) { return to_utf8_crlf(str, count, false); }

const u8* to_utf8_crlf(Cell& str, i32& count, bool crlf) {
    Units units = units_of(str, count);
    u64 size = (u64{units.count} + 1) * utf8_bytes_per_unit(units.unit);
    if (size > max_series_bytes) memory::raise_no_memory();
    Buffer* out = conversion_buffer(str, static_cast<u32>(size));
    units = units_of(str, count);  // the allocation may have moved the string
    u8* end = encode_units(units, out->data(), out->data() + size - 1, crlf);
    *end = 0;
    out->tail = static_cast<u32>(end - out->data());
    count = static_cast<i32>(out->tail);
    return out->data();
}

u32 encode_string_utf8(const Cell& str, u8* out, i32 count, bool nul) {
    Units units = units_of(str, count);
    u8* end = encode_units(units, out, out + 4 * u64{units.count}, false);
    if (nul) *end = 0;
    return static_cast<u32>(end - out);
}

namespace {

// What becomes of bytes that are no UTF-8: refused, each escaped (system bytes), or each
// run read as U+FFFD (output shown as text).
enum class BadBytes { refuse, escape, replace };
constexpr i32 replacement_char = 0xFFFD;

// Decodes [p, end) as load_utf8 does, the byte-order mark aside, bad bytes as told.
Node load_units(const u8* p, const u8* end, Node target, u32* unconsumed, bool line_ends, BadBytes bad) {
    if (unconsumed) *unconsumed = 0;
    const auto length = static_cast<u32>(end - p);
    Buffer* b;
    if (target) {
        b = node::buffer(target);
        // A character takes at least one byte: room for `length` units is always enough.
        if ((b->size - b->head) >> b->shift() < length) b = series_buffer::expand(b, i64{length} << b->shift());
        b->tail = b->head;
    } else {
        target = memory::alloc_units(std::max<u32>(length, 1), 1);
        b = node::buffer(target);
    }
    u32 unit = b->unit();
    while (p < end) {
        if (unit == 1 && *p < 0x80) {
            // A run of ASCII into a one-byte buffer is copied as it is: most text is ASCII.
            // Its end is sought eight bytes at a time, then byte by byte from the first word
            // holding a byte of 0x80 or above (or a CR, when line ends are converted).
            const u8* run = p;
            for (u64 word; end - run >= 8; run += 8) {
                std::memcpy(&word, run, 8);
                u64 stop = word & 0x8080808080808080u;
                if (line_ends) stop |= zero_byte_marks(word ^ 0x0D0D0D0D0D0D0D0Du);  // the CRs
                if (stop) break;
            }
            while (run < end && *run < 0x80 && !(line_ends && *run == '\r')) ++run;
            if (run > p) {
                const auto count = static_cast<u32>(run - p);
                std::memcpy(b->tail_ptr(), p, count);
                b->tail += count;
                p = run;
                continue;
            }
        }
        std::size_t n = static_cast<std::size_t>(end - p);
        i32 c = decode_utf8_char(p, n);
        if (bad == BadBytes::escape && c < 0) {
            c = static_cast<i32>(escape_base + *p);
            n = 1;
        } else if (bad == BadBytes::replace && c < 0) {
            // A character cut by the end of the text is one bad sequence.
            n = c == utf8_truncated ? static_cast<std::size_t>(end - p) : 1;
            c = replacement_char;
        }
        if (c == utf8_truncated) {
            if (unconsumed) *unconsumed = static_cast<u32>(end - p);
            break;
        }
        if (c == utf8_invalid) raise_invalid_utf8(p, end);
        p += n;
        u32 cp = static_cast<u32>(c);
        if (line_ends && cp == '\r') {
            if (p < end && *p == '\n') continue;
            cp = '\n';
        }
        if (unit_for(cp) > unit) {
            // Room for every character still to come, so the buffer grows once per width.
            unit = unit_for(cp);
            b = widen(b, unit, static_cast<u32>(end - p) + 1);
        }
        write_unit(b->tail_ptr(), unit, cp);
        b->tail += unit;
    }
    return target;
}

// 3 when the bytes start with the UTF-8 byte-order mark, else 0.
u32 byte_order_mark_length(const u8* src, u32 length) {
    static constexpr u8 byte_order_mark[] = {0xEF, 0xBB, 0xBF};
    return length >= 3 && std::memcmp(src, byte_order_mark, 3) == 0 ? 3 : 0;
}

}  // namespace

Node load_utf8(const u8* src, u32 length, Node target, u32* unconsumed, bool line_ends) {
    return load_units(src + byte_order_mark_length(src, length), src + length, target, unconsumed, line_ends, BadBytes::refuse);
}

Node load_shown_text(const u8* src, u32 length, Node target) {
    return load_units(src, src + length, target, nullptr, true, BadBytes::replace);
}

Cell string_of_utf8(std::string_view text, Type type) {
    return Cell{header_of(type), 0, load_utf8_new(reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size())), 0};
}

std::string utf8_of(const Cell& str) {
    std::string bytes;
    append_bytes(bytes, str, -1, Surrogates::encoded);
    return bytes;
}

Node load_system_bytes(const u8* src, u32 length) { return load_units(src, src + length, 0, nullptr, false, BadBytes::escape); }

Cell string_of_system_bytes(std::string_view bytes, Type type) {
    return Cell{header_of(type), 0, load_system_bytes(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size())), 0};
}

namespace {

void append_units(std::string& out, const Units& units, Surrogates surrogates) {
    const std::size_t from = out.size();
    out.resize(from + std::size_t{units.count} * utf8_bytes_per_unit(units.unit));
    u8* start = reinterpret_cast<u8*>(out.data());
    out.resize(static_cast<std::size_t>(encode_units(units, start + from, start + out.size(), false, surrogates) - start));
}

}  // namespace

void append_bytes(std::string& out, const Cell& str, i32 count, Surrogates surrogates) {
    append_units(out, units_of(str, count), surrogates);
}

void append_char_bytes(std::string& out, u32 cp, Surrogates surrogates) {
    append_units(out, Units{reinterpret_cast<u8*>(&cp), 1, 4}, surrogates);
}

std::string system_bytes_of(const Cell& str) {
    std::string bytes;
    append_bytes(bytes, str, -1, Surrogates::system);
    return bytes;
}

std::string text_bytes_of(const Cell& str, i32 count) {
    std::string bytes;
    append_bytes(bytes, str, count, Surrogates::text);
    return bytes;
}

Node load_text_bytes(const u8* src, u32 length) {
    return load_units(src + byte_order_mark_length(src, length), src + length, 0, nullptr, false, BadBytes::escape);
}

}  // namespace zel::unicode
