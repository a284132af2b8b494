// `calendar` faces: the layer's month calendar (class `ZelCalendar`, whose procedure gives
// the control the keyboard focus on a press) showing the face's `data`, a date! whose year
// is kept within 1601-9999; its background in the face's `color` (the system's button face
// without one); a day chosen by the user read back into `data`, then `change`.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::calendar {

// The month calendar's procedure, kept when `ZelCalendar` is registered, and the one that
// forwards to it.
extern display::WNDPROC base;
display::LRESULT subclass_proc(display::HWND, display::UINT, display::WPARAM, display::LPARAM);

// A date! in `data` becomes the control's selection; any other value takes the selection
// into `data`.
void apply_data(display::HWND window, const Cell& face);
// The face's `color` (or the button face colour) behind the calendar.
void apply_color(display::HWND window, const Cell& face);
// WM_NOTIFY from a calendar face's control: true when it was its selection change.
bool notify(display::LPARAM lparam);

}  // namespace zel::gui::calendar
