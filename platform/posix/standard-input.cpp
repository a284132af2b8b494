/*
 * Hands out standard input as lines, as a whole or as bytes to skip, over one shared block buffer,
 * `ahead`. fill() overwrites that block and is called only when it is empty, so a line viewed
 * there lives until the next read. Functions that take input drain `ahead` before they touch
 * descriptor 0, or bytes would come out of order. Lines from a terminal bypass the buffer and
 * leave it empty.
 */
#include "platform/posix/standard-input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/posix/files.h"
#include "platform/posix/interrupt.h"
#include "platform/posix/terminal.h"

namespace zel::platform::standard_input {
namespace {

constexpr std::size_t block_size = 65536;

// The read-ahead: bytes [at, end) of `block`, read from descriptor 0 and not handed out.
struct ReadAhead {
    char block[block_size];
    std::size_t at = 0;
    std::size_t end = 0;
    std::size_t left() const { return end - at; }
};
ReadAhead ahead;

enum class Fill { some, end, interrupted };

// The next block into the read-ahead, which is empty.
Fill fill() {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, ahead.block, block_size);
        if (n > 0) {
            ahead.at = 0;
            ahead.end = static_cast<std::size_t>(n);
            return Fill::some;
        }
        // A signal cut the read short: it is retried unless halt_requested is set. Other errors
        // count as the end of input.
        if (n < 0 && errno == EINTR) {
            if (halt_requested) return Fill::interrupted;
            continue;
        }
        return Fill::end;
    }
}

// A terminal's line, a byte per read.
LineRead terminal_line(std::string& line) {
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (halt_requested) return LineRead::interrupted;
            continue;
        }
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    return any ? LineRead::line : LineRead::end;
}

// A line from the read-ahead: viewed where it lies whole in the block, else gathered
// into `spill` block after block.
LineRead block_line(std::string& spill, std::string_view& line) {
    // Tells an empty line from the end: a lone LF sets it and gives a line of no bytes, while no
    // input at all gives end.
    bool any = false;
    for (;;) {
        if (ahead.left() == 0) {
            const Fill f = fill();
            if (f == Fill::interrupted) return LineRead::interrupted;
            if (f == Fill::end) break;
        }
        any = true;
        const char* from = ahead.block + ahead.at;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', ahead.left()));
        // A view works only if no earlier part of the line went to `spill`: with "ab" ending one
        // block and "c" and LF starting the next, the line is gathered as "abc".
        if (lf && spill.empty()) {
            line = std::string_view(from, static_cast<std::size_t>(lf - from));
            ahead.at += line.size() + 1;
            return LineRead::line;
        }
        const std::size_t n = lf ? static_cast<std::size_t>(lf - from) : ahead.left();
        spill.append(from, n);
        ahead.at += n;
        if (lf) {
            ++ahead.at;
            break;
        }
    }
    line = spill;
    return any ? LineRead::line : LineRead::end;
}

}  // namespace

LineRead read_line(std::string& spill, std::string_view& line) {
    static const bool terminal = is_terminal(STDIN_FILENO);
    spill.clear();
    line = {};
    LineRead read;
    if (terminal) {
        read = terminal_line(spill);
        line = spill;
    } else {
        read = block_line(spill, line);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return read;
}

bool named_by(const std::string& path) {
    return path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

bool read_to_end(ByteSink& sink, std::size_t limit) {
    std::size_t done = 0;
    // Copies what the sink offers, which may be less than asked; progress needs at least one byte
    // each time. With a limit of 100 and 30 bytes held, 70 are left for the descriptor.
    while (done < limit && ahead.left() > 0) {
        const std::span<char> room = sink.room(std::min(limit - done, ahead.left()));
        std::memcpy(room.data(), ahead.block + ahead.at, room.size());
        sink.took(room.size());
        ahead.at += room.size();
        done += room.size();
    }
    return platform::read_to_end(STDIN_FILENO, sink, limit - done);
}

std::int64_t skip_bytes(std::uint64_t count) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, ahead.left()));
    ahead.at += n;
    const std::int64_t rest = platform::skip_bytes(STDIN_FILENO, count - n);
    return rest < 0 ? -1 : static_cast<std::int64_t>(n) + rest;
}

void give_back() {
    if (ahead.left() == 0) return;
    // The descriptor's offset is past the whole block: with 500 bytes read and 120 handed out, it
    // steps back 380. On a pipe the seek fails and the read-ahead is kept for this program's own
    // reads.
    if (::lseek(STDIN_FILENO, -static_cast<off_t>(ahead.left()), SEEK_CUR) >= 0) ahead.at = ahead.end;
}

}  // namespace zel::platform::standard_input
