// The monitors the backend has seen and the screen faces that stand for them: the routines
// of system/view/platform that list the screens and tell the current one, the monitors'
// changes followed by the windows on them, and a window's move into the pane of its
// monitor's screen.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// What the backend knows of a monitor since the screens were last fetched.
struct MonitorRecord {
    display::HMONITOR monitor = 0;
    double scale = 1.0;  // DPI / 96
    display::UINT dpi = 96;
};
// The monitor's record, or null when the screens have not shown it.
const MonitorRecord* monitor_record(display::HMONITOR monitor);

// The monitor table is readied at start-up and emptied at shutdown.
void open_monitor_table();
void close_monitor_table();

// The monitors changed (WM_DISPLAYCHANGE, which every window hears, or the screen under the
// mouse is asked for): the engine's `refresh-screens` runs once for the change, then every
// window whose monitor went or changed, and which no monitor holds whole, comes wholly onto
// one, and every window follows its monitor. Nothing when no change came since.
void monitors_changed();
// A `window` that may have come to another monitor (it moved, or the monitors changed):
// once it has, it goes into the pane of that monitor's screen and, when the monitor's DPI is
// another, it is laid out again at that DPI.
void follow_monitor(display::HWND window);
// A monitor's area on the desktop (empty for one that is not there).
display::RECT monitor_area(display::HMONITOR monitor);

// The routines (hooks::ViewRoutine), by their names in system/view/platform.
void fetch_all_screens(const Cell& routine, const Cell* args, Cell& result);
void get_current_screen(const Cell& routine, const Cell* args, Cell& result);
void get_screen_size(const Cell& routine, const Cell* args, Cell& result);
// The tests' set-headless-monitors "WxH@DPI,...": the headless display's monitors change.
void set_headless_monitors(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
