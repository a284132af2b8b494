// Case mapping: the simple one-to-one Unicode mapping of every code point to its upper and
// lower case. A code point maps to exactly one code point, so changing case never adds or
// drops characters; `fold` is the one key that case-insensitive comparison, searching and
// hashing all use, so that two texts equal under comparison always hash alike.
#pragma once
#include <array>

#include "runtime/core/cell.h"

namespace zel::unicode {

enum class CaseDirection : u32 { lower = 0, upper = 1 };

// The mapped code point, or cp itself when it has no mapping in that direction (also for
// values above U+10FFFF).
u32 change_case_char(u32 cp, CaseDirection direction);

// change_case_char's answers for the code points below 256, the characters a string of
// one-byte units holds, read by the loops over such strings without a call per character.
// An answer may lie above 255 (the upper case of U+00FF is U+0178).
using Latin1Cases = std::array<u16, 256>;
extern const Latin1Cases latin1_upper;
extern const Latin1Cases latin1_lower;
inline const Latin1Cases& latin1_cases(CaseDirection direction) {
    return direction == CaseDirection::upper ? latin1_upper : latin1_lower;
}

// Eight one-byte characters, all ASCII (no byte above 0x7F), mapped as latin1_cases maps
// each: the letters of the other case (a byte from `first` to `first` + 25) have their
// 0x20 bit flipped, found by adding to every byte at once so that its top bit tells.
inline u64 change_case_ascii8(u64 bytes, CaseDirection direction) {
    constexpr u64 ones = 0x0101010101010101u;
    const u64 first = direction == CaseDirection::upper ? 'a' : 'A';
    const u64 from_first = bytes + ones * (0x80 - first);
    const u64 past_last = bytes + ones * (0x80 - first - 26);
    return bytes ^ ((from_first & ~past_last & ones * 0x80) >> 2);
}

inline u32 to_upper(u32 cp) { return cp < 256 ? latin1_upper[cp] : change_case_char(cp, CaseDirection::upper); }
inline u32 to_lower(u32 cp) { return cp < 256 ? latin1_lower[cp] : change_case_char(cp, CaseDirection::lower); }

// The case-insensitive key of a code point: its upper case, the mapping that ordering of
// texts compares by.
inline u32 fold(u32 cp) { return to_upper(cp); }

}  // namespace zel::unicode
