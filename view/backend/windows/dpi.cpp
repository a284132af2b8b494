/*
 * Converts between logical units and device pixels with one shared DPI and its scale, which change
 * together in make_current. The lookups find the DPI of a monitor, window, pointer or rectangle,
 * and of_rect also makes its result current. Contexts save and restore the shared DPI around
 * nested work and count their depth, so an enter needs its leave.
 */
#include "view/backend/windows/dpi.h"

#include <algorithm>
#include <cmath>

#include "platform/display/input.h"
#include "platform/display/system.h"
#include "platform/display/window.h"

namespace zel::gui::dpi {
namespace {

display::UINT current_dpi = display::USER_DEFAULT_SCREEN_DPI;
double current_scale = 1.0;
int contexts = 0;

}  // namespace

display::UINT current() { return current_dpi; }
double scale() { return current_scale; }

void make_current(display::UINT dpi) {
    current_dpi = dpi;
    current_scale = scale_of(dpi);
}

double scale_of(display::UINT dpi) { return dpi / static_cast<double>(display::USER_DEFAULT_SCREEN_DPI); }

display::UINT of_monitor(display::HMONITOR monitor, display::UINT fallback) {
    display::UINT dpi = 0;
    if (display::GetDpiForMonitor(monitor, display::MDT_EFFECTIVE_DPI, &dpi, nullptr) != 0 || dpi == 0)
        return fallback;
    return dpi;
}

int to_device(double logical) {
    // Halves round away from zero, so that a negative position lands where its positive
    // mirror does (truncating x + 0.5 would move -5 to -4).
    const double device = std::round(logical * current_scale);
    if (std::isnan(device)) return 0;
    // The clamp comes before the cast because converting a double beyond int's range is undefined;
    // NaN is taken out first since clamp would let it through.
    return static_cast<int>(std::clamp(device, -double{display::coordinate_limit}, double{display::coordinate_limit}));
}

double to_logical(double device) { return device / current_scale; }

display::UINT of_window(display::HWND window) {
    const display::HWND root = window ? display::GetAncestor(window, display::GA_ROOTOWNER) : 0;
    const display::UINT dpi = root ? display::GetDpiForWindow(root) : 0;
    return dpi ? dpi : current_dpi;
}

display::UINT of_pointer_monitor() {
    display::POINT at{};
    display::GetCursorPos(&at);
    return of_monitor(display::MonitorFromPoint(at, display::MONITOR_DEFAULTTONEAREST), current_dpi);
}

display::UINT of_rect(const display::RECT& logical) {
    // A new DPI moves the device rectangle, perhaps onto another monitor: a left edge of 1000 is
    // pixel 1000 at 96 but 1500 at 144. The limit ends a rectangle that would flip between two
    // monitors for ever.
    for (int round = 0; round < 4; ++round) {
        const display::RECT device{to_device(logical.left), to_device(logical.top), to_device(logical.right),
                                   to_device(logical.bottom)};
        const display::UINT dpi =
            of_monitor(display::MonitorFromRect(device, display::MONITOR_DEFAULTTONEAREST), current_dpi);
        if (dpi == current_dpi) break;
        make_current(dpi);
    }
    return current_dpi;
}

display::UINT enter_context(display::HWND window) {
    const display::UINT saved = current_dpi;
    ++contexts;
    if (window) make_current(of_window(window));
    return saved;
}

void leave_context(display::UINT saved) {
    if (contexts > 0) --contexts;
    if (saved == current_dpi) return;
    const display::HWND active = display::GetActiveWindow();
    // The count is already lowered, so 0 means the outermost context is being left.
    if (contexts == 0 && active && display::IsWindowVisible(active)) make_current(of_window(active));
    else make_current(saved);
}

}  // namespace zel::gui::dpi
