// The backend's units and DPI: faces are laid out in logical units (96 to the inch) and
// windows live in device pixels at the DPI made current, which is the DPI of the monitor
// the backend works on at the time.
#pragma once
#include "platform/display/types.h"

namespace zel::gui::dpi {

// The current DPI (96 until start-up makes another current) and its scale factor, DPI / 96.
display::UINT current();
double scale();
// Makes a DPI current, with its scale factor.
void make_current(display::UINT dpi);
// The scale factor of a DPI: DPI / 96.
double scale_of(display::UINT dpi);
// The effective DPI of a monitor, or `fallback` when the system cannot tell it.
display::UINT of_monitor(display::HMONITOR monitor, display::UINT fallback);

// Logical units to device pixels at the current DPI: value x scale rounded (halves away
// from zero), within the coordinates a window takes (NaN as 0).
int to_device(double logical);
// Device pixels to logical units at the current DPI: value / scale.
double to_logical(double device);

// The DPI of a window: the DPI of its root owner window's monitor, or the current DPI when
// the window is none or gone.
display::UINT of_window(display::HWND window);
// The DPI of the monitor under the pointer.
display::UINT of_pointer_monitor();
// The DPI of a rectangle given in logical units, made current: the rectangle is taken to
// device pixels at the current DPI and the DPI of the monitor nearest to it made current,
// again until the DPI stays (at most 4 rounds).
display::UINT of_rect(const display::RECT& logical);

// DPI contexts, which nest: entering one saves the current DPI (the value to leave with)
// and, given a window, makes that window's DPI current. Leaving one puts the saved DPI back
// when it changed meanwhile; the last one left puts the active window's DPI instead when
// that window is visible, since the DPI follows the window the user works in.
display::UINT enter_context(display::HWND window = 0);
void leave_context(display::UINT saved);

// A context for the span of a scope, left however the scope ends.
class Context {
public:
    explicit Context(display::HWND window = 0) : saved_(enter_context(window)) {}
    ~Context() { leave_context(saved_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

private:
    display::UINT saved_;
};

}  // namespace zel::gui::dpi
