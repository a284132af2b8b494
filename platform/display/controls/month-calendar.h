// The month calendar (class SysMonthCal32): one month at a time as a title between two
// arrows, a row of day names and six weeks of days (the neighbouring months' days grey),
// with one selected day. The day names, the month names and the weekday that starts a week
// come from the environment's locale (LC_ALL, LC_TIME, LANG). Days lie between 1-Jan-1601
// and 31-Dec-9999. A click on a day selects it (showing its month); an arrow shows the month
// before or after, taking the selection along to the same day (or the month's last) unless
// the style has MCS_NOSELCHANGEONNAV. Each change of the selection by the user is told to
// the parent with WM_NOTIFY MCN_SELCHANGE; MCM_SETCURSEL tells nobody. Without MCS_NOTODAY a
// last line shows today's date; MCS_SHORTDAYSOFWEEK shortens the day names to two letters.
// MCM_SETCOLOR with MCSC_BACKGROUND sets the colour behind everything.
#pragma once
#include "platform/display/controls/controls.h"
#include "platform/display/types.h"

namespace zel::display {

inline constexpr DWORD MCS_NOTODAY = 0x10, MCS_SHORTDAYSOFWEEK = 0x80, MCS_NOSELCHANGEONNAV = 0x100;
inline constexpr UINT MCM_GETCURSEL = 0x1001, MCM_SETCURSEL = 0x1002, MCM_SETCOLOR = 0x100A;
inline constexpr WPARAM MCSC_BACKGROUND = 0;
inline constexpr UINT MCN_SELCHANGE = static_cast<UINT>(-749);

struct SYSTEMTIME {
  WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};
// MCN_SELCHANGE's record: the selected day is both the start and the end.
struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart, stSelEnd;
};

namespace controls {

LRESULT month_calendar_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace controls
}  // namespace zel::display
