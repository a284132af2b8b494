#include "view/backend/views/window-classes.h"

#include <cstdio>

#include "platform/display/controls/combo-box.h"
#include "platform/display/controls/controls.h"
#include "platform/display/input.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/io/print-hooks.h"
#include "view/backend/camera/camera.h"
#include "view/backend/controls/calendar.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/controls/list-faces.h"
#include "view/backend/views/window-proc.h"

namespace zel::gui {
namespace {

using namespace display;

struct ClassRow {
    const char16_t* name;
    WNDPROC procedure;
    int background;  // a system colour index
};

const ClassRow own_classes[] = {
    {u"ZelWindow", window_proc, COLOR_BTNFACE},
    {u"ZelPanel", window_proc, COLOR_BTNFACE},
    {u"ZelBase", base_proc, COLOR_BTNFACE},
    {u"ZelBaseInternal", base_internal_proc, COLOR_BTNFACE},
    {u"ZelCamera", camera_proc, COLOR_BACKGROUND},
};

// Every window of the backend's classes keeps 80 bytes of window data beside its record.
constexpr int window_extra = 80;

// The procedures of the system classes that a superclass replaces, kept for forwarding.
WNDPROC static_base = nullptr;

// A text takes the mouse: it holds it from a press to the release, so that its face hears
// both.
LRESULT static_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_LBUTTONDOWN: SetCapture(window); return 0;
    case WM_LBUTTONUP: ReleaseCapture(); return 0;
    case WM_NCHITTEST: return HTCLIENT;
    default: return CallWindowProc(static_base, window, message, wparam, lparam);
    }
}

// The superclasses of system controls: the base class's record under the backend's name,
// with the backend's window data, and a procedure of its own where one is given (the base
// procedure is then kept in `base`).
struct SuperclassRow {
    const char16_t* name;
    const char16_t* base_class;
    WNDPROC procedure;
    WNDPROC* base;
};
const SuperclassRow superclasses[] = {
    {u"ZelButton", u"BUTTON", nullptr, nullptr},
    {u"ZelFace", u"STATIC", static_subclass_proc, &static_base},
    {u"ZelProgress", u"msctls_progress32", nullptr, nullptr},
    {u"ZelSlider", u"msctls_trackbar32", nullptr, nullptr},
    {u"ZelScroller", u"SCROLLBAR", nullptr, nullptr},
    {u"ZelTabpanel", u"SysTabControl32", nullptr, nullptr},
    {u"ZelCalendar", u"SysMonthCal32", calendar::subclass_proc, &calendar::base},
    {u"ZelListBox", u"LISTBOX", nullptr, nullptr},
    {u"ZelCombo", u"COMBOBOX", list_faces::combo_proc, &list_faces::combo_base},
};

void register_superclass(const SuperclassRow& row) {
    WNDCLASSEX info;
    if (!GetClassInfoEx(row.base_class, &info)) {
        stdio::write_output_line("*** Error in GetClassInfoEx");
    }
    info.cbWndExtra = window_extra;
    info.lpszClassName = row.name;
    if (row.procedure) {
        *row.base = info.lpfnWndProc;
        info.lpfnWndProc = row.procedure;
    }
    RegisterClassEx(info);
}

}  // namespace

void register_window_classes() {
    controls::register_classes();
    controls::register_combo_box_class();
    for (const ClassRow& row : own_classes) {
        WNDCLASSEX info;
        info.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        info.lpfnWndProc = row.procedure;
        info.cbWndExtra = window_extra;
        info.hCursor = LoadCursor(IDC_ARROW);
        info.hbrBackground = static_cast<HBRUSH>(row.background + 1);
        info.lpszClassName = row.name;
        RegisterClassEx(info);
    }
    for (const SuperclassRow& row : superclasses) register_superclass(row);
    edit_faces::register_classes();
}

void unregister_window_classes() {
    edit_faces::unregister_classes();
    for (auto row = std::rbegin(superclasses); row != std::rend(superclasses); ++row) UnregisterClass(row->name);
    for (auto row = std::rbegin(own_classes); row != std::rend(own_classes); ++row) UnregisterClass(row->name);
}

}  // namespace zel::gui
