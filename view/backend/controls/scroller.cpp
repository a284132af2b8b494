/*
 * Copies one field of a scroller object, just changed by a script, onto the native scroll bar of
 * its parent face's window. The new value is read from the object itself; the arguments only tell
 * which field changed. Position, page and range go through one shared SCROLLINFO call at the end,
 * while visibility is applied separately and returns early.
 */
#include "view/backend/controls/scroller.h"

#include <algorithm>

#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

// A field that is not an integer! (none until the program sets it) counts as 0.
int integer_field(const Cell& scroller, u32 field) {
    const Cell value = object_field(scroller, field);
    return value.is(Type::integer) ? integer::get(value) : 0;
}

// none and false say no; any other value yes.
bool yes(const Cell& value) { return !value.is(Type::none) && !(value.is(Type::logic) && !logic::get(value)); }

}  // namespace

void update_scroller(const Cell&, const Cell* args, Cell& result) {
    using namespace display;
    result = none_cell;
    const Cell scroller = args[0];
    const HWND window = get_face_handle(object_field(scroller, scroller_field::parent));
    if (!window || !IsWindow(window)) return;
    const int bar = yes(object_field(scroller, scroller_field::vertical_q)) ? SB_VERT : SB_HORZ;
    SCROLLINFO info;
    // A field argument that is no integer becomes -1, which matches no case and so changes
    // nothing.
    switch (args[1].is(Type::integer) ? integer::get(args[1]) : -1) {
    case scroller_field::position:
        info.fMask = SIF_POS;
        info.nPos = integer_field(scroller, scroller_field::position);
        break;
    case scroller_field::page_size:
    case scroller_field::max_size:
        // Page and range travel together, so a change of either sends both. The position is not in
        // the mask and is left out.
        info.fMask = SIF_PAGE | SIF_RANGE;
        // The page is unsigned, so -5 must become 0 before the cast, which would otherwise make it
        // 4294967291.
        info.nPage = static_cast<UINT>(std::max(integer_field(scroller, scroller_field::page_size), 0));
        info.nMin = integer_field(scroller, scroller_field::min_size);
        info.nMax = integer_field(scroller, scroller_field::max_size);
        break;
    case scroller_field::visible_q:
        ShowScrollBar(window, bar, yes(object_field(scroller, scroller_field::visible_q)));
        return;
    default: return;
    }
    info.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(window, bar, &info, 1);
}

}  // namespace zel::gui
