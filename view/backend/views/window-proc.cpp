/*
 * Answers the messages of the backend's windows, panels and self-painted faces, and turns those
 * that matter to the program into face events. At WM_NCCREATE the face passed as creation
 * parameter is tied to the window through its record, and later messages find the face and its
 * cursor, geometry and press count there. Moves and resizes are written back to the face before
 * the event is raised, so that a handler reads the new values. Commands, notifications, colours
 * and scrolling that arrive at a parent are offered to the control modules first, and what they
 * don't take goes to DefWindowProc. A window's end takes two steps: WM_CLOSE raises an event, and
 * a second WM_CLOSE, posted once the face is taken down, destroys the window.
 */
#include "view/backend/views/window-proc.h"

#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/word.h"
#include "view/backend/controls/calendar.h"
#include "view/backend/controls/caret.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/controls/list-faces.h"
#include "view/backend/controls/menu.h"
#include "view/backend/controls/range-faces.h"
#include "view/backend/controls/tab-panel.h"
#include "view/backend/controls/widgets.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/views/painting.h"
#include "view/backend/views/screens.h"
#include "view/backend/views/window-life.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

using namespace display;
using events::Code;

// The window of the last `ZelBase` made.
HWND last_base = 0;
// An interactive move or resize runs.
bool size_move = false;

// The time and the position are those of the message being handled, not of the moment of the call.
// The position is in screen coordinates, and the signed macros keep the negative ones of a monitor
// left of or above the primary.
MSG message_of(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const DWORD pos = GetMessagePos();
    return MSG{window, message, wparam, lparam, static_cast<DWORD>(GetMessageTime()),
               {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
}

// The result is the dispatcher's and matters for WM_CLOSE, where 0 ends the loop. A handler may
// close the window, so a caller that goes on using the window has to test it again.
int raise_event(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Code code, u32 data = 0) {
    return events::dispatch(message_of(window, message, wparam, lparam), data, code);
}

// The face of the creation parameters becomes the window's, with the kind of its sizes.
void take_face(HWND window, LPARAM lparam) {
    // The creator passes a pointer to the face's cell, which is copied here and not kept. A window
    // made without it gets no record from this function.
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lparam);
    if (!create || !create->lpCreateParams) return;
    const Cell face = *static_cast<const Cell*>(create->lpCreateParams);
    WindowRecord* record = attach_window_record(window);
    // A record that has its face already keeps it, together with the kind of its sizes.
    if (!record || record->face) return;
    record->pair_sizes = object_field(face, face_field::size).is(Type::pair);
    store_face(window, face);
}

// The state is a block while the face is shown; destroy() in window-life.cpp sets it to none,
// after which moves and sizes raise no events.
bool shown(HWND window) { return face_field_of(window, face_field::state).is(Type::block); }

// A `window`'s move or resize: the face's `offset` (outer position) or `size` (client size)
// written without notification, in logical units, then `move` or `resize` for a shown face.
// The face's `size` becomes a client area's, given in device pixels, in the kind the face held.
void store_size(const WindowRecord& record, const Cell& face, int x, int y) {
    // A pair holds whole numbers, so the cast drops the fraction: a logical width of 80.8 is
    // stored as 80 in a pair and as 80.8 in a point.
    const Cell size = record.pair_sizes
                          ? pair::cell(static_cast<i32>(dpi::to_logical(x)), static_cast<i32>(dpi::to_logical(y)))
                          : point::cell2(dpi::to_logical(x), dpi::to_logical(y));
    store_field_quietly(face, face_field::size, size);
}

// A window may be larger than the screen: its face's size with the frame is allowed as its
// largest size when that is more than the system proposes. True when it changed the answer.
bool allow_face_size(HWND window, LPARAM lparam) {
    const std::optional<Cell> face = face_of(window);
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    if (!face || !info) return false;
    // The stored size is that of the client area, so the frame is added before it is compared with
    // the system's limit, which is for the outer window.
    const SIZE wanted = device_size(window, *face, true);
    bool changed = false;
    // Each direction is judged alone. With a limit of 1936 by 1056 and a wanted size of 2500 by
    // 900, both widths become 2500 and the height keeps the system's limit.
    if (wanted.cx > info->ptMaxTrackSize.x) {
        info->ptMaxSize.x = info->ptMaxTrackSize.x = wanted.cx;
        changed = true;
    }
    if (wanted.cy > info->ptMaxTrackSize.y) {
        info->ptMaxSize.y = info->ptMaxTrackSize.y = wanted.cy;
        changed = true;
    }
    return changed;
}

// Both messages refresh the frame offset first, since a move needs it to get from the client
// origin to the outer corner.
LRESULT window_geometry(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A minimised window reports an empty client area, which would replace the face's real size.
    if (message == WM_SIZE && wparam == SIZE_MINIMIZED) return 0;
    const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
    // The system parks a minimised window far off the screen, and that place must not become the
    // face's offset.
    if (message == WM_MOVE && x < -9999 && y < -9999) return 0;
    WindowRecord* record = window_record(window);
    const std::optional<Cell> face = face_of(window);
    if (!record || !face) return 0;
    RECT outer;
    GetWindowRect(window, &outer);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // The offset is usually negative: an outer left of 100 and a client origin at 108 give -8, so
    // a WM_MOVE with x = 108 stores 100 as the face's left.
    record->frame_offset = {outer.left - origin.x, outer.top - origin.y};
    LPARAM rewritten = lparam;
    if (message == WM_MOVE) {
        record->client_origin = {x, y};
        const LONG left = x + record->frame_offset.x, top = y + record->frame_offset.y;
        store_field_quietly(*face, face_field::offset, point::cell2(dpi::to_logical(left), dpi::to_logical(top)));
        // The event carries the outer corner, as the face's offset does, instead of the client
        // origin the system sent.
        rewritten = MAKELPARAM(left, top);
    } else {
        store_size(*record, *face, x, y);
    }
    // Moves are reported at each step. Sizes are stored at each step too, but during a drag their
    // event waits for WM_EXITSIZEMOVE, except when the window is maximised.
    if (shown(window) && (message == WM_MOVE || !size_move || wparam == SIZE_MAXIMIZED))
        raise_event(window, message, wparam, rewritten, message == WM_MOVE ? Code::move : Code::resize);
    return 0;
}

// The `selected` face of a window gets the keyboard focus; without one the window itself.
void focus_selected(HWND window) {
    const Cell selected = face_field_of(window, face_field::selected);
    // The selected face may have no window yet or no longer, so its handle is tested before it
    // gets the focus.
    const HWND target = selected.is(Type::object) ? get_face_handle(selected) : 0;
    SetFocus(target && IsWindow(target) ? target : window);
}

// WM_SETCURSOR: the cursor the face under the pointer keeps, over its client area.
LRESULT set_cursor(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The window under the pointer may be a child whose default handling passed the message up, so
    // the cursor is looked up in that window's record and not in this one's.
    const HWND under = static_cast<HWND>(wparam);
    const WindowRecord* record = window_record(under);
    if (!record || !record->cursor) return DefWindowProc(window, message, wparam, lparam);
    // For these faces base_proc notes at each hit test whether the pointer is over the client
    // area; elsewhere, as over a scroll bar, their cursor is not set.
    if ((window_face_is(under, "base") || window_face_is(under, "rich-text")) && !record->pointer_over_client) return 0;
    SetCursor(record->cursor);
    return 1;
}

// WM_COMMAND to a window, a panel or a base face: a menu's command, or a notification of a
// control among its children that becomes an event of the control's face.
bool command(HWND window, WPARAM wparam, LPARAM lparam) {
    // A control's notification has its handle in lparam, while a menu command has 0 there. The
    // modules are asked in turn, and the first that takes the message ends the search.
    if (lparam && widgets::notification(window, wparam, lparam)) return true;
    return menu::command(window, wparam, lparam) || edit_faces::command(wparam, lparam) ||
           list_faces::command(wparam, lparam);
}

}  // namespace

// Besides computing the size, this brings the record's pair_sizes up to date, so that a later
// resize is written back in the kind the program last set. A size that is neither a pair nor a
// point leaves the kind as it was.
SIZE device_size(HWND window, const Cell& face, bool is_window) {
    const Cell size = object_field(face, face_field::size);
    if (WindowRecord* record = window_record(window); record && (size.is(Type::pair) || size.is(Type::point2d)))
        record->pair_sizes = size.is(Type::pair);
    const Extent extent = extent_of(size).value_or(Extent{});
    SIZE device{dpi::to_device(extent.width), dpi::to_device(extent.height)};
    if (is_window) {
        RECT outer, client;
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        // The frame is measured on the window as it stands: an outer width of 816 around a client
        // width of 800 adds 16, so a face 800 device pixels wide needs a window of 816.
        device.cx += outer.width() - client.width();
        device.cy += outer.height() - client.height();
    }
    return device;
}

// Stores the present client size in the face without raising an event; nothing happens for a
// window without a record or a face.
void read_client_size(HWND window) {
    const WindowRecord* record = window_record(window);
    const std::optional<Cell> face = face_of(window);
    RECT client;
    if (record && face && GetClientRect(window, &client)) store_size(*record, *face, client.width(), client.height());
}

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The face is attached before the default handling, so that the size and move messages sent
    // during creation find it.
    if (message == WM_NCCREATE) {
        take_face(window, lparam);
        return DefWindowProc(window, message, wparam, lparam);
    }
    // There is no return here: after the clean-up the message goes on to DefWindowProc. For a
    // window that destroy() is already closing, window_gone does nothing.
    if (message == WM_DESTROY) {
        caret::window_gone(window);
        gui::window_gone(window);
    }
    if (message == WM_CLOSE) {
        // A window closed while it had the activation hands it back to its owner, the window
        // it was opened from, whichever window took it since (the windows a modal one kept
        // disabled are each shown again as they are enabled).
        const WindowRecord* record = window_record(window);
        if (record && record->closing && record->closed_active) {
            // The owner is read first because the default handling destroys the window, after
            // which it can't be asked. The handler in between may also have ended or hidden the
            // owner, hence the tests before it is activated.
            const HWND owner = GetParent(window);
            const LRESULT result = DefWindowProc(window, message, wparam, lparam);
            if (IsWindow(owner) && IsWindowEnabled(owner) && IsWindowVisible(owner)) SetForegroundWindow(owner);
            return result;
        }
    }
    // Messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and those for a window
    // without a face get the default handling. The closing step above stands before this test
    // because destroy() releases the record before it posts WM_CLOSE.
    if (!has_face(window)) return DefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_SIZE:
    case WM_MOVE:
        if (window_face_is(window, "window")) {
            // This comes before the geometry is stored, because the conversion to logical units
            // takes no window and relies on the DPI made current.
            if (message == WM_MOVE) follow_monitor(window);
            return window_geometry(window, message, wparam, lparam);
        }
        // A panel's size is not written back to its face; the panel is only painted anew.
        if (message == WM_SIZE) InvalidateRect(window, nullptr, 1);
        return 0;
    case WM_GETMINMAXINFO:
        if (window_face_is(window, "window") && allow_face_size(window, lparam)) return 0;
        return DefWindowProc(window, message, wparam, lparam);
    case WM_DISPLAYCHANGE:
        monitors_changed();
        InvalidateRect(window, nullptr, 1);
        return DefWindowProc(window, message, wparam, lparam);
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) {
            // The DPI is made current before the event, so that sizes a handler converts fit this
            // window.
            dpi::make_current(dpi::of_window(window));
            raise_event(window, message, wparam, lparam, Code::focus);
            // The handler may have closed the window. The default handling is skipped afterwards,
            // as it would move the focus from the selected face to the window itself.
            if (IsWindow(window)) focus_selected(window);
            return 0;
        }
        raise_event(window, message, wparam, lparam, Code::unfocus);
        return DefWindowProc(window, message, wparam, lparam);
    case WM_CLOSE: {
        const WindowRecord* record = window_record(window);
        // This is the close posted by destroy(), so it raises no second event and the default
        // handling destroys the window.
        if (record && record->closing) return DefWindowProc(window, message, wparam, lparam);
        if (!window_face_is(window, "window")) return DefWindowProc(window, message, wparam, lparam);
        // Taking the focus from a child first lets its loss of focus be handled before the close
        // event.
        SetFocus(window);
        // Nothing is destroyed here: the window stays until its face is taken down, which posts
        // the closing WM_CLOSE.
        if (raise_event(window, message, wparam, lparam, Code::close) == 0) PostQuitMessage(0);
        return 0;
    }
    case WM_ERASEBKGND: return 1;  // the paint fills the background with the face's colour
    case WM_PAINT: paint::paint_window(window); return 0;
    case WM_SETCURSOR: return set_cursor(window, message, wparam, lparam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The window's own scroll bars raise `scroll`; a slider's or a scroller's control
        // moves its face.
        if (!lparam)
            raise_event(window, message, wparam, lparam, Code::scroll);
        else
            range_faces::scrolled(message, wparam, lparam);
        return 0;
    // With the capture held, the release arrives here even when the pointer has left the window.
    case WM_LBUTTONDOWN: SetCapture(window); return 0;
    case WM_LBUTTONUP: ReleaseCapture(); return 0;
    case WM_MENUSELECT: menu::record_selection(wparam, lparam); return 0;
    case WM_ENTERMENULOOP:
        // Zero means the menu bar and not a popup menu, so a popup keeps the selection recorded so
        // far.
        if (wparam == 0) menu::clear_selection();
        return DefWindowProc(window, message, wparam, lparam);
    case WM_COMMAND:
        if (command(window, wparam, lparam)) return 0;
        return DefWindowProc(window, message, wparam, lparam);
    case WM_NOTIFY:
        // The tab panel tells apart "taken" and its answer, so an answer of 0 still counts. For
        // the custom drawing 0 means that it was not taken.
        if (LRESULT answer = 0; tab_panel::notify(lparam, answer)) return answer;
        if (calendar::notify(lparam)) return 0;
        if (const LRESULT answer = widgets::custom_draw(lparam)) return answer;
        return DefWindowProc(window, message, wparam, lparam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        if (const LRESULT brush = widgets::control_colours(message, wparam, lparam)) return brush;
        return DefWindowProc(window, message, wparam, lparam);
    // Until WM_EXITSIZEMOVE, a drag that sends fifty WM_SIZE messages stores fifty sizes but
    // raises one resize, at its end.
    case WM_ENTERSIZEMOVE: size_move = true; return DefWindowProc(window, message, wparam, lparam);
    case WM_EXITSIZEMOVE: {
        size_move = false;
        WindowRecord* record = window_record(window);
        // The kind is read before it is reset to still, since it decides which event closes the
        // drag; whatever was not marked as moving ends as a resize.
        const bool moving = record && record->geometry == Geometry::moving;
        if (record) record->geometry = Geometry::still;
        raise_event(window, message, wparam, lparam, moving ? Code::move : Code::resize);
        return 0;
    }
    default: return DefWindowProc(window, message, wparam, lparam);
    }
}

// A case that breaks goes on to DefWindowProc, and one that returns has dealt with the message.
// The record can be null, so each use of it is guarded.
LRESULT base_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        last_base = window;
        take_face(window, lparam);
        return DefWindowProc(window, message, wparam, lparam);
    }
    WindowRecord* record = window_record(window);
    switch (message) {
    case WM_DESTROY: caret::window_gone(window); break;
    case WM_MOUSEACTIVATE:
        // A layered face brings its root window forward itself and answers at once, so the default
        // handling does not pass the question on to the parent.
        if (GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_LAYERED) {
            SetForegroundWindow(GetAncestor(window, GA_ROOT));
            return 3;
        }
        break;
    case WM_LBUTTONDOWN:
        // The face holds the mouse from its first press until the matching release.
        if (record && record->press_count++ == 0) SetCapture(window);
        return 0;
    case WM_LBUTTONUP:
        // A release whose press was not counted here, as when the button went down over another
        // window, gets the default handling and leaves the capture alone.
        if (record && record->press_count > 0) {
            --record->press_count;
            ReleaseCapture();
            return 0;
        }
        break;
    // Reporting the background as erased keeps it from being filled before each paint, which would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        // A layered face's picture is drawn again at the new size; others repaint.
        if (const std::optional<Cell> face = face_of(window);
            face && record && record->base_set_up && (GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_LAYERED))
            paint::layered_update(window, *face);
        else
            InvalidateRect(window, nullptr, 0);
        return 0;
    case WM_PAINT: paint::paint_base(window); return 0;
    case WM_MENUSELECT: menu::record_selection(wparam, lparam); return 0;
    case WM_COMMAND:
        if (command(window, wparam, lparam)) return 0;
        break;
    case WM_NOTIFY:
        if (LRESULT answer = 0; tab_panel::notify(lparam, answer)) return answer;
        if (calendar::notify(lparam)) return 0;
        if (const LRESULT answer = widgets::custom_draw(lparam)) return answer;
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        if (const LRESULT brush = widgets::control_colours(message, wparam, lparam)) return brush;
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (!lparam) {
            raise_event(window, message, wparam, lparam, Code::scroll);
            return 0;
        }
        // A scroll that no range face takes goes to the default handling, whereas window_proc ends
        // it in either case.
        if (range_faces::scrolled(message, wparam, lparam)) return 0;
        break;
    case WM_NCHITTEST: {
        const LRESULT hit = DefWindowProc(window, message, wparam, lparam);
        // The hit test comes before WM_SETCURSOR, which reads this note here and in set_cursor. It
        // is kept only for a face with a cursor of its own.
        if (record && record->cursor) record->pointer_over_client = hit == HTCLIENT;
        return hit;
    }
    case WM_SETCURSOR: {
        const WindowRecord* under = window_record(static_cast<HWND>(wparam));
        if (under && under->cursor && under->pointer_over_client) {
            SetCursor(under->cursor);
            return 1;
        }
        break;
    }
    default: break;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

// Both answers are the same wherever the pointer is. WM_NCCREATE gets the default handling, so no
// face is attached to these windows here.
LRESULT base_internal_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_MOUSEACTIVATE: return 3;
    case WM_NCHITTEST: return -1;
    default: return DefWindowProc(window, message, wparam, lparam);
    }
}

}  // namespace zel::gui
