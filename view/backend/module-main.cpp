// The GUI module's entry. The program opens zel-gui.so on first need
// (runtime/natives/gui-module.h) and calls zel_gui_start once: it opens the display that
// the environment names and installs the module's hooks. The module's calls into the
// runtime resolve to the program's own functions, which the program exports.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/controls/message-box.h"
#include "platform/display/display.h"
#include "platform/display/headless/headless.h"
#include "platform/display/utf16.h"
#include "platform/display/x11/x11.h"
#include "platform/posix/error-box.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/image.h"
#include "view/backend/controls/clipboard.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/controls/requesters.h"
#include "view/backend/controls/scroller.h"
#include "view/backend/draw/draw-walker.h"
#include "view/backend/startup.h"
#include "view/backend/step-driver.h"
#include "view/backend/text/font.h"
#include "view/backend/text/para.h"
#include "view/backend/text/rich-text.h"
#include "view/backend/text/text-size.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/views/event-values.h"
#include "view/backend/views/facet-change.h"
#include "view/backend/views/make-view.h"
#include "view/backend/views/painting.h"
#include "view/backend/views/screens.h"
#include "view/backend/views/update-view.h"
#include "view/backend/views/window-life.h"
#include "view/backend/windows/events.h"

namespace zel::view {
namespace {

// The sleep of `wait` spent in the display's wait up to its deadline (the X11 display
// serves other programs' clipboard requests meanwhile, the headless one moves its clock),
// then at most one pending message handled, as do-events/no-wait handles it.
void wait_on_display(double seconds) {
    display::Display& screen = display::current_display();
    const double milliseconds = seconds * 1000;
    const int64_t span = milliseconds >= 1 ? static_cast<int64_t>(std::min(milliseconds, 1e12)) : 1;
    const int64_t deadline = screen.now() + span;
    while (screen.now() < deadline && screen.wait(deadline)) {}
    // Through the pre-filter, as the loop hands it on; a pending quit stays for the loop it
    // ends.
    gui::loop::do_events(true);
}

// The report of a failure that ends the program, shown in a message box as well as on
// standard error while a display is open (a display without a screen answers it at once).
void show_error_box(std::string_view caption, std::string_view text) {
    display::MessageBox(0, display::utf16_of(text), display::utf16_of(caption),
                        display::MB_OK | display::MB_ICONERROR | display::MB_TASKMODAL);
}

// Installs the display that ZEL_DISPLAY names ("headless", "headless:WxH@DPI,...", driven by
// the steps of the file ZEL_HEADLESS_STEPS names when it is set), else the X server's when
// one answers, else none. The refusal's text when ZEL_DISPLAY names no display or the steps
// cannot be read, else null.
const char* open_display(bool& opened) {
    opened = false;
    const char* choice = std::getenv("ZEL_DISPLAY");
    if (choice && *choice) {
        const auto monitors = display::headless_monitors(choice);
        if (!monitors) {
            static std::string refusal;
            refusal = std::string("ZEL_DISPLAY names no display: \"") + choice +
                      "\" (headless, or headless:WxH@DPI,... for its monitors)";
            return refusal.c_str();
        }
        const char* steps_file = std::getenv("ZEL_HEADLESS_STEPS");
        if (steps_file && *steps_file) {
            std::vector<std::string> steps;
            if (!StepDriver::read_steps(steps_file, steps)) {
                static std::string refusal;
                refusal = std::string("ZEL_HEADLESS_STEPS names no file that can be read: \"") + steps_file + "\"";
                return refusal.c_str();
            }
            display::install_display(std::make_unique<StepDriver>(*monitors, std::move(steps)));
        } else {
            display::install_display(std::make_unique<display::Headless>(*monitors));
        }
        opened = true;
    } else if (auto x11 = display::X11Display::open()) {
        display::install_display(std::move(x11));
        opened = true;
    }
    if (opened) platform::set_error_box_hook(show_error_box);
    return nullptr;
}

// The backend's entries behind the routines of system/view/platform; the others stay empty
// and raise internal/not-done.
void install_view_entries() {
    using hooks::ViewEntry;
    auto set = [](ViewEntry entry, hooks::ViewRoutine code) { hooks::view_entries[static_cast<u32>(entry)] = code; };
    set(ViewEntry::start_backend, gui::start_backend);
    set(ViewEntry::make_null_handle, gui::make_null_handle);
    set(ViewEntry::fetch_all_screens, gui::fetch_all_screens);
    set(ViewEntry::get_current_screen, gui::get_current_screen);
    set(ViewEntry::draw_image, gui::draw_image);
    set(ViewEntry::set_dark_mode, gui::set_dark_mode);
    set(ViewEntry::support_dark_mode_q, gui::support_dark_mode_q);
    set(ViewEntry::toggle_gpu, gui::toggle_gpu);
    set(ViewEntry::get_screen_size, gui::get_screen_size);
    set(ViewEntry::detach_image, gui::detach_image);
    set(ViewEntry::size_text, gui::size_text);
    set(ViewEntry::update_font, gui::update_font);
    set(ViewEntry::update_para, gui::update_para);
    set(ViewEntry::update_text, gui::edit_faces::update_text);
    set(ViewEntry::text_box_metrics, gui::text_box_metrics);
    set(ViewEntry::make_view, gui::make_view_routine);
    set(ViewEntry::destroy_view, gui::destroy_view);
    set(ViewEntry::show_window, gui::show_window);
    set(ViewEntry::refresh_window, gui::refresh_window);
    set(ViewEntry::do_event_loop, gui::loop::do_event_loop);
    set(ViewEntry::exit_event_loop, gui::loop::exit_event_loop);
    set(ViewEntry::redraw, gui::redraw);
    set(ViewEntry::draw_face, gui::draw_face);
    set(ViewEntry::update_view, gui::update_view);
    set(ViewEntry::on_change_facet, gui::on_change_facet);
    set(ViewEntry::update_scroller, gui::update_scroller);
    set(ViewEntry::request_file, gui::request_file);
    set(ViewEntry::request_dir, gui::request_dir);
    set(ViewEntry::request_font, gui::request_font);
    set(ViewEntry::set_headless_monitors, gui::set_headless_monitors);
    gui::events::install_hooks();
    image::face_renderer = gui::paint::face_to_image;
}

}  // namespace
}  // namespace zel::view

extern "C" __attribute__((visibility("default"))) const char* zel_gui_start() {
    using namespace zel;
    // Threads allocate from the program's one heap: the threads the font library sets
    // itself up in would otherwise leave an arena of their own, whose memory freed there the
    // program never reuses.
    mallopt(M_ARENA_MAX, 1);
    bool opened = false;
    if (const char* refusal = view::open_display(opened)) return refusal;
    // Without a display the clipboard answers as the program does without the module, and
    // wait sleeps.
    if (opened) {
        hooks::read_clipboard = view::clipboard::read;
        hooks::write_clipboard = view::clipboard::write;
        hooks::display_wait = view::wait_on_display;
    }
    view::install_view_entries();
    // The dialogs' answers on a display without a screen, read once as the module opens.
    if (const char* answers = std::getenv("ZEL_REQUESTER_ANSWERS"); answers && *answers) {
        static std::string refusal;
        refusal = gui::queue_answers(answers);
        if (!refusal.empty()) return refusal.c_str();
    }
    return nullptr;
}
