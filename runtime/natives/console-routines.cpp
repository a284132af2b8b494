#include "runtime/natives/console-routines.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/environment.h"
#include "platform/posix/files.h"
#include "platform/posix/interrupt.h"
#include "platform/posix/standard-input.h"
#include "platform/posix/terminal.h"
#include "platform/posix/write-all.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/pair.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/io/print-hooks.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/native-stack.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/natives/line-editor.h"
#include "runtime/text/string-utf8.h"

namespace zel::routines {
namespace {

int env_number(const char* name) {
    std::string text;
    if (!platform::get_env(name, text)) return 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0 && n > 0 && n < 100000 ? static_cast<int>(n) : 0;
}

// Room the console window's print hook wants before it calls into the terminal: printing
// from deep inside a recursion fails as an overflow there rather than at an odd place of
// the terminal's code.
constexpr u32 print_room_cells = 80;
constexpr u32 print_room_frames = 60;

// The string the output hook decodes every piece of low-level output into, reused from
// piece to piece; a root cell, so that the collector keeps it.
Cell gui_console_buffer = unset_cell;

// The names the print hook follows to the terminal, interned at its first print.
struct HookNames {
    u32 console_ctx, console, state, terminal, vprint;
};
const HookNames& hook_names() {
    static const HookNames names{symbol::intern("gui-console-ctx"), symbol::intern("console"), symbol::intern("state"),
                                 symbol::intern("terminal"), symbol::intern("vprint")};
    return names;
}

Cell field_of(const Cell& object, u32 name) {
    if (!object.is(Type::object)) return none_cell;
    const Cell* value = context::value_of_symbol(name, as_object(object).context);
    return value ? *value : none_cell;
}

// The print hook of the console window: the text goes to the terminal's vprint, with
// tracing off so that the console's own code makes no trace events. While the console face
// has no window (before the window is made, once it is closed) nobody would see it there,
// and it goes to standard output instead.
void print_to_console(const Cell& text, bool new_line) {
    if (static_cast<u32>(stack::end - stack::top) < print_room_cells ||
        frame::capacity - frame::frames() < print_room_frames)
        raise(ErrorId::internal_stack_overflow);
    const HookNames& names = hook_names();
    Cell console_ctx;
    context::global_value(names.console_ctx, console_ctx);
    const Cell state = field_of(field_of(console_ctx, names.console), names.state);
    const Cell vprint = field_of(field_of(console_ctx, names.terminal), names.vprint);
    if (state.is(Type::none) || !vprint.is(Type::function)) return stdio::print_to_stdout(text, new_line);
    trace::Saved saved;
    trace::state.quiet = true;
    trace::update();
    const Cell args[2] = {text, logic::cell(new_line)};
    Cell result;
    interp::call_with(none_cell, vprint, args, 2, 0, result);
}

// The output hook of the console window: the bytes decoded into the reused string (line
// ends as LF, bad UTF-8 as U+FFFD), then printed as the print hook prints.
void output_to_console(const u8* bytes, i32 length, bool new_line) {
    const u32 size = length < 0 ? static_cast<u32>(std::strlen(reinterpret_cast<const char*>(bytes)))
                                : static_cast<u32>(length);
    if (gui_console_buffer.is(Type::string)) {
        unicode::load_shown_text(bytes, size, as_series(gui_console_buffer).node);
        gui_console_buffer.w1 = 0;
    } else {
        gui_console_buffer = Cell{header_of(Type::string), 0, unicode::load_shown_text(bytes, size, 0), 0};
    }
    print_to_console(gui_console_buffer, new_line);
}

// Whether the console's input and output are terminals, asked once: the answers do not
// change while the program runs, and each question is a system call.
bool input_is_terminal() {
    static const bool terminal = platform::is_terminal(STDIN_FILENO);
    return terminal;
}
bool output_is_terminal() {
    static const bool terminal = platform::is_terminal(STDOUT_FILENO);
    return terminal;
}

// The next line of standard input, read as system text is (bytes that are no UTF-8 kept as
// U+DC80-U+DCFF); none at its end. Ctrl+C while it waits is taken as while code runs: a
// halt thrown to the console's catch, or dropped where none waits. A line longer than
// memory holds is no-memory, as any value too large for it.
Cell next_line() {
    namespace input = platform::standard_input;
    std::string spill;
    std::string_view line;
    input::LineRead read;
    while ((read = input::read_line(spill, line)) == input::LineRead::interrupted) frame::take_interrupt();
    return read == input::LineRead::line ? unicode::string_of_system_bytes(line) : none_cell;
}

}  // namespace

// On a terminal the line editor reads the line (Ctrl+C taken as next_line takes it);
// otherwise the prompt is written, then a line is read without echo.
void console_read(const Cell&, const Cell* args, Cell& result) {
    if (input_is_terminal() && output_is_terminal()) {
        result = line_editor::read(args[0], logic::get(args[1]), args[2]);
        frame::take_interrupt();
        return;
    }
    const std::string question = unicode::system_bytes_of(args[0]);
    platform::write_all(STDOUT_FILENO, question.data(), question.size());
    result = next_line();
}

// A loop of input over a large input calls this once a line: from a pipe or a file the
// line comes without a call of ask and its prompt.
void console_input(const Cell&, const Cell*, Cell& result) {
    if (!input_is_terminal()) {
        result = next_line();
        return;
    }
    Cell ask;
    context::global_value(symbol::intern("ask"), ask);
    const Cell question = unicode::string_of_utf8("");
    interp::call_with(none_cell, ask, &question, 1, 0, result);
}

void console_size(const Cell&, const Cell*, Cell& result) {
    int columns = 0;
    int rows = 0;
    if (!platform::terminal_size(columns, rows)) {
        columns = env_number("COLUMNS");
        rows = env_number("LINES");
        if (columns == 0) columns = 80;
        if (rows == 0) rows = 24;
    }
    result = pair::cell(columns, rows);
}

void console_terminal_input(const Cell&, const Cell*, Cell& result) {
    result = logic::cell(platform::is_terminal(STDIN_FILENO));
}

void console_interrupt_halts(const Cell&, const Cell*, Cell&) {
    platform::interrupt_halts = 1;
    platform::halt_requested = 0;
    native_stack::lower_checked_floor();
}

void add_gui_print(const Cell&, const Cell*, Cell&) {
    static bool rooted = false;
    if (!rooted) {
        gc::add_root_cells(&gui_console_buffer, 1);
        rooted = true;
    }
    gui_console_buffer = unset_cell;
    stdio::remove_print_hook(stdio::print_to_stdout);
    stdio::add_print_hook(print_to_console);
    stdio::add_output_hook(output_to_console);
}

// No desktop setting is read: the caret blinks at a fixed half second.
void caret_blink_time(const Cell&, const Cell*, Cell& result) { result = integer::cell(500); }

void console_title(const Cell&, const Cell* args, Cell&) {
    platform::set_terminal_title(unicode::system_bytes_of(args[0]));
}

void write_stderr(const Cell&, const Cell* args, Cell&) {
    const std::string message = unicode::system_bytes_of(args[0]) + "\n";
    std::fflush(nullptr);
    platform::write_all(STDERR_FILENO, message.data(), message.size());
}

void fail_start(const Cell& routine, const Cell* args, Cell& result) {
    const int status = integer::get(args[1]);
    write_stderr(routine, args, result);
    heap::free_all();
    std::_Exit(status);
}

void replace_file(const Cell&, const Cell* args, Cell&) {
    const std::string path = file::os_path(args[0]);
    const std::string bytes = file::bytes_of(args[1], -1);
    if (!platform::replace_file(path.c_str(), bytes.data(), bytes.size())) raise(ErrorId::access_cannot_open, &args[0]);
}

}  // namespace zel::routines
