// The print hooks: the functions standing between `print` and `prin` and wherever their
// text is shown; each receives the formed text. The output hooks: the same for the runtime's
// own low-level lines (notices of the backend and the codecs), which receive UTF-8 bytes and
// go to standard output while no output hook is added. Hooks run in registration order, on a
// copy of the list, so a hook may add hooks.
#pragma once
#include "runtime/core/cell.h"

namespace zel::stdio {

using PrintHook = void (*)(const Cell& text, bool new_line);

// Makes the list (from the tracked heap, which owns it until exit).
void init_print_hooks();

// Appends the hook to the list; removes it (nothing when it is not there).
void add_print_hook(PrintHook print);
void remove_print_hook(PrintHook print);

// The hook of the console in the terminal: the text on standard output, LF after it when
// it ends its line.
void print_to_stdout(const Cell& text, bool new_line);

// Runs the hooks on the text; the new-line flag is remembered as the last output's.
void run_print_hooks(const Cell& text, bool new_line);

// Whether the last text run through the hooks ended its line (print) or not (prin); true
// before any output and after init_print_hooks.
bool last_line_ended();

// `length` bytes of UTF-8, or up to the first zero byte when negative.
using OutputHook = void (*)(const u8* bytes, i32 length, bool new_line);

void add_output_hook(OutputHook output);

// A low-level line or piece of output: to the output hooks, else to standard output.
void write_output(const u8* bytes, i32 length, bool new_line);
inline void write_output_line(const char* line) { write_output(reinterpret_cast<const u8*>(line), -1, true); }

}  // namespace zel::stdio
