/*
 * Maps case through two-level tables: the high bits of a code point pick a block of 64 deltas, the
 * low six bits a slot in it. The same lookup serves change_case_char and fills the Latin-1 tables
 * at compile time, so the two agree below 256.
 */
#include "runtime/text/case-mapping.h"

namespace zel::unicode {
namespace {

#include "runtime/text/case-tables.inc"

constexpr u32 block_shift = 6;
constexpr u32 block_mask = (1u << block_shift) - 1;

// The tables hold deltas, so that a run of letters shifted by the same amount (most
// alphabets) shares one block.
template <std::size_t N, std::size_t Blocks>
constexpr u32 lookup(u32 cp, u32 limit, const u8 (&index)[N], const i32 (&delta)[Blocks][block_mask + 1]) {
    if (cp >= limit) return cp;
    // U+0061 reads slot 33 of block index[1].
    return static_cast<u32>(static_cast<i32>(cp) + delta[index[cp >> block_shift]][cp & block_mask]);
}

}  // namespace

u32 change_case_char(u32 cp, CaseDirection direction) {
    if (direction == CaseDirection::upper) return lookup(cp, to_upper_limit, to_upper_index, to_upper_delta);
    return lookup(cp, to_lower_limit, to_lower_index, to_lower_delta);
}

namespace {

constexpr Latin1Cases latin1_table(CaseDirection direction) {
    Latin1Cases table{};
    for (u32 cp = 0; cp < 256; ++cp)
        table[cp] = static_cast<u16>(direction == CaseDirection::upper
                                         ? lookup(cp, to_upper_limit, to_upper_index, to_upper_delta)
                                         : lookup(cp, to_lower_limit, to_lower_index, to_lower_delta));
    return table;
}

}  // namespace

// The header's extern declarations give these tables external linkage, which constexpr alone would
// not.
constexpr Latin1Cases latin1_upper = latin1_table(CaseDirection::upper);
constexpr Latin1Cases latin1_lower = latin1_table(CaseDirection::lower);

}  // namespace zel::unicode
