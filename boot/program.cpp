#include "boot/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boot/boot-routines.h"
#include "boot/library.h"
#include "boot/process.h"
#include "boot/runtime.h"
#include "boot/terminal.h"
#include "platform/posix/write-all.h"
#include "runtime/core/cell-views.h"
#include "runtime/eval/exits.h"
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

// ZEL_DISPLAY asks for the GUI module at start-up; one that cannot be loaded, or a value
// that names no display, stops start-up with the reason.
bool start_display() {
    if (!gui_module::display_asked()) return true;
    const std::string failure = gui_module::load_at_start_up();
    if (failure.empty()) return true;
    const std::string message = "*** GUI Error: " + failure + "\n";
    platform::write_all(STDERR_FILENO, message.data(), message.size());
    return false;
}

// `--cli` among the switches that lead the command line (a lone "--" ends them) keeps the
// console in the terminal whatever display there is.
bool cli_switch(int argc, char** argv) {
    for (int i = 1; i < argc && std::strncmp(argv[i], "--", 2) == 0 && argv[i][2] != 0; ++i)
        if (std::strcmp(argv[i], "--cli") == 0) return true;
    return false;
}

// The console opens its window when a display is named, the GUI module loads and a display
// opened; any other start-up keeps it in the terminal.
bool window_console(int argc, char** argv) {
    return !cli_switch(argc, argv) && gui_module::display_named() && gui_module::load_at_start_up().empty() &&
           gui_module::display_open();
}

}  // namespace

int run(int argc, char** argv, const Library* library) {
    process::init();
    process::record_arguments(argc, argv);
    int status = 0;
    process::run([&] {
        exits::catch_uncaught([&] {
            runtime::init();
            // The display is chosen before the library loads: its start-up code sets the
            // console up for the window or for the terminal.
            if (library && !start_display()) {
                status = 1;
                return;
            }
            boot_routines::window_console = library && window_console(argc, argv);
            load(library);
            status = terminal::run(argc, argv);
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
