#include "platform/posix/error-box.h"

#include <unistd.h>

#include "platform/posix/write-all.h"

namespace zel::platform {

void error_box(std::string_view caption, std::string_view text) {
    write_all(STDERR_FILENO, caption.data(), caption.size());
    write_all(STDERR_FILENO, ": ", 2);
    write_all(STDERR_FILENO, text.data(), text.size());
    write_all(STDERR_FILENO, "\n", 1);
}

}  // namespace zel::platform
