// The backend's start-up, run once by the engine's `init` before any window exists, and its
// shutdown; and the routines of system/view/platform that the view object needs from it,
// with the one that lets a face let go of an image (the screens' are in screens.h).
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui {

// Releases what the start-up made (the default font, the monitor table).
void shut_down();

// The routines (hooks::ViewRoutine), by their names in system/view/platform.
void start_backend(const Cell& routine, const Cell* args, Cell& result);
void make_null_handle(const Cell& routine, const Cell* args, Cell& result);
void detach_image(const Cell& routine, const Cell* args, Cell& result);
void set_dark_mode(const Cell& routine, const Cell* args, Cell& result);
void support_dark_mode_q(const Cell& routine, const Cell* args, Cell& result);
void toggle_gpu(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
