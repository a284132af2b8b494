/*
 * Ends the process with a numbered report, in one of two ways. Both build the text in a fixed
 * stack buffer, cut to fit. The ordinary exit shows a box and frees the tracked heap, while the
 * signal exit writes a line and leaves at once. During start-up, running out of memory gives a
 * plain message and a different status on the ordinary exit.
 */
#include "runtime/memory/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/posix/error-box.h"
#include "platform/posix/write-all.h"
#include "runtime/memory/heap.h"

namespace zel::fatal {
namespace {

constexpr std::size_t report_capacity = 256;

bool starting_up = false;

// Appends to a fixed buffer, dropping what does not fit; the last byte stays for the NUL.
struct Writer {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    void put(char c) {
        if (length + 1 < capacity) out[length++] = c;
    }
    void text(const char* s) {
        while (*s) put(*s++);
    }
    void decimal(int n) {
        // Negating as unsigned also holds for the smallest int, whose magnitude 2147483648 does
        // not fit an int. A 32-bit magnitude needs at most ten digits, the size of the array.
        unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (n < 0) put('-');
        while (count) put(digits[--count]);
    }
    void hex8(std::uint32_t n) {
        // High digit first, with leading zeros kept: 0x1F gives 0000001F.
        for (int shift = 28; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(n >> shift) & 0xF]);
    }
};

// From a fault signal only the line is written: no window may be touched there.
void show_report(int code, std::uintptr_t address, bool from_signal) {
    char report[report_capacity];
    format_report(report, sizeof report, code, address);
    if (from_signal)
        platform::error_line(caption, report);
    else
        platform::error_box(caption, report);
}

}  // namespace

const char* message(int code) {
    switch (code) {
// Each entry of the included list expands to one case returning its text.
#define ZEL_FATAL(code, text) \
    case code:                \
        return text;
#include "runtime/memory/fatal-errors.def"
#undef ZEL_FATAL
    default:
        return "unknown error code!";
    }
}

std::size_t format_report(char* out, std::size_t capacity, int code, std::uintptr_t address) {
    if (capacity == 0) return 0;
    Writer w{out, capacity};
    w.text("*** Runtime Error ");
    w.decimal(code);
    w.text(": ");
    w.text(message(code));
    w.text("\n*** at: ");
    // The report keeps the 32-bit width of its format: the low half of the address.
    w.hex8(static_cast<std::uint32_t>(address));
    w.put('h');
    out[w.length] = '\0';
    return w.length;
}

void set_starting_up(bool starting) { starting_up = starting; }

void exit_with_error(int code, std::uintptr_t address) {
    // _Exit need not flush stdio, so pending output is written here, ahead of the report.
    std::fflush(nullptr);
    if (code == out_of_memory && starting_up) {
        platform::write_all(STDERR_FILENO, start_up_no_memory, std::strlen(start_up_no_memory));
        // The code itself is replaced, so the status below becomes 1 instead of 94.
        code = start_up_failure;
    } else if (code != 0) {
        show_report(code, address, false);
    }
    heap::free_all();
    std::_Exit(code);
}

void exit_from_signal(int code, std::uintptr_t address) {
    show_report(code, address, true);
    _exit(code);
}

}  // namespace zel::fatal
