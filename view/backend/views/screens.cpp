#include "view/backend/views/screens.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/standard.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/face-tree.h"
#include "view/backend/faces/facets.h"
#include "view/backend/views/update-view.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

using standard::Field;

// The monitors in the order the last fetch of the screens gave them. It grows with the
// number of monitors.
std::vector<MonitorRecord> monitor_table;

}  // namespace

void open_monitor_table() { monitor_table.reserve(10); }

void close_monitor_table() {
    monitor_table.clear();
    monitor_table.shrink_to_fit();
}

const MonitorRecord* monitor_record(display::HMONITOR monitor) {
    for (const MonitorRecord& record : monitor_table)
        if (record.monitor == monitor) return &record;
    return nullptr;
}

// A block of one block per monitor, in the system's order: its top-left and size (device
// pixels) as pairs, its scale factor and its handle. The monitor table is made anew.
void fetch_all_screens(const Cell&, const Cell*, Cell& result) {
    std::vector<std::pair<display::HMONITOR, display::RECT>> found;
    display::EnumDisplayMonitors([&found](display::HMONITOR monitor, const display::RECT& area) {
        found.emplace_back(monitor, area);
        return 1;
    });
    monitor_table.clear();
    for (const auto& [monitor, area] : found) {
        const display::UINT dpi = dpi::of_monitor(monitor, display::USER_DEFAULT_SCREEN_DPI);
        monitor_table.push_back({monitor, dpi::scale_of(dpi), dpi});
    }
    block::make_at(&result, static_cast<i32>(found.size()));
    for (size_t i = 0; i < found.size(); ++i) {
        const display::RECT& area = found[i].second;
        Cell screen;
        block::make_at(&screen, 4);
        block::append_value(result, screen);
        block::append_value(screen, pair::cell(area.left, area.top));
        block::append_value(screen, pair::cell(area.width(), area.height()));
        block::append_value(screen, float_::cell(monitor_table[i].scale));
        block::append_value(screen, handle::cell(monitor_table[i].monitor, handle::Kind::monitor));
    }
}

// The screens are brought up to date first when the monitors changed since the windows
// last heard of it, so that the handle names a screen.
void get_current_screen(const Cell&, const Cell*, Cell& result) {
    monitors_changed();
    display::POINT at{};
    display::GetCursorPos(&at);
    result = handle::cell(display::MonitorFromPoint(at, display::MONITOR_DEFAULTTONEAREST), handle::Kind::monitor);
}

// The primary monitor's size in logical units at the current DPI; the screen id is not
// read.
void get_screen_size(const Cell&, const Cell*, Cell& result) {
    const auto logical = [](int device) { return static_cast<i32>(dpi::to_logical(device)); };
    result = pair::cell(logical(display::GetSystemMetrics(display::SM_CXSCREEN)),
                        logical(display::GetSystemMetrics(display::SM_CYSCREEN)));
}

namespace {

bool inside(const display::RECT& r, const display::RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// A window whose monitor went away or changed, and which no monitor now holds whole, is
// moved wholly onto the work area of the monitor it overlaps most or is nearest to (its
// top-left corner kept on when it is the larger).
void keep_on_screen(display::HWND window) {
    const WindowRecord* record = window_record(window);
    if (!record || !record->monitor) return;
    bool kept = false;
    display::EnumDisplayMonitors([&](display::HMONITOR, const display::RECT& area) {
        kept = area == record->monitor_area;
        return kept ? 0 : 1;
    });
    display::RECT r;
    if (kept || !display::GetWindowRect(window, &r)) return;
    display::MONITORINFO info{};
    if (!display::GetMonitorInfo(display::MonitorFromWindow(window, display::MONITOR_DEFAULTTONEAREST), &info) ||
        inside(r, info.rcMonitor))
        return;
    const display::RECT& work = info.rcWork;
    const display::LONG x = std::max(work.left, std::min(r.left, work.right - r.width()));
    const display::LONG y = std::max(work.top, std::min(r.top, work.bottom - r.height()));
    display::SetWindowPos(window, 0, x, y, 0, 0, display::SWP_NOSIZE | display::SWP_NOZORDER | display::SWP_NOACTIVATE);
}

}  // namespace

void monitors_changed() {
    static unsigned seen = 0;
    const unsigned changes = display::monitors_changes();
    if (changes == seen) return;
    seen = changes;
    const Cell* refresh = standard::system_value({Field::system_view, Field::view_platform, Field::platform_refresh_screens});
    if (refresh && refresh->is(Type::function)) events::call_engine(word_cell(Type::word, 0, symbol::intern_cstring("refresh-screens"), context::no_index), *refresh,
                                                          nullptr, 0);
    for (const display::HWND window : display::ChildWindows(0))
        if (window_face_is(window, "window")) {
            keep_on_screen(window);
            if (display::IsWindow(window)) follow_monitor(window);
        }
}

display::RECT monitor_area(display::HMONITOR monitor) {
    display::MONITORINFO info{};
    display::GetMonitorInfo(monitor, &info);
    return info.rcMonitor;
}

void follow_monitor(display::HWND window) {
    WindowRecord* record = window_record(window);
    const std::optional<Cell> face = face_of(window);
    if (!record || !face || !face_field_of(window, face_field::state).is(Type::block)) return;
    const display::HMONITOR monitor = display::MonitorFromWindow(window, display::MONITOR_DEFAULTTONEAREST);
    attach_window_to_screen(monitor, *face, object_field(*face, face_field::parent));
    record->monitor = monitor;
    record->monitor_area = monitor_area(monitor);
    const display::UINT now = dpi::of_monitor(monitor, dpi::current());
    if (record->layout_dpi == now) return;
    record->layout_dpi = now;
    dpi::make_current(now);
    lay_out_again(window, *face);
}

void set_headless_monitors(const Cell&, const Cell* args, Cell& result) {
    const Cell spec = args[0];
    auto* headless = dynamic_cast<display::Headless*>(&display::current_display());
    const auto monitors = display::headless_monitors("headless:" + unicode::utf8_of(spec));
    if (!headless || !monitors) raise(ErrorId::script_invalid_arg, &spec);
    headless->set_monitors(*monitors);
    result = unset_cell;
}

}  // namespace zel::gui
