// The GUI module: the display layer and the GUI backend, built as a shared module
// (zel-gui.so) beside the program and opened on first need, so that a start-up without the
// GUI maps none of their libraries. The module resolves the runtime's functions in the
// program, which exports them; once started it installs its hooks (runtime/core/hooks.h).
#pragma once
#include <string>

namespace zel::gui_module {

inline constexpr char file_name[] = "zel-gui.so";

// Whether ZEL_DISPLAY asks for a display, which loads the module at start-up.
bool display_asked();
// Whether the environment names a display: ZEL_DISPLAY set, or DISPLAY not empty.
bool display_named();
// Whether the module, once started, opened a display (a named X server may not answer).
bool display_open();
// Whether the module was opened (or stood in for) yet, whether or not it started.
bool attempted();
// Opens and starts the module once. A module that cannot be opened or started raises
// access/cannot-open with the file and the reason, at this call and every later one.
void load();
// For a program that holds the backend itself (the backend's tests): `start` stands for
// the module's entry and runs now, once, in place of opening the module.
void start_linked(const char* (*start)());
// The same at start-up, without raising: the reason it failed, empty when it loaded.
std::string load_at_start_up();
// Whether a display answers: one is named, the module loads and opens it. Empty when it
// does, else why not.
std::string display_refusal();
// Raises access/cannot-open with the reason when no display answers: a window or a dialog
// shown on none would wait for a user who never sees it.
void require_display();

}  // namespace zel::gui_module
