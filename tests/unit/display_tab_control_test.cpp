// The layer's tab control on the headless display: its tabs inserted and deleted by index
// with the selection following them, a click that asks the parent before it changes the tab,
// and the display area it gives a page.
#include <string>
#include <utility>
#include <vector>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/tab-control.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

class TabControlTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    parent = top_level(100, 100, 400, 300);
    tabs = CreateWindowEx(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, parent, 42, nullptr);
    UpdateWindow(tabs);
    pump();
    seen.clear();
  }
  LRESULT insert(int at, const char16_t* text) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = text;
    return SendMessage(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
  }
  int current() { return static_cast<int>(SendMessage(tabs, TCM_GETCURSEL, 0, 0)); }
  int count() { return static_cast<int>(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0)); }
  // The parent answers TCN_SELCHANGING with `answer` and notes every WM_NOTIFY code it
  // hears from control 42 (the record lives only while the message is handled).
  void listen(LRESULT answer) {
    handler = [this, answer](HWND, UINT message, WPARAM, LPARAM lp, LRESULT& result) {
      if (message != WM_NOTIFY) return false;
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      if (header->hwndFrom != tabs || header->idFrom != 42) return false;
      heard.push_back(header->code);
      if (header->code == TCN_SELCHANGING) selected_when_asked = current();
      result = header->code == TCN_SELCHANGING ? answer : 0;
      return true;
    };
  }
  std::vector<UINT> notifications() { return std::exchange(heard, {}); }
  // A click at a point of the control, far enough from the last not to be a double click.
  void click_at(int x, int y) {
    screen->advance(1000);
    screen->click(110 + x, 110 + y);
    pump();
  }
  HWND parent = 0, tabs = 0;
  std::vector<UINT> heard;
  int selected_when_asked = -2;
};

TEST_F(TabControlTest, TabsInsertedAndDeletedByIndexKeepTheSelectionOnItsTab) {
  EXPECT_EQ(current(), -1);
  EXPECT_EQ(insert(0, u"b"), 0);
  EXPECT_EQ(current(), 0);  // the first tab is selected
  EXPECT_EQ(insert(9, u"c"), 1);  // beyond the end: appended
  EXPECT_EQ(insert(0, u"a"), 0);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(current(), 1);  // still "b"
  struct Step {
    const char* what;
    UINT message;
    WPARAM index;
    LRESULT answer;
    int count, current;
  };
  const Step steps[] = {
      {"select c", TCM_SETCURSEL, 2, 1, 3, 2},
      {"select beyond the end", TCM_SETCURSEL, 3, -1, 3, 2},
      {"delete a tab before it", TCM_DELETEITEM, 0, 1, 2, 1},
      {"delete beyond the end", TCM_DELETEITEM, 5, 0, 2, 1},
      {"delete the selected tab", TCM_DELETEITEM, 1, 1, 1, -1},
      {"select b", TCM_SETCURSEL, 0, -1, 1, 0},
      {"delete all", TCM_DELETEALLITEMS, 0, 1, 0, -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(SendMessage(tabs, step.message, step.index, 0), step.answer);
    EXPECT_EQ(count(), step.count);
    EXPECT_EQ(current(), step.current);
  }
  // Selecting by message tells the parent nothing.
  EXPECT_TRUE(take({WM_NOTIFY}).empty());
}

TEST_F(TabControlTest, AClickAsksTheParentWhichMayKeepTheTab) {
  insert(0, u"a");
  // A long second tab, so that a point in the middle of the row is on it.
  insert(1, u"a second tab with a long long title");
  struct Case {
    LRESULT answer;
    std::vector<UINT> told;
    int current;
  };
  const Case cases[] = {
      {1, {TCN_SELCHANGING}, 0},
      {0, {TCN_SELCHANGING, TCN_SELCHANGE}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SendMessage(tabs, TCM_SETCURSEL, 0, 0);
    selected_when_asked = -2;
    listen(c.answer);
    click_at(150, 8);
    EXPECT_EQ(notifications(), c.told);
    EXPECT_EQ(selected_when_asked, 0);
    EXPECT_EQ(current(), c.current);
    EXPECT_EQ(GetFocus(), tabs);
  }
  // The selected tab clicked again, and the display area below the tabs: nothing to ask.
  click_at(150, 8);
  click_at(150, 150);
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(current(), 1);
}

TEST_F(TabControlTest, TheDisplayAreaLiesWithinTheFrameBelowTheTabs) {
  insert(0, u"a");
  RECT client;
  GetClientRect(tabs, &client);
  RECT area = client;
  SendMessage(tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.left, client.left);
  EXPECT_LT(area.right, client.right);
  EXPECT_LT(area.bottom, client.bottom);
  // Below the row of tabs: the top of the area hits no tab.
  listen(1);
  insert(1, u"a second tab with a long long title");
  click_at(150, area.top);
  EXPECT_TRUE(notifications().empty());
  click_at(150, area.top - 6);
  EXPECT_EQ(notifications().size(), 1u);
  // And back to the rectangle it came from.
  SendMessage(tabs, TCM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area, client);
}

}  // namespace
}  // namespace zel::display::testing
