// file!'s side of the operating system: a path as the system takes it, and what `read`,
// `write`, `size?` and `to-local-file` share.
#pragma once
#include <algorithm>
#include <string>

#include "runtime/core/cell.h"
#include "runtime/datatypes/block.h"
#include "runtime/text/string-units.h"

namespace zel::file {

// The path a file! or string! names from its position, as the system's bytes
// (unicode::system_bytes_of): every path (and command) handed to the system is made here. A
// path holding a NUL character names no file: it raises access/cannot-open with the value,
// so that the system never acts on the shorter path before the NUL in its place.
std::string os_path(const Cell& path);

// The bytes of the file whole as a binary!, as `do`, `checksum` and the image loader take
// them. A file that cannot be read, or a folder, raises access/cannot-open naming it; a
// file longer than a series holds (a device without end among them) raises script/too-long.
Cell contents(const Cell& file);

// The bytes a value writes (to a file or to standard output): a binary's from its position,
// a string-like value's text as unicode::text_bytes_of writes it, anything else's formed
// text so; at most `part` bytes of a binary or characters of a text when part is 0 or more.
std::string bytes_of(const Cell& value, i64 part);

// The path in the system's own notation, as a string!: the text itself, with `full` the
// current directory and "/" before a relative path.
Cell local_path(const Cell& path, bool full);

// True when the text names a folder: it ends in "/" or "\", is "." or "..", or ends in
// "/.", "\.", "/.." or "\..".
bool dir_path(const Cell& path);

// The lines of `n` bytes as `read/lines` gives them, a block holding `line(start, count)`
// for each: a line ends at LF, a CR just before the LF is dropped, and text after the
// last LF is a last line. The block is made to hold every line: grown as it fills, it would
// leave a trail of copies as large as itself.
template <class MakeLine>
Cell split_lines(const u8* bytes, std::size_t n, MakeLine line) {
    Cell lines;
    const u64 count = n == 0 ? 0 : unicode::count_byte(bytes, bytes + n, '\n') + (bytes[n - 1] != '\n');
    block::make_at(&lines, static_cast<i32>(std::min<u64>(std::max<u64>(count, 1), max_series_bytes / sizeof(Cell))));
    std::size_t start = 0;
    while (start < n) {
        const u8* const lf = unicode::find_byte(bytes + start, bytes + n, '\n');
        const std::size_t end = lf ? static_cast<std::size_t>(lf - bytes) : n;
        std::size_t stop = end;
        if (lf && stop > start && bytes[stop - 1] == '\r') --stop;
        block::append_value(lines, line(bytes + start, stop - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace zel::file
