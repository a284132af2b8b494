// The routines of the console in the terminal (line input, the terminal's size and title,
// the report of a start-up failure) and of the console window (its print hooks, the caret's
// blink time, the writing of its configuration file and the reports about it).
#pragma once
#include "runtime/core/cell.h"

namespace zel::routines {

// question [string!] hide [logic!] history [block!]: the prompt written, then one line
// read; none at the end of input.
void console_read(const Cell& routine, const Cell* args, Cell& result);
// input in the terminal: from a pipe or a file the next line as it is (none at the end of
// input); from a terminal, what ask "" answers.
void console_input(const Cell& routine, const Cell* args, Cell& result);
// The console's size in characters: the terminal's, else COLUMNS and LINES, else 80x24.
void console_size(const Cell& routine, const Cell* args, Cell& result);
// True when standard input is a terminal: the console then shows its banner and prompts.
void console_terminal_input(const Cell& routine, const Cell* args, Cell& result);
// From now on the console interrupt (Ctrl+C) halts the evaluation instead of ending the
// program; one left from the evaluation before is dropped.
void console_interrupt_halts(const Cell& routine, const Cell* args, Cell& result);
// Sends print's text and the runtime's low-level output to the console window's terminal
// (gui-console-ctx/terminal/vprint) in place of standard output.
void add_gui_print(const Cell& routine, const Cell* args, Cell& result);
// The caret's blink time in milliseconds.
void caret_blink_time(const Cell& routine, const Cell* args, Cell& result);
void console_title(const Cell& routine, const Cell* args, Cell& result);
// message [string!] status [integer!]: the message on standard error, then the exit.
void fail_start(const Cell& routine, const Cell* args, Cell& result);
// message [string!]: the message and a new line on standard error.
void write_stderr(const Cell& routine, const Cell* args, Cell& result);
// file [file!] data [binary!]: the data becomes the file's whole content in one step (a new
// file beside it, flushed, renamed over it); access/cannot-open when that fails, the file
// then left as it was.
void replace_file(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::routines
