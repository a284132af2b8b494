// Strings to and from UTF-8. Loading decodes strictly (invalid input raises
// access/invalid-utf8, input cut inside a character stops and reports what was left) into
// the narrowest unit width the characters allow; output encodes every unit, through one
// encoder whatever the caller, which says only what becomes of a lone surrogate.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/core/cell.h"

namespace zel::unicode {

// Bytes the UTF-8 form of the units in [start, end) of the given width takes.
u64 utf8_size_of_units(const u8* start, const u8* end, u32 unit);

// The UTF-8 form of a string value from its index (at most `count` characters, all when
// negative), NUL-terminated, in the value's conversion buffer; `count` becomes the byte
// count, the NUL excluded. With `crlf` each LF is written as CR LF. A code point above
// U+10FFFF raises script/invalid-char.
const u8* to_utf8(Cell& str, i32& count);
const u8* to_utf8_crlf(Cell& str, i32& count, bool crlf);

// Writes the UTF-8 form (as to_utf8) into a caller's buffer large enough for it, with a
// NUL after it when asked; returns the bytes written, the NUL excluded.
u32 encode_string_utf8(const Cell& str, u8* out, i32 count, bool nul);

// Decodes `length` bytes of UTF-8 into a string series and returns its node. `target`
// (0: none) is an existing series whose contents are replaced at its current unit width;
// otherwise a new series of 1-byte units is made. A leading byte-order mark is skipped.
// With `line_ends`, CR LF and a lone CR are stored as LF. When the input ends inside a
// character, loading stops there and `*unconsumed` (when given) receives the bytes left,
// else 0. Invalid UTF-8 raises access/invalid-utf8 with up to 4 bytes from the sequence.
Node load_utf8(const u8* src, u32 length, Node target, u32* unconsumed, bool line_ends);
inline Node load_utf8_new(const u8* src, u32 length) { return load_utf8(src, length, 0, nullptr, false); }

// Output on its way to be shown, decoded as load_utf8 does with line ends stored as LF,
// except that bytes that are no UTF-8 (a character cut by the end included) read as U+FFFD
// and raise nothing.
Node load_shown_text(const u8* src, u32 length, Node target);

// A new value of a string-like type holding the decoded UTF-8 text (as load_utf8_new).
Cell string_of_utf8(std::string_view text, Type type = Type::string);
// The UTF-8 form of a string-like value from its position, as to_utf8 makes it.
std::string utf8_of(const Cell& str);

// What becomes of a lone surrogate, which no UTF-8 holds, on the way to bytes. Text that
// the program reads again itself (names, source to scan, shown text) keeps it in the
// three-byte form that decoding refuses (encoded). Bytes that leave as data or go to the
// system give a character U+DC80 to U+DCFF back as the byte of system text it stands for
// (load_system_bytes), and any other lone surrogate either in that three-byte form
// (system: what the system is handed, which must not fail) or refused with
// script/invalid-data and the character (text: files, binaries, digests, bodies, whose
// bytes then always read back as the text).
enum class Surrogates { encoded, system, text };

// Appends to `out` the bytes of a string-like value from its position, at most `count`
// characters (all when negative), lone surrogates as told; a code point above U+10FFFF
// raises script/invalid-char.
void append_bytes(std::string& out, const Cell& str, i32 count, Surrogates surrogates);
// Appends the bytes of one character as append_bytes writes it inside a text.
void append_char_bytes(std::string& out, u32 cp, Surrogates surrogates);

// Bytes that come from the system (arguments, paths, folder entries, the environment, a
// program's output) are UTF-8 by custom only, and they load without loss: each byte of a
// sequence that is not UTF-8 becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF),
// a character that well-formed UTF-8 never yields, and each such character goes back to
// its byte when a string is handed to the system (Surrogates::system). Nothing else
// differs from UTF-8 (a byte-order mark is kept as U+FEFF), so any bytes come back as they
// went in.
Node load_system_bytes(const u8* src, u32 length);
Cell string_of_system_bytes(std::string_view bytes, Type type = Type::string);
std::string system_bytes_of(const Cell& str);

// Text files and other text from outside (a file read as text, an HTTP header) are system
// text too: loaded as load_system_bytes does, a leading byte-order mark skipped. Made into
// bytes again (a file written from a string, a binary, a checksum, an HTTP body), each
// escaped byte is its byte again; any other lone surrogate, which no UTF-8 holds and no
// text read gives, raises script/invalid-data with the character (Surrogates::text), so
// that those bytes always read back as the text. At most `count` characters from the
// position, all when negative.
Node load_text_bytes(const u8* src, u32 length);
std::string text_bytes_of(const Cell& str, i32 count);

}  // namespace zel::unicode
