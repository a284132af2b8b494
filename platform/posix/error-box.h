// The error box: how the runtime shows a failure to the user before it ends. It writes the
// line "caption: text" on standard error, allocating nothing and writing with write(2)
// alone, so the fault handlers may call it. The text is written whole, a NUL character in
// it included (a report may quote a value that holds one). While a display is open the GUI
// installs a hook that also shows the report in a message box; the line alone is for the
// path of a fault signal, where no window may be touched.
#pragma once
#include <string_view>

namespace zel::platform {

void error_box(std::string_view caption, std::string_view text);
// The line on standard error without the hook.
void error_line(std::string_view caption, std::string_view text);

using ErrorBoxHook = void (*)(std::string_view caption, std::string_view text);
// Installs the hook (null: none).
void set_error_box_hook(ErrorBoxHook);

}  // namespace zel::platform
