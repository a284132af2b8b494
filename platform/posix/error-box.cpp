/*
 * Writes the report to standard error first, then passes it to the installed hook, so the line is
 * out even if the hook fails.
 */
#include "platform/posix/error-box.h"

#include <unistd.h>

#include "platform/posix/write-all.h"

namespace zel::platform {
namespace {

ErrorBoxHook hook = nullptr;

}  // namespace

void error_line(std::string_view caption, std::string_view text) {
    write_all(STDERR_FILENO, caption.data(), caption.size());
    write_all(STDERR_FILENO, ": ", 2);
    write_all(STDERR_FILENO, text.data(), text.size());
    write_all(STDERR_FILENO, "\n", 1);
}

void error_box(std::string_view caption, std::string_view text) {
    error_line(caption, text);
    if (ErrorBoxHook shown = hook) {
        // It is not put back afterwards: each installation shows one box at most.
        hook = nullptr;  // a failure inside the box ends with the line alone
        shown(caption, text);
    }
}

void set_error_box_hook(ErrorBoxHook h) { hook = h; }

}  // namespace zel::platform
