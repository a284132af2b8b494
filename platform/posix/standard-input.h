// Standard input read a line at a time. From a terminal a line is read a byte at a time,
// so that keys typed ahead stay for the next reader. From a pipe or a file it is read in
// blocks, and the bytes read past the last line handed out are kept here, the read-ahead:
// every reader of standard input in the program takes them first (the next line, the rest
// read whole), and before a child process inherits standard input a file that can seek is
// put back at the first byte not handed out. A child that inherits a pipe starts after the
// read-ahead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/files.h"

namespace zel::platform::standard_input {

// What read_line found: a line, the end of input with nothing read, or an interrupt
// (Ctrl+C while the console halts on it) before the line was complete.
enum class LineRead { line, end, interrupted };

// Reads one line without its line end (LF, or CR LF). `line` views it until the next read:
// in the read-ahead where it lies whole there, else in `spill`.
LineRead read_line(std::string& spill, std::string_view& line);

// Whether the path is a name of standard input (/dev/stdin, /dev/fd/0, /proc/self/fd/0):
// reading it reads on from where the lines stopped.
bool named_by(const std::string& path);

// The rest of standard input, the read-ahead first, as the descriptor's are read (files.h):
// read into the sink until it ends or `limit` bytes have come, false when a read failed;
// or `count` bytes dropped, answering how many, or -1.
bool read_to_end(ByteSink& sink, std::size_t limit);
std::int64_t skip_bytes(std::uint64_t count);

// Before another process reads standard input: a file that can seek is put back at the
// first byte not handed out, and the read-ahead dropped.
void give_back();

}  // namespace zel::platform::standard_input
