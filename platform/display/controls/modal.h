// The layer's modal top-levels (the message box and the common dialogs): their measures at
// a DPI, their place on a monitor, and the loop that runs while one is open, with the
// windows behind it disabled and their input dropped, until it closes.
#pragma once
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/display/types.h"

namespace zel::display::controls {

// Logical measures (96 DPI) in the pixels of a DPI.
struct Scale {
  explicit Scale(UINT dpi) : factor(dpi / 96.0) {}
  LONG px(double logical) const { return static_cast<LONG>(std::lround(logical * factor)); }
  double factor;
};

// The monitor a modal window of the owner goes on (the primary one without an owner), and
// its DPI.
HMONITOR modal_monitor(HWND owner);
UINT modal_dpi(HWND owner);

// Registers the class of a modal window with its procedure, unless registered already.
void register_modal_class(std::u16string_view name, WNDPROC);

// Makes, hidden, a modal window of a registered class with a client area of the size given
// (device pixels), a caption and a close box, centred across the monitor's work area and a
// third of the way down it.
HWND create_modal(std::u16string_view class_name, std::u16string_view caption, HWND owner, LONG width, LONG height);

// The control Tab (or, `back`, Shift+Tab) moves the focus to from `from`: the next child of
// the window in their order that is shown, enabled and a tab stop (WS_TABSTOP), round from
// the last to the first; the first (the last) when the focus is in none of them; 0 when
// there is none.
HWND next_tab_stop(HWND window, HWND from, bool back);

// Shows the window and runs its loop until `done` answers true or the window is gone: the
// `disabled` windows are off meanwhile and input meant for windows outside it (its children
// and the pop-ups they own count as inside) is dropped;
// every key press for it is first offered to `key`, which answers whether it took it (then
// it goes no further). A quit met on the way is posted again for the loop outside, and the
// loop ends. `focus` gets the keyboard focus as it opens.
void run_modal(HWND window, const std::vector<HWND>& disabled, HWND focus, const std::function<bool(const MSG&)>& key,
               const std::function<bool()>& done);

}  // namespace zel::display::controls
