/*
 * Registers the backend's window classes from one table, which ties each class name to its window
 * procedure, and takes them down in the opposite order. The edit faces' classes are registered
 * last and dropped first. Registration has to come before a window of a class can be created.
 */
#include "view/backend/window-classes.h"

#include "platform/display/system.h"
#include "platform/display/window.h"
#include "view/backend/edit-faces.h"
#include "view/backend/window-proc.h"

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
};

// Every window of the backend's classes keeps 80 bytes of window data beside its record.
constexpr int window_extra = 80;

}  // namespace

void register_window_classes() {
    for (const ClassRow& row : own_classes) {
        WNDCLASSEX info;
        info.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        info.lpfnWndProc = row.procedure;
        info.cbWndExtra = window_extra;
        info.hCursor = LoadCursor(IDC_ARROW);
        // A system colour stands in for a brush as its index plus one, which keeps colour 0 apart
        // from a null brush.
        info.hbrBackground = static_cast<HBRUSH>(row.background + 1);
        info.lpszClassName = row.name;
        RegisterClassEx(info);
    }
    edit_faces::register_classes();
}

void unregister_window_classes() {
    edit_faces::unregister_classes();
    for (auto row = std::rbegin(own_classes); row != std::rend(own_classes); ++row) UnregisterClass(row->name);
}

}  // namespace zel::gui
