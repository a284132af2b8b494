#include "view/backend/startup.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/raise.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/clock.h"
#include "view/backend/dpi.h"
#include "view/backend/font.h"
#include "view/backend/convert.h"
#include "view/backend/events.h"
#include "view/backend/update-view.h"
#include "view/backend/window-classes.h"
#include "view/backend/window-data.h"

namespace zel::gui {
namespace {

using standard::Field;

// The monitors in the order the last fetch of the screens gave them. It grows with the
// number of monitors.
std::vector<MonitorRecord> monitor_table;
display::HFONT start_font = 0;
bool shutdown_registered = false;

Cell word_named(const char* name) {
    return word_cell(Type::word, 0, symbol::intern_cstring(name), context::no_index);
}

Cell color_tuple(display::COLORREF color) {
    const u8 rgb[3] = {static_cast<u8>(color & 0xFF), static_cast<u8>((color >> 8) & 0xFF),
                       static_cast<u8>((color >> 16) & 0xFF)};
    return tuple::cell(rgb, 3);
}

// Stores key/value pairs in the map! at the end of a path from `system`, as `extend` does;
// nothing when the path holds no map.
void extend_map(std::initializer_list<Field> path, std::initializer_list<std::pair<const char*, Cell>> pairs) {
    const Cell* found = standard::system_value(path);
    if (!found || !found->is(Type::map)) return;
    const Cell target = *found;
    Cell spec;
    block::make_at(&spec, static_cast<i32>(2 * pairs.size()));
    for (const auto& [key, value] : pairs) {
        block::append_value(spec, word_named(key));
        block::append_value(spec, value);
    }
    map::extend(target, spec, false);
}

// system/view/metrics: the DPI, the scroll bars' size and the system's colours, which the
// layout reads.
void fill_metrics() {
    standard::set_system_value({Field::system_view, Field::view_metrics, Field::metrics_dpi},
                               integer::cell(static_cast<i32>(dpi::current())));
    extend_map({Field::system_view, Field::view_metrics, Field::metrics_misc},
               {{"scroller", pair::cell(display::GetSystemMetrics(display::SM_CXVSCROLL),
                                        display::GetSystemMetrics(display::SM_CYVSCROLL))}});
    extend_map({Field::system_view, Field::view_metrics, Field::metrics_colors},
               {{"text", color_tuple(display::GetSysColor(display::COLOR_WINDOWTEXT))},
                {"window", color_tuple(display::GetSysColor(display::COLOR_WINDOW))},
                {"panel", color_tuple(display::GetSysColor(display::COLOR_BTNFACE))}});
}

// The default GUI font: its record at the current DPI. Its face name becomes
// system/view/fonts/system and its height in points fonts/size.
void make_default_font() {
    const i32 dpi = static_cast<i32>(dpi::current());
    const display::LOGFONT record = default_font_record(dpi::current());
    if (start_font) display::DeleteFont(start_font);
    start_font = display::CreateFontIndirect(record);
    const Cell name = unicode::string_of_utf8(display::utf8_of(record.lfFaceName));
    standard::set_system_value({Field::system_view, Field::view_fonts, Field::fonts_system}, name);
    standard::set_system_value({Field::system_view, Field::view_fonts, Field::fonts_size},
                               integer::cell(-(record.lfHeight * 72 / dpi)));
}

void set_platform_value(Field field, const Cell& value) {
    standard::set_system_value({Field::system_view, Field::view_platform, field}, value);
}

}  // namespace

const MonitorRecord* monitor_record(display::HMONITOR monitor) {
    for (const MonitorRecord& record : monitor_table)
        if (record.monitor == monitor) return &record;
    return nullptr;
}

display::HFONT default_font() { return start_font; }

display::LOGFONT default_font_record(display::UINT dpi) {
    display::LOGFONT record;
    display::GetObject(display::GetStockFont(), &record);
    record.lfHeight = record.lfHeight * static_cast<i32>(dpi) / display::USER_DEFAULT_SCREEN_DPI;
    return record;
}

void shut_down() {
    if (start_font) display::DeleteFont(start_font);
    start_font = 0;
    monitor_table.clear();
    monitor_table.shrink_to_fit();
}

// The system's version (the layer's fixed one, so that layouts are the same everywhere),
// the DPI of the monitor under the pointer, the default GUI font, then the build and
// product numbers, the monitor table, the metrics, the clock's start-up stamp and the native
// resource kind of fonts. The layer offers no dark theme, so dark mode stays unsupported.
void start_backend(const Cell&, const Cell*, Cell& result) {
    display::OSVERSIONINFO version;
    display::GetVersionEx(&version);
    display::InitCommonControlsEx(0);
    const u8 numbers[3] = {static_cast<u8>(version.dwMajorVersion), static_cast<u8>(version.dwMinorVersion), 0};
    set_platform_value(Field::platform_version, tuple::cell(numbers, 3));
    dpi::make_current(dpi::of_pointer_monitor());
    make_default_font();
    set_platform_value(Field::platform_build, integer::cell(static_cast<i32>(version.dwBuildNumber)));
    set_platform_value(Field::platform_product, integer::cell(version.wProductType));
    monitor_table.reserve(10);
    fill_metrics();
    clock::startup() = clock::now();
    font::register_kind();
    register_window_classes();
    if (!shutdown_registered) shutdown_registered = std::atexit(shut_down) == 0;
    result = unset_cell;
}

void make_null_handle(const Cell&, const Cell*, Cell& result) { result = handle::cell(0, handle::Kind::null); }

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

// The image stops being owned: its changes reach no face's handler any more.
void detach_image(const Cell&, const Cell* args, Cell& result) {
    Cell image = args[0];
    ownership::release(image);
    result = none_cell;
}

// The layer has no dark theme and no GPU device to choose: both ask nothing of it.
void set_dark_mode(const Cell&, const Cell*, Cell& result) { result = unset_cell; }
void support_dark_mode_q(const Cell&, const Cell*, Cell& result) { result = logic::cell(false); }
void toggle_gpu(const Cell&, const Cell*, Cell& result) { result = unset_cell; }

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
    if (refresh && refresh->is(Type::function)) events::call_engine(word_named("refresh-screens"), *refresh, nullptr, 0);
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
