/*
 * Draws a one-month calendar and turns mouse presses into a selected day. Painting and clicking
 * take their layout from geometry and their dates from day_in_cell, so a press on a cell picks the
 * day drawn there. Dates become running day numbers and back again for this arithmetic. The
 * selected day and the shown month are kept apart in the window's state, which state_of fills in
 * on first use. A press leads to navigate or pick_day, which repaint and tell the parent about a
 * new selection.
 */
#include "platform/display/controls/month-calendar.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/display/compositor.h"
#include "platform/display/controls/theme.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

// Both ends are valid years. The six-week grid can still run past them, so painting and clicking
// test the days they get from it with valid().
constexpr int first_year = 1601, last_year = 9999;

// The default is 1-Jan-1601, the earliest valid day, which lets today() use it as a fallback.
struct Day {
  int year = first_year, month = 1, day = 1;
  bool operator==(const Day&) const = default;
};

// Century years need a multiple of 400: 2000 is a leap year, 1900 is not.
bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
// The month must be 1 to 12, since it indexes the table directly.
int month_length(int year, int month) {
  constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : lengths[month - 1];
}
// The month is tested before month_length is called, which would otherwise read outside its table.
bool valid(const Day& d) {
  return d.year >= first_year && d.year <= last_year && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= month_length(d.year, d.month);
}

// Days counted from 1-Mar-0000, with March first so that a leap day ends its year.
int64_t serial(const Day& d) {
  // January and February belong to the previous March-first year, so 1-Jan-1601 has y = 1600 and m
  // = 10.
  const int64_t y = d.month <= 2 ? d.year - 1 : d.year;
  const int64_t m = (d.month + 9) % 12;
  // The term (153 * m + 2) / 5 gives the days before month m: 0 for March, 31 for April, 306 for
  // January. For 1-Jan-1601 the sum is 584388 + 306 + 0 = 584694, and weekday makes that (584694 +
  // 3) % 7 = 1, a Monday.
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + d.day - 1;
}
// The inverse of serial. For 584694 the year estimate is 1600 and the rest 306, which gives m =
// 10, then month 1, year 1601 and day 1.
Day from_serial(int64_t n) {
  int64_t y = (10000 * n + 14780) / 3652425;
  int64_t rest = n - (365 * y + y / 4 - y / 100 + y / 400);
  // The estimated year can be one too high close to a year boundary; a negative rest shows it, and
  // the year before is used.
  if (rest < 0) {
    --y;
    rest = n - (365 * y + y / 4 - y / 100 + y / 400);
  }
  const int64_t m = (100 * rest + 52) / 3060;
  const int month = static_cast<int>((m + 2) % 12 + 1);
  return {static_cast<int>(y + (m + 2) / 12), month, static_cast<int>(rest - (m * 306 + 5) / 10 + 1)};
}
// 0 for Sunday.
int weekday(const Day& d) { return static_cast<int>((serial(d) + 3) % 7); }

// The names and the first day of the week of the environment's locale.
struct Names {
  std::array<std::u16string, 7> days;  // Sunday first
  std::array<std::u16string, 12> months;
  int first_weekday = 0;  // 0 for Sunday
  std::u16string today;
};

// Falls back to the "C" locale when the environment names one that can't be loaded, so the names
// are filled in either way.
Names locale_names(bool short_days) {
  Names names;
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  for (int i = 0; i < 7; ++i) {
    std::u16string name = utf16_of(nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), loc));
    if (short_days && name.size() > 2) name.resize(2);
    names.days[static_cast<size_t>(i)] = name;
  }
  for (int i = 0; i < 12; ++i)
    names.months[static_cast<size_t>(i)] = utf16_of(nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc));
  // The week's first day counts from a day the locale names as yyyymmdd (its low 32 bits).
  const auto base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc)));
  // For example, 19971130 splits into 1997, 11 and 30, a Sunday.
  const Day base_day{static_cast<int>(base / 10000), static_cast<int>(base / 100 % 100), static_cast<int>(base % 100)};
  // The locale counts its first weekday from 1, so a value of 2 with a Sunday as base day gives
  // offset 1, Monday.
  const int offset = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc)[0] - 1;
  const int base_weekday = base_day.month >= 1 && base_day.month <= 12 ? weekday(base_day) : 0;
  // The second modulo keeps the result in 0 to 6 even for a negative offset, because % keeps the
  // sign in C++.
  names.first_weekday = ((base_weekday + offset) % 7 + 7) % 7;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64] = {};
  strftime_l(text, sizeof text, "%x", &local, loc);
  names.today = u"Today: " + utf16_of(text);
  // The names have been converted into strings of their own by now; nl_langinfo_l's pointers must
  // not be used once the locale is freed.
  freelocale(loc);
  return names;
}

// tm_year counts from 1900 and tm_mon from 0, hence the additions. A clock outside the valid years
// gives 1-Jan-1601.
Day today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Day d{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return valid(d) ? d : Day{};
}

// The selected day need not lie in the shown month: with MCS_NOSELCHANGEONNAV the arrows move the
// shown month alone.
struct CalendarState {
  bool ready = false;
  Day selected, shown;  // the shown month's day is 1
  COLORREF background = 0;
  bool focused = false;
  Names names;
};

// Code here should reach the state through this function, as the defaults of CalendarState hold no
// names or colour. The names are read once, so MCS_SHORTDAYSOFWEEK counts as it stands at the
// first call, while the other styles are read again at each use.
CalendarState& state_of(HWND w) {
  CalendarState& s = state<CalendarState>(w);
  if (!s.ready) {
    s.ready = true;
    s.selected = today();
    s.shown = {s.selected.year, s.selected.month, 1};
    s.background = GetSysColor(COLOR_WINDOW);
    s.names = locale_names(GetWindowLongPtr(w, GWL_STYLE) & MCS_SHORTDAYSOFWEEK);
  }
  return s;
}

// Handed to answer_drawn_control as the way to this window's focus flag, which paint reads to draw
// the focus mark.
bool& focus_of(HWND w) { return state_of(w).focused; }

// Converts a measure at 96 DPI to the window's DPI: 10 becomes 15 at 144 DPI.
LONG scaled(HWND w, double pixels) { return static_cast<LONG>(std::lround(pixels * GetDpiForWindow(w) / 96.0)); }

// Where the parts lie in the client area.
struct Geometry {
  RECT title, previous, next, names, grid, today;
  double cell_width = 0, cell_height = 0;
  // The edges are rounded, not the cell size, so leftover pixels spread over the row. A grid 100
  // wide has cells of 14.29, with edges at 0, 14, 29, 43, 57, 71, 86 and 100.
  RECT cell(int k) const {
    const double x = grid.left + (k % 7) * cell_width, y = grid.top + (k / 7) * cell_height;
    return {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y)),
            static_cast<LONG>(std::lround(x + cell_width)), static_cast<LONG>(std::lround(y + cell_height))};
  }
};

// Worked out afresh from the client area, font and style at each call, so there is nothing to
// update after a resize. With a text height of 16 at 96 DPI the title takes 26 pixels and the name
// row 20; the grid gets what lies between them and the today line.
Geometry geometry(HWND w) {
  RECT client;
  GetClientRect(w, &client);
  TEXTMETRIC tm;
  GetTextMetrics(font_of(w), &tm);
  Geometry g;
  const LONG title = tm.tmHeight + scaled(w, 10), line = tm.tmHeight + scaled(w, 4);
  g.title = {client.left, client.top, client.right, client.top + title};
  g.previous = {client.left, client.top, client.left + title, client.top + title};
  g.next = {client.right - title, client.top, client.right, client.top + title};
  g.names = {client.left, g.title.bottom, client.right, g.title.bottom + line};
  const bool shows_today = !(GetWindowLongPtr(w, GWL_STYLE) & MCS_NOTODAY);
  // With MCS_NOTODAY this rectangle has no height, which gives its room to the grid and makes
  // paint skip the text.
  g.today = {client.left, shows_today ? client.bottom - line : client.bottom, client.right, client.bottom};
  g.grid = {client.left, g.names.bottom, client.right, g.today.top};
  g.cell_width = g.grid.width() / 7.0;
  g.cell_height = g.grid.height() / 6.0;
  return g;
}

// The day in cell k of the shown month's six weeks.
Day day_in_cell(const CalendarState& s, int k) {
  // The number of days shown from the month before. If the 1st is a Monday (1) and weeks start on
  // Sunday (0), lead is 1 and cell 1 holds the 1st; if weeks start on Monday, lead is 0.
  const int lead = (weekday(s.shown) - s.names.first_weekday + 7) % 7;
  return from_serial(serial(s.shown) - lead + k);
}

bool inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The record lives on the stack, so the parent can use it just while SendMessage runs.
void tell_parent(HWND w, const Day& d) {
  const HWND parent = GetParent(w);
  if (!parent) return;
  NMSELCHANGE change;
  change.nmhdr = {w, static_cast<UINT_PTR>(GetWindowLongPtr(w, GWLP_ID)), MCN_SELCHANGE};
  // SYSTEMTIME has the day of the week between the month and the day; the time fields stay 0.
  change.stSelStart = {static_cast<WORD>(d.year), static_cast<WORD>(d.month), static_cast<WORD>(weekday(d)),
                       static_cast<WORD>(d.day)};
  change.stSelEnd = change.stSelStart;
  SendMessage(parent, WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// The user's selection: shown, and told when it changed.
void pick_day(HWND w, const Day& d) {
  CalendarState& s = state_of(w);
  // Set before the comparison, so that picking the selected day while another month is shown still
  // brings its month into view, without telling the parent.
  s.shown = {d.year, d.month, 1};
  InvalidateRect(w, nullptr, 0);
  if (d == s.selected) return;
  // Stored before the parent is told, so that an MCM_GETCURSEL sent from its handler answers the
  // new day. The call stays last because that handler may change or destroy the window.
  s.selected = d;
  tell_parent(w, d);
}

// The month before (-1) or after (1) the shown one, the selection taken along unless the
// style keeps it.
void navigate(HWND w, int step) {
  CalendarState& s = state_of(w);
  int month = s.shown.month + step, year = s.shown.year;
  if (month < 1) month = 12, --year;
  if (month > 12) month = 1, ++year;
  // Stops at January 1601 and December 9999, where paint also leaves out the arrow.
  if (year < first_year || year > last_year) return;
  s.shown = {year, month, 1};
  InvalidateRect(w, nullptr, 0);
  if (GetWindowLongPtr(w, GWL_STYLE) & MCS_NOSELCHANGEONNAV) return;
  // The day is cut to the new month's length: from 31 January a step forward selects 28 February,
  // or 29 in a leap year. The cut day is then the selection, so the next step gives 28 or 29
  // March.
  pick_day(w, {year, month, std::min(s.selected.day, month_length(year, month))});
}

void click(HWND w, int x, int y) {
  const Geometry g = geometry(w);
  if (inside(g.previous, x, y)) return navigate(w, -1);
  if (inside(g.next, x, y)) return navigate(w, 1);
  // A client area too small for the grid gives cells without size, which must not be divided by.
  if (!inside(g.grid, x, y) || g.cell_width <= 0 || g.cell_height <= 0) return;
  // The minimum keeps a quotient rounded up at the far edge inside the grid. With cells 30 wide, a
  // press 95 pixels in is in column 3; in row 2 that is cell 17.
  const int column = std::min(6, static_cast<int>((x - g.grid.left) / g.cell_width));
  const int row = std::min(5, static_cast<int>((y - g.grid.top) / g.cell_height));
  const Day d = day_in_cell(state_of(w), row * 7 + column);
  // Cells beyond the valid years are drawn empty and can't be picked.
  if (valid(d)) pick_day(w, d);
}

// The rectangle is taken by value because DrawText wants a pointer to one it may change.
void text_in(HDC dc, const std::u16string& text, RECT r, COLORREF colour, HFONT font) {
  set_source_colour(dc, colour);
  DrawText(dc, text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, font);
}

void arrow(HDC dc, const RECT& r, bool left, COLORREF colour) {
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0, half = r.height() / 6.0;
  cairo_move_to(dc, left ? cx - half : cx + half, cy);
  cairo_line_to(dc, left ? cx + half : cx - half, cy - half * 1.5);
  cairo_line_to(dc, left ? cx + half : cx - half, cy + half * 1.5);
  cairo_close_path(dc);
  set_source_colour(dc, colour);
  cairo_fill(dc);
}

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const CalendarState& s = state_of(w);
  const Geometry g = geometry(w);
  const HFONT font = font_of(w);
  const bool enabled = IsWindowEnabled(w);
  const COLORREF text = theme_colour(enabled ? Part::text : Part::disabled_text);
  const COLORREF grey = theme_colour(Part::disabled_text);
  RECT client;
  GetClientRect(w, &client);
  FillRect(dc, &client, CreateSolidBrush(s.background));
  // Keeps the colours and line width set below from outliving this paint.
  cairo_save(dc);
  text_in(dc, s.names.months[static_cast<size_t>(s.shown.month - 1)] + u" " + utf16_of(std::to_string(s.shown.year)),
          g.title, text, font);
  if (serial(s.shown) > serial({first_year, 1, 1})) arrow(dc, g.previous, true, text);
  if (s.shown.year < last_year || s.shown.month < 12) arrow(dc, g.next, false, text);
  for (int i = 0; i < 7; ++i) {
    // Takes its left and right from the grid's columns, so that the names stand exactly above
    // their days.
    const RECT name{g.cell(i).left, g.names.top, g.cell(i).right, g.names.bottom};
    text_in(dc, s.names.days[static_cast<size_t>((s.names.first_weekday + i) % 7)], name, text, font);
  }
  set_source_colour(dc, theme_colour(Part::frame));
  cairo_set_line_width(dc, 1);
  // A line one pixel wide is centred on its path, so the half pixel makes it fill one row sharply
  // instead of blurring over two.
  cairo_move_to(dc, g.names.left + 4, g.names.bottom - 0.5);
  cairo_line_to(dc, g.names.right - 4, g.names.bottom - 0.5);
  cairo_stroke(dc);
  for (int k = 0; k < 42; ++k) {
    const Day d = day_in_cell(s, k);
    if (!valid(d)) continue;
    const RECT r = g.cell(k);
    // Comparing the month without the year is enough, as 42 days can't reach the same month of
    // another year.
    COLORREF colour = d.month == s.shown.month ? text : grey;
    if (d == s.selected) {
      const RECT mark{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      FillRect(dc, &mark, GetSysColorBrush(enabled ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
      colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
      if (s.focused) draw_focus_mark(dc, mark);
    }
    text_in(dc, utf16_of(std::to_string(d.day)), r, colour, font);
  }
  if (g.today.height() > 0) text_in(dc, s.names.today, g.today, text, font);
  cairo_restore(dc);
  EndPaint(w, &ps);
}

SYSTEMTIME system_time(const Day& d) {
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(d.year);
  t.wMonth = static_cast<WORD>(d.month);
  t.wDayOfWeek = static_cast<WORD>(weekday(d));
  t.wDay = static_cast<WORD>(d.day);
  return t;
}

}  // namespace

// answer_drawn_control comes first, and a message it answers does not reach the switch.
LRESULT month_calendar_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (LRESULT result = 0; answer_drawn_control(w, message, wp, lp, focus_of, result)) return result;
  switch (message) {
    case WM_PAINT: paint(w); return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; treating it as a press lets fast
    // clicks on an arrow count one by one.
    case WM_LBUTTONDBLCLK: click(w, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case MCM_GETCURSEL: {
      auto* out = reinterpret_cast<SYSTEMTIME*>(lp);
      if (!out) return 0;
      *out = system_time(state_of(w).selected);
      return 1;
    }
    case MCM_SETCURSEL: {
      const auto* in = reinterpret_cast<const SYSTEMTIME*>(lp);
      if (!in) return 0;
      // The day of the week and the time passed in are ignored; system_time works the weekday out
      // from the date.
      const Day d{in->wYear, in->wMonth, in->wDay};
      if (!valid(d)) return 0;
      CalendarState& s = state_of(w);
      // Written directly and not through pick_day, which would send MCN_SELCHANGE.
      s.selected = d;
      s.shown = {d.year, d.month, 1};
      InvalidateRect(w, nullptr, 0);
      return 1;
    }
    case MCM_SETCOLOR: {
      if (wp != MCSC_BACKGROUND) return static_cast<LRESULT>(CLR_INVALID);
      CalendarState& s = state_of(w);
      const COLORREF previous = s.background;
      // Drops the top byte and keeps the three colour bytes: 0xFF112233 becomes 0x112233.
      s.background = static_cast<COLORREF>(lp) & 0xFFFFFF;
      InvalidateRect(w, nullptr, 0);
      return previous;
    }
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
