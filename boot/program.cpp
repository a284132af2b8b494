#include "boot/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boot/boot-routines.h"
#include "boot/library.h"
#include "boot/process.h"
#include "boot/runtime.h"
#include "boot/terminal.h"
#include "platform/posix/terminal.h"
#include "platform/posix/write-all.h"
#include "runtime/core/cell-views.h"
#include "runtime/eval/exits.h"
#include "runtime/memory/fatal.h"
#include "runtime/memory/node.h"
#include "runtime/natives/gui-module.h"

namespace zel::program {
namespace {

bool text_switch() {
    const char* text = std::getenv("ZEL_LIBRARY_TEXT");
    return text && *text && std::string(text) != "0";
}

void load(const Library* library) {
    if (!library) return;
    if (text_switch()) library::load(library->sources, library->count);
    else library::load_image(*library->image);
}

bool read_file(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_file(const char* path, const u8* bytes, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A GUI fault that stops start-up: the reason on standard error.
void report_gui_error(const std::string& reason) {
    const std::string message = "*** GUI Error: " + reason + "\n";
    platform::write_all(STDERR_FILENO, message.data(), message.size());
}

// ZEL_DISPLAY asks for the GUI module at start-up; one that cannot be loaded, or a value
// that names no display, stops start-up with the reason.
bool start_display() {
    if (!gui_module::display_asked()) return true;
    const std::string failure = gui_module::load_at_start_up();
    if (failure.empty()) return true;
    report_gui_error(failure);
    return false;
}

// Where the console runs, read from the switches that lead the command line (a lone "--"
// ends them, so that the name after it is the script even when it begins with "--") and
// from what follows them. A script named runs as scripts run, in the terminal, unless
// `--gui` asks for the window; without one the window opens when a display answers and
// standard input is no pipe or file (else the console reads it). `--cli` and `--gui` force
// the terminal and the window; of the two, the one given last holds.
enum class ConsolePlace { terminal, window_if_display, window };

ConsolePlace console_place(int argc, char** argv) {
    ConsolePlace forced = ConsolePlace::window_if_display;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (argv[i][2] == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--cli") == 0) forced = ConsolePlace::terminal;
        else if (std::strcmp(argv[i], "--gui") == 0) forced = ConsolePlace::window;
    }
    if (forced != ConsolePlace::window_if_display) return forced;
    const bool script = i < argc;
    return script || platform::is_pipe_or_file(STDIN_FILENO) ? ConsolePlace::terminal : ConsolePlace::window_if_display;
}

// Whether the console runs in its window; false with `status` set when `--gui` finds no
// display, which stops start-up with the reason.
bool window_console(int argc, char** argv, int& status) {
    switch (console_place(argc, argv)) {
        case ConsolePlace::terminal:
            return false;
        case ConsolePlace::window_if_display:
            return gui_module::display_refusal().empty();
        case ConsolePlace::window:
            break;
    }
    const std::string refusal = gui_module::display_refusal();
    if (refusal.empty()) return true;
    report_gui_error("--gui: " + refusal);
    status = 1;
    return false;
}

// Memory that runs out before the script runs stops start-up plainly, with status 1:
// raised as an error, or where none can be raised, through the fatal exit.
bool start_up(int argc, char** argv, const Library* library, int& status) {
    fatal::set_starting_up(true);
    struct Done {
        ~Done() { fatal::set_starting_up(false); }
    } done;
    try {
        runtime::init();
        // The display is chosen before the library loads: its start-up code sets the
        // console up for the window or for the terminal.
        if (library && !start_display()) {
            status = 1;
            return false;
        }
        if (library) {
            boot_routines::window_console = window_console(argc, argv, status);
            if (status != 0) return false;
        }
        load(library);
        return true;
    } catch (const ErrorThrow& e) {
        if (e.id != ErrorId::internal_no_memory) throw;
        platform::write_all(STDERR_FILENO, fatal::start_up_no_memory, std::strlen(fatal::start_up_no_memory));
        status = fatal::start_up_failure;
        return false;
    }
}

}  // namespace

int run(int argc, char** argv, const Library* library) {
    process::init();
    process::record_arguments(argc, argv);
    int status = 0;
    process::run([&] {
        exits::catch_uncaught([&] {
            if (start_up(argc, argv, library, status)) status = terminal::run(argc, argv);
        });
    });
    runtime::finish();
    process::exit();
    return status;
}

int write_boot_image(const char* output, char** paths, u32 count) {
    // The files after the --start-up marker are evaluated at every start-up.
    u32 evaluated = count;
    for (u32 i = 0; i < count; ++i)
        if (std::string(paths[i]) == "--start-up") evaluated = i;
    std::vector<std::string> texts(count);
    std::vector<library::Source> sources(count);
    for (u32 i = 0; i < count; ++i) {
        if (i == evaluated) continue;
        if (!read_file(paths[i], texts[i])) {
            std::fprintf(stderr, "cannot read %s\n", paths[i]);
            return 1;
        }
        sources[i] = {paths[i], texts[i].c_str()};
    }
    process::init();
    int status = 1;
    process::run([&] {
        exits::catch_uncaught([&] {
            runtime::init();
            const u32 start_up = evaluated < count ? evaluated + 1 : count;
            const Cell image =
                library::image_of(sources.data(), evaluated, sources.data() + start_up, count - start_up);
            Buffer* b = node::buffer(as_series(image).node);
            if (write_file(output, b->head_ptr(), b->used())) status = 0;
            else std::fprintf(stderr, "cannot write %s\n", output);
        });
    });
    runtime::shutdown();
    process::exit();
    return status;
}

}  // namespace zel::program
