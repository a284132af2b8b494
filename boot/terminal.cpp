#include "boot/terminal.h"

#include <cstring>

#include "runtime/core/cell-views.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/standard.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/stack.h"
#include "runtime/io/print-hooks.h"
#include "runtime/io/script.h"
#include "runtime/lexer/load-code.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/node.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"

namespace zel::terminal {
namespace {

const Cell* field_of(const Cell* object, const char* name) {
    if (!object || !object->is(Type::object)) return nullptr;
    return context::value_of_symbol(symbol::intern(name), as_object(*object).context);
}

}  // namespace

int run(int argc, char** argv) {
    // Standard output takes what is printed until the console window, when there is one,
    // takes it over.
    stdio::add_print_hook(stdio::print_to_stdout);
    // The console takes the command line (its launch skips the `--cli` and `--gui`
    // switches, which the start-up has read): its launch runs a named script or the prompt
    // loop. The start-up code set `gui?` when the console runs in its window, whose launch
    // then runs first.
    // Without the library (the stage-0 program) there is no console: a script named first
    // runs as it stands.
    const Cell* console = standard::system_value({standard::Field::system_console});
    const bool has_console = console && console->is(Type::object);
    if (!has_console && argc >= 2 && std::strncmp(argv[1], "--", 2) != 0) return script::run_main(argv[1]);
    const Cell* gui = field_of(console, "gui?");
    Cell window_ctx;
    context::global_value(symbol::intern("gui-console-ctx"), window_ctx);
    const bool window = gui && gui->is(Type::logic) && logic::get(*gui);
    // The launch is called as its function, by no name: the call is the system's own, so an
    // error's call trace starts at the calls the user's code made.
    const Cell* function = field_of(window ? &window_ctx : console, "launch");
    if (function && function->is(Type::function)) {
        const Cell launch_function = *function;
        Cell result;
        interp::call_with(none_cell, launch_function, nullptr, 0, 0, result);
        return 0;
    }
    constexpr char launch[] = "system/console/launch";
    Cell code = lexer::load_code(reinterpret_cast<const u8*>(launch), sizeof launch - 1);
    // The call is the system's own code, like the console it calls: an error report names
    // the user's code as its place, never this line.
    node::buffer(as_series(code).node)->flags |= bufferflag::library_code;
    Cell* const top = stack::top;
    interp::eval_block(code, false);
    stack::top = top;
    return 0;
}

}  // namespace zel::terminal
