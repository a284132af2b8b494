// The layer's month calendar on the headless display, in the C.UTF-8 locale (weeks start on
// Sunday): a click on a day, the month arrows with and without the selection following, the
// range of days it takes, and its background colour.
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/month-calendar.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

// Drives the control from outside, by messages and simulated clicks, and compares what a message
// returns, the selection read back and what the parent hears. SetUp creates the parent and
// installs the handler before calendar() makes a control inside it. That handler gathers days in
// heard, which changes() hands over and empties, so one check's days do not reach the next. Date
// carries days to and from SYSTEMTIME and supplies the equality the checks use.
struct Date {
  int year, month, day;
  bool operator==(const Date&) const = default;
};

class MonthCalendarTest : public DisplayTest {
 protected:
  static constexpr int width = 280, height = 240;
  void SetUp() override {
    DisplayTest::SetUp();
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL and LC_TIME take precedence over LANG, so either one left set could move the first
    // day of the week.
    unsetenv("LC_ALL");
    unsetenv("LC_TIME");
    parent = top_level(100, 100, 400, 300);
    listen();
  }
  HWND calendar(DWORD style) {
    HWND w = CreateWindowEx(0, u"SysMonthCal32", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent,
                            42, nullptr);
    UpdateWindow(w);
    pump();
    seen.clear();
    return w;
  }
  static bool set(HWND w, Date d) {
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(d.year), t.wMonth = static_cast<WORD>(d.month), t.wDay = static_cast<WORD>(d.day);
    return SendMessage(w, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&t)) != 0;
  }
  static SYSTEMTIME selection(HWND w) {
    SYSTEMTIME t;
    EXPECT_EQ(SendMessage(w, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t)), 1);
    return t;
  }
  static Date date_of(const SYSTEMTIME& t) { return {t.wYear, t.wMonth, t.wDay}; }
  // The days the parent hears of with MCN_SELCHANGE from control 42, noted while the
  // record lives.
  void listen() {
    // lp points to a notification record only for WM_NOTIFY, so the message is tested before
    // anything is read through it, and the code before the selection fields.
    handler = [this](HWND, UINT message, WPARAM, LPARAM lp, LRESULT&) {
      const auto* change = reinterpret_cast<const NMSELCHANGE*>(lp);
      if (message != WM_NOTIFY || change->nmhdr.idFrom != 42 || change->nmhdr.code != MCN_SELCHANGE) return false;
      EXPECT_EQ(date_of(change->stSelStart), date_of(change->stSelEnd));
      heard.push_back(date_of(change->stSelStart));
      return false;
    };
  }
  std::vector<Date> changes() { return std::exchange(heard, {}); }
  void click_at(int x, int y) {
    // A second passes first, so that successive clicks do not pair into a double click. The
    // parent's 100 plus the control's 10 gives the 110: (3, 3) lands at (113, 113).
    screen->advance(1000);
    screen->click(110 + x, 110 + y);
    pump();
  }
  HWND parent = 0;
  std::vector<Date> heard;
};

TEST_F(MonthCalendarTest, AClickOnTheFirstOfTheMonthSelectsItAndTellsTheParent) {
  HWND w = calendar(0);
  // The 29th is a Thursday too, but lower in the same column, so the walk down reaches the 1st
  // first and finds it a change.
  ASSERT_TRUE(set(w, {2024, 2, 29}));
  EXPECT_TRUE(changes().empty());
  // Down the Thursday column (the fifth from Sunday): the first day met is 1 Feb 2024.
  const int x = width * 9 / 14;
  std::vector<Date> days;
  for (int y = 1; y < height && days.empty(); y += 2) {
    click_at(x, y);
    days = changes();
  }
  EXPECT_EQ(days, (std::vector<Date>{{2024, 2, 1}}));
  const SYSTEMTIME t = selection(w);
  EXPECT_EQ(date_of(t), (Date{2024, 2, 1}));
  EXPECT_EQ(t.wDayOfWeek, 4);
}

TEST_F(MonthCalendarTest, TheArrowsTakeTheSelectionAlongUnlessTheStyleKeepsIt) {
  struct Case {
    DWORD style;
    Date from;
    bool next;
    std::vector<Date> heard;
    Date selected;
  };
  // A day missing from the new month becomes its last, so 31 January 2024 gives 29 February. At
  // either end of the range the arrow changes and reports nothing.
  const Case cases[] = {
      {0, {2024, 1, 31}, true, {{2024, 2, 29}}, {2024, 2, 29}},
      {0, {2024, 3, 15}, false, {{2024, 2, 15}}, {2024, 2, 15}},
      {0, {2023, 12, 31}, true, {{2024, 1, 31}}, {2024, 1, 31}},
      {MCS_NOSELCHANGEONNAV, {2024, 1, 31}, true, {}, {2024, 1, 31}},
      {0, {1601, 1, 20}, false, {}, {1601, 1, 20}},
      {0, {9999, 12, 2}, true, {}, {9999, 12, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.year * 10000 + c.from.month * 100 + c.from.day);
    HWND w = calendar(c.style);
    ASSERT_TRUE(set(w, c.from));
    click_at(c.next ? width - 3 : 3, 3);
    EXPECT_EQ(changes(), c.heard);
    EXPECT_EQ(date_of(selection(w)), c.selected);
    // The next case's calendar takes the same place, so this one must not remain to receive its
    // clicks.
    DestroyWindow(w);
  }
}

TEST_F(MonthCalendarTest, OnlyRealDaysFrom1601To9999AreTaken) {
  HWND w = calendar(0);
  ASSERT_TRUE(set(w, {2000, 6, 15}));
  // The years lie just outside the range; the others fail on a non-leap February, a 30-day April,
  // month 13 and day 0.
  const Date refused[] = {{1600, 12, 31}, {10000, 1, 1}, {2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 1, 0}};
  for (const Date& d : refused) EXPECT_FALSE(set(w, d));
  EXPECT_EQ(date_of(selection(w)), (Date{2000, 6, 15}));
  for (const Date& d : {Date{1601, 1, 1}, Date{9999, 12, 31}, Date{2024, 2, 29}}) {
    EXPECT_TRUE(set(w, d));
    EXPECT_EQ(date_of(selection(w)), d);
  }
}

TEST_F(MonthCalendarTest, TheBackgroundColourIsPaintedBehindTheMonth) {
  HWND w = calendar(0);
  const COLORREF first = static_cast<COLORREF>(SendMessage(w, MCM_SETCOLOR, MCSC_BACKGROUND, RGB(10, 200, 30)));
  EXPECT_EQ(first, GetSysColor(COLOR_WINDOW));
  // The message returns the previous colour, so sending it again shows that the first was stored.
  EXPECT_EQ(SendMessage(w, MCM_SETCOLOR, MCSC_BACKGROUND, RGB(10, 200, 30)), RGB(10, 200, 30));
  UpdateWindow(w);
  cairo_surface_t* picture = compose_picture(parent);
  const auto* data = cairo_image_surface_get_data(picture);
  // A corner of the control (placed at 10, 10), as 0xRRGGBB.
  const uint32_t corner = *reinterpret_cast<const uint32_t*>(data + 12 * cairo_image_surface_get_stride(picture) + 12 * 4);
  cairo_surface_destroy(picture);
  // The mask drops the top byte; 10, 200 and 30 are 0A, C8 and 1E.
  EXPECT_EQ(corner & 0xFFFFFF, 0x0AC81Eu);
}

}  // namespace
}  // namespace zel::display::testing
