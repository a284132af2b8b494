// String units: a string-like series keeps its characters as fixed-width units of 1
// (Latin-1), 2 (UCS-2) or 4 (UCS-4) bytes, the width in its buffer's flags. A string is
// made as narrow as its characters allow and widens in place when a wider one arrives;
// widths only grow. Any other width reaching this code is a fatal runtime error.
#pragma once
#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "runtime/memory/buffer.h"
#include "runtime/memory/fatal.h"
#include "runtime/memory/node.h"

namespace zel::unicode {

[[noreturn]] inline void bad_unit_width() { fatal::exit_with_error(fatal::no_switch_match); }

// The bytes of eight read as one word that are zero, each marked by its high bit; nonzero
// exactly when one is. The lowest mark is the first zero byte; a mark above it may be false
// (a borrow only moves up), so a caller reads the lowest mark or whether there is one.
inline u64 zero_byte_marks(u64 x) { return (x - 0x0101010101010101u) & ~x & 0x8080808080808080u; }

// zero_byte_marks with no false mark: one operation more, for a caller that reads every mark.
inline u64 exact_zero_byte_marks(u64 x) {
    constexpr u64 low7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & low7) + low7) | x | low7);
}

// Calls found(i) for each i from `from` (at most `end`) to `end` where p[i] is c, in order,
// until it answers false; it reads p[0] to p[end - 1] and no other byte. The bytes are
// compared sixteen at a time, every c among them taken from the mask of the comparison: the
// gaps between fields and words are short. After 64 bytes without c the rest of a gap goes
// to memchr, which runs at memory speed.
template <class Found>
inline void each_byte(const u8* p, u32 from, u32 end, u8 c, Found found) {
    const __m128i sought = _mm_set1_epi8(static_cast<char>(c));
    u32 i = from;
    u32 empty = 0;
    while (end - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        u32 marked = static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, sought)));
        if (!marked) {
            i += 16;
            if (++empty < 4) continue;
            const void* const hit = std::memchr(p + i, c, end - i);
            if (!hit) return;
            i = static_cast<u32>(static_cast<const u8*>(hit) - p);
            empty = 0;
            continue;
        }
        empty = 0;
        do {
            if (!found(i + static_cast<u32>(std::countr_zero(marked)))) return;
            marked &= marked - 1;
        } while (marked);
        i += 16;
    }
    // The last bytes, fewer than sixteen, as one or two words: the second one the last eight
    // bytes of all, the marks of those before i cleared.
    const u64 pattern = 0x0101010101010101u * c;
    const auto word_at = [&](u32 at, u64 keep) {
        u64 word;
        std::memcpy(&word, p + at, 8);
        for (u64 marked = exact_zero_byte_marks(word ^ pattern) & keep; marked; marked &= marked - 1)
            if (!found(at + static_cast<u32>(std::countr_zero(marked)) / 8)) return false;
        return true;
    };
    if (end - i >= 8) {
        if (!word_at(i, ~u64{0})) return;
        i += 8;
    }
    if (i == end) return;
    if (end >= 8) {
        word_at(end - 8, ~u64{0} << (8 * (8 - (end - i))));
        return;
    }
    for (; i < end; ++i)
        if (p[i] == c && !found(i)) return;
}

// The count of bytes c in [p, end), sixteen compared at a time.
inline u64 count_byte(const u8* p, const u8* end, u8 c) {
    const __m128i sought = _mm_set1_epi8(static_cast<char>(c));
    u64 n = 0;
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        n += static_cast<u64>(std::popcount(static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, sought)))));
    }
    for (; p < end; ++p) n += *p == c;
    return n;
}

// The first byte c in [p, end), or null. The gap before it is read eight bytes at a time in
// place for its first 32 bytes: between words and fields it is that short, and a call of
// memchr costs more than the bytes it would read. A longer gap goes to memchr, which runs at
// memory speed.
inline const u8* find_byte(const u8* p, const u8* end, u8 c) {
    const u64 pattern = 0x0101010101010101u * c;
    for (int k = 0; k < 4 && end - p >= 8; ++k, p += 8) {
        u64 word;
        std::memcpy(&word, p, 8);
        if (const u64 marked = zero_byte_marks(word ^ pattern)) return p + std::countr_zero(marked) / 8;
    }
    return static_cast<const u8*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

inline u32 read_unit(const u8* p, u32 unit) {
    switch (unit) {
    case 1:
        return *p;
    case 2: {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    bad_unit_width();
}

inline void write_unit(u8* p, u32 unit, u32 cp) {
    switch (unit) {
    case 1:
        *p = static_cast<u8>(cp);
        return;
    case 2: {
        u16 v = static_cast<u16>(cp);
        std::memcpy(p, &v, 2);
        return;
    }
    case 4:
        std::memcpy(p, &cp, 4);
        return;
    }
    bad_unit_width();
}

// The narrowest unit width that holds cp.
constexpr u32 unit_for(u32 cp) { return cp <= 0xFF ? 1 : cp <= 0xFFFF ? 2 : 4; }

// Converts the units of `b` in place to the wider `unit`, keeping room for at least
// `room` more units past the tail (expanding the buffer first when it lacks it), and
// returns the series' buffer, which may have moved.
Buffer* widen(Buffer* b, u32 unit, u32 room = 1);

// The characters of a string value (index in word 1, node in word 2) from its index: at
// most `count` of them, all when count is negative. Valid until the next allocation.
struct Units {
    u8* start;
    u32 count;
    u32 unit;
};
// Inline: every search, comparison and hash of a text starts here.
inline Units units_of(const Cell& str, i32 count) {
    Buffer* b = node::buffer(str.w2);
    const u32 total = b->used() >> b->shift();
    const u32 index = str.w1 < total ? str.w1 : total;
    u32 n = total - index;
    if (count >= 0 && static_cast<u32>(count) < n) n = static_cast<u32>(count);
    return {b->head_ptr() + (index << b->shift()), n, b->unit()};
}

// The scratch byte series of a string value (its node in word 3), made on first use and
// grown when `size` bytes do not fit; its contents are not kept. Output meant for the
// operating system is written there and stays valid until the value's next conversion.
// Copies of the cell share it.
Buffer* conversion_buffer(Cell& str, u32 size);

}  // namespace zel::unicode
