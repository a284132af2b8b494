// The error box: how the runtime shows a failure to the user before it ends. Until windows
// exist it is the line "caption: text" on standard error. It allocates nothing and writes
// with write(2) alone, so the fault handlers may call it. The text is written whole, a NUL
// character in it included (a report may quote a value that holds one).
#pragma once
#include <string_view>

namespace zel::platform {

void error_box(std::string_view caption, std::string_view text);

}  // namespace zel::platform
