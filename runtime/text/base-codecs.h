// The text codecs of bytes: bases 2, 16, 58 and 64, for binary literals and for enbase and
// debase. One decoder serves both, so a literal and a decoded text accept the same digits.
#pragma once
#include <cstddef>
#include <string_view>

#include "runtime/core/cell.h"

namespace zel::base_codec {

// Whether the base is one of 2, 16, 58 and 64.
bool known(u32 base);

// The bytes as digits, written to `text`, which has room for encoded_size of them; answers
// how many it wrote. Base 2 eight "0"/"1" a byte, base 16 two upper-case digits a byte,
// base 58 each leading 00 byte as "1" then the rest as one big-endian number, base 64 RFC
// 4648 with "=" padding; no line breaks.
std::size_t encode(u32 base, const u8* bytes, std::size_t count, u8* text);

// The length of the text `encode` makes of `count` bytes, at most that at base 58 (whose
// length depends on the bytes).
u64 encoded_size(u32 base, u64 count);

// The most bytes `decode` makes of a text of `size` characters.
u64 decoded_size(u32 base, u64 size);

// How the end of a text is read. A literal ends on whole bytes and groups. debase drops an
// odd last base-16 digit and a last base-64 group that no "=" ends, and reads base 64 no
// further than the "=" that ends a group of two or three digits.
enum class Ending { whole, cut };

// Decodes the digits of `text` into `bytes`, which has room for decoded_size of them, and
// sets `count` to the bytes made; the text is read where it lies, digit by digit. Skips
// characters up to space, ";" comments to the end of their line and, at bases 58 and 64,
// "'". False on any other character (any byte above 127 included), on an unknown base, on
// a "=" that ends a base-64 group of fewer than two digits, and, for a whole ending, on an
// incomplete last byte or group (an odd base-16 digit, a last base-64 group not ended by
// "=") or on digits after a base-64 "="; fewer than eight last base-2 digits fail either
// way.
bool decode(u32 base, std::string_view text, u8* bytes, std::size_t& count, Ending ending = Ending::whole);

}  // namespace zel::base_codec
