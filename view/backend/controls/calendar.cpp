/*
 * Keeps a month calendar and its face's `data` in step in both directions. `apply_data` sends a
 * date to the control, or fills `data` from the control when it holds no date, and `notify` reads
 * the user's choice back. Both directions hold the year within the same limits. `subclass_proc`
 * forwards to `base`, which therefore has to be set before a window of the class gets its first
 * message.
 */
#include "view/backend/controls/calendar.h"

#include <algorithm>

#include "platform/display/controls/month-calendar.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/date-word.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/integer.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::calendar {

using namespace display;

WNDPROC base = nullptr;

namespace {

constexpr i32 first_year = 1601, last_year = 9999;

// The control's selection as a date!, its year kept within the calendar's.
Cell selection(HWND window) {
    // The fields are limited in the order year, month, day, because the last day depends on the
    // other two: day 31 in February 2023 becomes 28. A reply of all zeros would give 1 January
    // 1601.
    SYSTEMTIME t;
    SendMessage(window, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
    const i32 year = std::clamp<i32>(t.wYear, first_year, last_year);
    const u32 month = std::clamp<u32>(t.wMonth, 1, 12);
    const u32 day = std::clamp<u32>(t.wDay, 1, date_word::month_length(month, year));
    return date::from_parts(date_word::pack({year, month, day}, 0, false), 0);
}

}  // namespace

LRESULT subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The focus is taken first and the press is still forwarded, so the control goes on to handle
    // it.
    if (message == WM_LBUTTONDOWN) SetFocus(window);
    return CallWindowProc(base, window, message, wparam, lparam);
}

void apply_data(HWND window, const Cell& face) {
    const Cell data = object_field(face, face_field::data);
    if (!data.is(Type::date)) {
        // Nothing is sent to the control here, since the value has just come from it.
        store_field_quietly(face, face_field::data, selection(window));
        return;
    }
    // Only what the control shows is limited, and `data` keeps its own date: 12 May 1500 is shown
    // as 12 May 1601.
    const i32 year = std::clamp<i32>(integer::get(date::field(data, 2)), first_year, last_year);
    const auto month = static_cast<u32>(integer::get(date::field(data, 3)));
    // A leap day moved to a year without one becomes the 28th.
    const u32 day = std::min(static_cast<u32>(integer::get(date::field(data, 4))), date_word::month_length(month, year));
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    SendMessage(window, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
}

void apply_color(HWND window, const Cell& face) {
    const Cell color = object_field(face, face_field::color);
    COLORREF background = GetSysColor(COLOR_BTNFACE);
    // The mask keeps the three colour bytes and drops the top one. A value that is neither a tuple
    // nor none leaves the present background alone.
    if (color.is(Type::tuple))
        background = tuple_to_color(color) & 0xFFFFFF;
    else if (!color.is(Type::none))
        return;
    SendMessage(window, MCM_SETCOLOR, MCSC_BACKGROUND, static_cast<LPARAM>(background));
}

bool notify(LPARAM lparam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // False means the notification was not handled here, which also covers windows without a face
    // and faces of other types.
    if (!header || header->code != MCN_SELCHANGE) return false;
    const HWND window = header->hwndFrom;
    const std::optional<Cell> face = face_of(window);
    if (!face || !face_type_is(*face, "calendar")) return false;
    // `data` is stored before the event goes out, so a `change` handler already finds the new date
    // there.
    store_field_quietly(*face, face_field::data, selection(window));
    events::dispatch(events::notification_message(window, lparam), 0, events::Code::change);
    return true;
}

}  // namespace zel::gui::calendar
