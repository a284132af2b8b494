#include "view/backend/startup.h"

#include <cstdlib>
#include <utility>
#include <vector>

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
#include "view/backend/text/font.h"
#include "view/backend/views/screens.h"
#include "view/backend/views/window-classes.h"
#include "view/backend/windows/clock.h"
#include "view/backend/windows/dpi.h"

namespace zel::gui {
namespace {

using standard::Field;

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

void set_platform_value(Field field, const Cell& value) {
    standard::set_system_value({Field::system_view, Field::view_platform, field}, value);
}

}  // namespace

void shut_down() {
    release_default_font();
    close_monitor_table();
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
    open_monitor_table();
    fill_metrics();
    clock::startup() = clock::now();
    font::register_kind();
    register_window_classes();
    if (!shutdown_registered) shutdown_registered = std::atexit(shut_down) == 0;
    result = unset_cell;
}

void make_null_handle(const Cell&, const Cell*, Cell& result) { result = handle::cell(0, handle::Kind::null); }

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

}  // namespace zel::gui
