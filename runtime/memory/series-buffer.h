// Growing and copying series. A series that outgrows its buffer moves to a new one behind
// the same node; the old buffer stays in its frame as garbage until compaction. Every
// routine here may allocate, and so move any buffer: the buffer a routine returns is the
// series' current one; re-read others from their nodes.
#pragma once
#include <cstring>

#include "runtime/memory/buffer.h"

namespace zel::series_buffer {

// Moves the series of `b` to a new buffer of `new_size` bytes (0: twice the size, at least
// 16) without copying its data; head at the data start, tail after the old used length
// (cut to the new size). Raises internal/no-memory for a size below 1 or too large and
// internal/limit-hit for a buffer of the tracked heap, which never moves. A series whose
// bytes before the head are kept (bufferflag::kept_front) keeps them, and its head after
// them, in every routine here.
Buffer* replace_buffer(Buffer* b, i64 new_size);
// replace_buffer, then copies the bytes from the old head to the end of the old data
// area (as many as the new buffer holds), so arrays using their whole data area survive.
Buffer* expand(Buffer* b, i64 new_size);
// expand, then fills the new bytes past the old size with `byte`.
Buffer* expand_filled(Buffer* b, i64 new_size, u8 byte);
// Claims n bytes at the tail, growing the buffer first when they do not fit; returns the
// start of the claimed bytes.
u8* reserve_tail(Buffer* b, u32 n);
// Appends an unset! cell (payload left as it was) at the tail, doubling a full buffer.
// Inline: reading code and building blocks append one cell at a time.
inline Cell* append_cell(Buffer* b) {
    if (!b->room_at_tail(sizeof(Cell))) [[unlikely]] b = expand(b, 0);
    auto* c = reinterpret_cast<Cell*>(b->tail_ptr());
    c->header = header_of(Type::unset);
    b->tail += sizeof(Cell);
    return c;
}
// Copies 1 to 16 bytes as two fixed-size moves that may overlap: a short text, the common
// append or copy, needs no loop and no library call.
template <class Word>
inline void copy_ends(u8* to, const u8* from, u32 n) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &last, sizeof(Word));
}
inline void copy_short(u8* to, const u8* from, u32 n) {
    if (n >= 8) copy_ends<u64>(to, from, n);
    else if (n >= 4) copy_ends<u32>(to, from, n);
    else if (n >= 2) copy_ends<u16>(to, from, n);
    else *to = *from;
}
// Whether 1 to 16 bytes are all ASCII (below 0x80), read as copy_short reads them.
template <class Word>
inline bool ascii_ends(const u8* from, u32 n) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + n - sizeof(Word), sizeof(Word));
    return ((first | last) & static_cast<Word>(0x8080808080808080u)) == 0;
}
inline bool ascii_short(const u8* from, u32 n) {
    if (n >= 8) return ascii_ends<u64>(from, n);
    if (n >= 4) return ascii_ends<u32>(from, n);
    if (n >= 2) return ascii_ends<u16>(from, n);
    return *from < 0x80;
}
// Whether 1 to 16 bytes at two places are equal, read as copy_short reads them.
template <class Word>
inline bool equal_ends(const u8* a, const u8* b, u32 n) {
    Word a_first, a_last, b_first, b_last;
    std::memcpy(&a_first, a, sizeof(Word));
    std::memcpy(&a_last, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b_first, b, sizeof(Word));
    std::memcpy(&b_last, b + n - sizeof(Word), sizeof(Word));
    return ((a_first ^ b_first) | (a_last ^ b_last)) == 0;
}
inline bool equal_short(const u8* a, const u8* b, u32 n) {
    if (n >= 8) return equal_ends<u64>(a, b, n);
    if (n >= 4) return equal_ends<u32>(a, b, n);
    if (n >= 2) return equal_ends<u16>(a, b, n);
    return *a == *b;
}
// Whether n bytes, none to many, at two places are equal; the short runs compared as
// equal_short compares them.
inline bool equal_bytes(const u8* a, const u8* b, u64 n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return n == 0 || equal_short(a, b, static_cast<u32>(n));
}
// Copies n bytes, none to many, the short runs as copy_short copies them.
inline void copy_bytes(u8* to, const u8* from, u64 n) {
    if (n > 16) std::memcpy(to, from, n);
    else if (n) copy_short(to, from, static_cast<u32>(n));
}
// A new series holding `count` units from unit `start` of `src` (cut to its tail), with
// the source's unit width; never owned. With `room`, its buffer has that many bytes more
// to grow into.
Node copy_slice(Node src, u32 start, u32 count, u32 room = 0);
// A new series with the same data size, unit width, used length and data; never owned.
Node copy_buffer(Buffer* b);

// Appends an unset! cell to the block of a series value (its node in word 2).
Cell* append_cell(const Cell& block);

}  // namespace zel::series_buffer
