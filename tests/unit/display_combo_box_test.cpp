// The layer's combo box on the headless display: its list dropped as a pop-up and chosen
// from by keys and the mouse, the choice made at once by arrows while closed, what its
// parent hears of choices, focus and typing, and the field of a drop-down.
#include <string>
#include <vector>

#include "platform/display/controls/combo-box.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/text.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

class ComboBoxTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    controls::register_combo_box_class();
  }
  // A combo box 120x24 at (10, 10) of a parent whose client area is at `at` on the screen.
  HWND combo(DWORD style, std::vector<std::u16string> items, POINT at = {100, 100}) {
    parent = top_level(at.x, at.y, 300, 200);
    origin = {at.x + 10, at.y + 10};
    HWND w = CreateWindowEx(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | style | CBS_HASSTRINGS, 10, 10, 120, 24,
                            parent, 42, nullptr);
    for (const std::u16string& item : items) SendMessage(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    UpdateWindow(w);
    pump();
    seen.clear();
    return w;
  }
  std::vector<WORD> notifications() { return notifications_of(42); }
  // The dropped list: the top-level shown last.
  HWND dropped_list() {
    const std::vector<HWND> tops = ChildWindows(0);
    for (auto t = tops.rbegin(); t != tops.rend(); ++t)
      if (*t != parent && IsWindowVisible(*t)) return *t;
    return 0;
  }
  void click(int x, int y) {
    screen->advance(1000);
    screen->click(x, y);
    pump();
  }
  void tap(BYTE vk) {
    screen->tap(vk);
    pump();
  }
  std::u16string text_of(HWND w) { return GetWindowText(w); }
  HWND parent = 0;
  POINT origin;
};

TEST_F(ComboBoxTest, KeysChooseFromTheDroppedList) {
  HWND w = combo(CBS_DROPDOWNLIST, {u"zero", u"one", u"two"});
  SendMessage(w, CB_SETCURSEL, 0, 0);
  click(origin.x + 20, origin.y + 12);
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 1);
  const HWND list = dropped_list();
  ASSERT_NE(list, 0u);
  RECT below;
  GetWindowRect(list, &below);
  EXPECT_EQ(below.top, origin.y + 24);
  EXPECT_EQ(below.left, origin.x);
  EXPECT_EQ(below.height(), 3 * stock_font_height() + 2);
  tap(VK_DOWN);
  EXPECT_TRUE(notifications() == std::vector<WORD>{CBN_SETFOCUS});  // nothing chosen yet
  tap(VK_RETURN);
  EXPECT_EQ(notifications(), std::vector<WORD>{CBN_SELCHANGE});
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(text_of(w), u"one");

  // Escape closes it as it was; F4 and Alt+Down drop it too.
  tap(VK_F4);
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 1);
  tap(VK_DOWN);
  tap(VK_ESCAPE);
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), 1);
  screen->key_down(VK_MENU);
  tap(VK_DOWN);
  screen->key_up(VK_MENU);
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 1);
  tap(VK_UP);
  tap(VK_F4);
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(notifications(), std::vector<WORD>{CBN_SELCHANGE});

  // Closed, the arrows choose at once; past the ends nothing is told.
  tap(VK_DOWN);
  tap(VK_DOWN);
  tap(VK_DOWN);
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(notifications(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE}));
  // The program's choice is not told.
  SendMessage(w, CB_SETCURSEL, 0, 0);
  EXPECT_TRUE(notifications().empty());
  SetFocus(parent);
  EXPECT_EQ(notifications(), std::vector<WORD>{CBN_KILLFOCUS});
}

TEST_F(ComboBoxTest, TheMouseChoosesOrClosesTheList) {
  HWND w = combo(CBS_DROPDOWNLIST, {u"zero", u"one", u"two"});
  const int first_row = origin.y + 24 + 1 + stock_font_height() / 2;
  struct Case {
    const char* name;
    POINT release;  // the click after the one that drops the list
    int chosen;
    bool told;
  } cases[] = {
      {"an item", {origin.x + 30, first_row + 2 * stock_font_height()}, 2, true},
      {"the chosen item again", {origin.x + 30, first_row + 2 * stock_font_height()}, 2, false},
      {"outside", {origin.x + 250, origin.y + 150}, 2, false},
      {"the combo box itself", {origin.x + 30, origin.y + 12}, 2, false},
      {"another item", {origin.x + 30, first_row}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click(origin.x + 30, origin.y + 12);
    ASSERT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 1);
    notifications();
    click(c.release.x, c.release.y);
    EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), c.chosen);
    EXPECT_EQ(notifications(), c.told ? std::vector<WORD>{CBN_SELCHANGE} : std::vector<WORD>{});
    EXPECT_EQ(GetCapture(), 0u);
  }
  // Moving over the list highlights; the press that dropped it may be released on an item.
  screen->advance(1000);
  screen->move(origin.x + 30, origin.y + 12);
  screen->press();
  pump();
  screen->move(origin.x + 30, first_row + stock_font_height());
  pump();
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), 1);
  screen->release();
  pump();
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(notifications(), std::vector<WORD>{CBN_SELCHANGE});
}

TEST_F(ComboBoxTest, AListWithNoRoomBelowDropsAbove) {
  HWND w = combo(CBS_DROPDOWNLIST, {u"a", u"b"}, {100, 1024 - 50});
  SendMessage(w, CB_SHOWDROPDOWN, 1, 0);
  RECT r;
  GetWindowRect(dropped_list(), &r);
  EXPECT_EQ(r.bottom, origin.y);
  SendMessage(w, CB_SHOWDROPDOWN, 0, 0);
  EXPECT_EQ(dropped_list(), 0u);
}

TEST_F(ComboBoxTest, ADropDownsFieldTellsOfTypingAndTakesTheChoice) {
  HWND w = combo(CBS_DROPDOWN | CBS_AUTOHSCROLL, {u"apple", u"pear"});
  click(origin.x + 20, origin.y + 12);  // on the field: it takes the focus, the list stays closed
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 0);
  screen->type(U"ki");
  pump();
  EXPECT_EQ(notifications(), (std::vector<WORD>{CBN_SETFOCUS, CBN_EDITCHANGE, CBN_EDITCHANGE}));
  EXPECT_EQ(text_of(w), u"ki");
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), CB_ERR);

  tap(VK_F4);
  tap(VK_DOWN);
  tap(VK_DOWN);
  tap(VK_RETURN);
  EXPECT_EQ(text_of(w), u"pear");
  EXPECT_EQ(notifications(), std::vector<WORD>{CBN_SELCHANGE});
  SendMessage(w, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(text_of(w), u"apple");
  SetWindowText(w, u"fig");
  EXPECT_EQ(text_of(w), u"fig");
  EXPECT_TRUE(notifications().empty());  // the program's text is not the user's typing

  // The button drops the list; leaving for another window closes it unchanged.
  click(origin.x + 120 - 5, origin.y + 12);
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 1);
  SetFocus(parent);
  EXPECT_EQ(SendMessage(w, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(notifications(), std::vector<WORD>{CBN_KILLFOCUS});
  EXPECT_EQ(text_of(w), u"fig");
}

TEST_F(ComboBoxTest, ItemsAreKeptAsTheListKeepsThem) {
  HWND w = combo(CBS_DROPDOWNLIST, {u"a", u"c"});
  EXPECT_EQ(SendMessage(w, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"b")), 1);
  SendMessage(w, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(text_of(w), u"c");
  EXPECT_EQ(SendMessage(w, CB_GETLBTEXTLEN, 1, 0), 1);
  char16_t text[4] = {};
  EXPECT_EQ(SendMessage(w, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 1);
  EXPECT_EQ(std::u16string(text), u"b");
  EXPECT_EQ(SendMessage(w, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessage(w, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(w, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(w, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(text_of(w), u"");
  SendMessage(w, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(w, CB_GETCOUNT, 0, 0), 0);
  // Going, it takes its list with it.
  const size_t tops = ChildWindows(0).size();
  DestroyWindow(w);
  EXPECT_EQ(ChildWindows(0).size(), tops - 1);
}

TEST_F(ComboBoxTest, TheParentChoosesTheColoursOfTheComboBoxAndItsDroppedList) {
  HWND w = 0;
  std::vector<LPARAM> asked_for;
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLOREDIT) return false;
    asked_for.push_back(lp);
    SetDCBrushColor(reinterpret_cast<HDC>(wp), RGB(0, 0, 255));
    result = static_cast<LRESULT>(GetStockObject(DC_BRUSH));
    return true;
  };
  w = combo(CBS_DROPDOWN, {u"a"});
  SendMessage(w, CB_SHOWDROPDOWN, 1, 0);
  const HWND list = dropped_list();
  UpdateWindow(list);
  cairo_surface_t* picture = compose_picture(list);
  const auto* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  RECT r;
  GetClientRect(list, &r);
  // Right of the item's text, inside the list's edge.
  const uint32_t p = *reinterpret_cast<const uint32_t*>(data + (r.bottom / 2) * stride + (r.right - 5) * 4);
  cairo_surface_destroy(picture);
  EXPECT_EQ(p & 0xFFFFFF, 0x0000FFu);
  // Every part asks as the combo box: its field, its own face, its list.
  ASSERT_FALSE(asked_for.empty());
  for (LPARAM asked : asked_for) EXPECT_EQ(static_cast<HWND>(asked), w);
}

}  // namespace
}  // namespace zel::display::testing
