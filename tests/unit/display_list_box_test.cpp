// The layer's list box on the headless display: what its parent hears for clicks, double
// clicks and keys, the items it keeps across insertions and deletions, its extended
// selection, its scrolling by wheel, keys and bars, and the colours its parent chooses.
#include <string>
#include <vector>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

// Each test makes a list as child 42 of a fresh top-level window, injects mouse and key input
// through `screen`, and lets pump() deliver it. The parent's messages gather in `seen`, from which
// notifications() takes the codes, so a second call reports just what came since the first. Rows
// are reached by screen points worked out from the list's fixed place and the stock font's height,
// so moving the parent or the list means changing row_point() too.
class ListBoxTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // CreateWindowEx finds the class by name, so it has to be registered before list() is called.
    controls::register_list_box_class();
    parent = top_level(100, 100, 300, 300);
  }
  // A list at (10, 10) of the parent, so at (110, 110) on the screen.
  HWND list(DWORD style, std::vector<std::u16string> items, int height = 200) {
    HWND w = CreateWindowEx(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 150, height, parent, 42, nullptr);
    for (const std::u16string& item : items) SendMessage(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    UpdateWindow(w);
    pump();
    // What creation, filling and the first painting sent is dropped, so a test's first
    // notifications() holds only the effects of its own input.
    seen.clear();
    return w;
  }
  // The notification codes the parent heard from control 42.
  std::vector<WORD> notifications() { return notifications_of(42); }
  // The screen point in the middle of row `row` counted from the top shown.
  POINT row_point(int row) { return {130, 110 + row * stock_font_height() + stock_font_height() / 2}; }
  // Clicks the row that is shown at that place, so on a scrolled list `row` is not the item's
  // index. A row past the last item is allowed and hits the blank area.
  void click_row(int row) {
    screen->advance(1000);  // apart from the last click: no double click
    screen->click(row_point(row).x, row_point(row).y);
    pump();
  }
  // The buffer is sized for every item being selected, then cut to the number copied. The list
  // must allow multiple selection: otherwise the answer is LB_ERR, which is no size to resize to.
  std::vector<int> selected_items(HWND w) {
    std::vector<int> out(static_cast<size_t>(SendMessage(w, LB_GETCOUNT, 0, 0)));
    out.resize(static_cast<size_t>(SendMessage(w, LB_GETSELITEMS, out.size(), reinterpret_cast<LPARAM>(out.data()))));
    return out;
  }
  // The length leaves out the terminator, so one more unit is reserved for it and the second
  // resize drops it again. `i` must be a valid index, as LB_ERR is not handled here.
  std::u16string text_of(HWND w, int i) {
    std::u16string out(static_cast<size_t>(SendMessage(w, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
    out.resize(static_cast<size_t>(SendMessage(w, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()))));
    return out;
  }
  HWND parent = 0;
};

// The first click brings the focus and then the change; a click on the row already selected, or
// below the three rows, brings nothing and leaves the selection at 1.
TEST_F(ListBoxTest, AClickSelectsARowAndTellsTheParentOnlyOfAChange) {
  HWND w = list(LBS_NOTIFY, {u"one", u"two", u"three"});
  click_row(1);
  EXPECT_EQ(notifications(), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 1);
  click_row(1);
  EXPECT_TRUE(notifications().empty());
  // Below the last row: nothing is hit.
  click_row(5);
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 1);

  // The clock moves on once before the pair and not between the two clicks, so they form a double
  // click with each other and not with the click before. The first moves the selection from 1 to
  // 2, the second adds LBN_DBLCLK.
  screen->advance(1000);
  screen->click(row_point(2).x, row_point(2).y);
  screen->click(row_point(2).x, row_point(2).y);
  pump();
  EXPECT_EQ(notifications(), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 2);

  // The program's selection is not told.
  EXPECT_EQ(SendMessage(w, LB_SETCURSEL, 0, 0), 0);
  // Clearing the selection returns LB_ERR although it succeeds, so the return value cannot tell it
  // from a failure; the LB_GETCURSEL that follows does.
  EXPECT_EQ(SendMessage(w, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), LB_ERR);
  // Index 3 is one past the last of three items.
  EXPECT_EQ(SendMessage(w, LB_SETCURSEL, 3, 0), LB_ERR);
  EXPECT_TRUE(notifications().empty());

  SetFocus(parent);
  EXPECT_EQ(notifications(), std::vector<WORD>{LBN_KILLFOCUS});
}

TEST_F(ListBoxTest, WithoutNotifyOnlyTheFocusIsTold) {
  HWND w = list(0, {u"one", u"two"});
  click_row(1);
  // The clock has not moved since click_row(1), so this makes a double click, and even that stays
  // untold without LBS_NOTIFY.
  screen->click(row_point(1).x, row_point(1).y);
  pump();
  EXPECT_EQ(notifications(), std::vector<WORD>{LBN_SETFOCUS});
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ListBoxTest, TheItemUnderAPointOfTheScreen) {
  HWND w = list(0, {u"one", u"two", u"three"});
  struct Case {
    POINT at;
    int item;
  } cases[] = {
      {row_point(0), 0}, {row_point(2), 2}, {row_point(3), -1},  // below the last row
      {{105, row_point(1).y}, -1},                                // left of the list
      {{130, 105}, -1},                                           // above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.y);
    // The point is in screen coordinates, and the last argument of 0 keeps the list from
    // scrolling.
    EXPECT_EQ(LBItemFromPt(w, c.at, 0), c.item);
  }
}

TEST_F(ListBoxTest, ItemsKeepTheirSelectionAcrossInsertionsAndDeletions) {
  HWND w = list(0, {u"a", u"b", u"c"});
  // The selection belongs to the item, not the index: "b" starts at 1, is pushed to 2 by an
  // insertion before it, and comes back to 1 when that item is deleted.
  SendMessage(w, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessage(w, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"first")), 0);
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(text_of(w, 2), u"b");
  // An index of -1 appends, here at 4, while 9 is beyond the five items and is refused.
  EXPECT_EQ(SendMessage(w, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"last")), 4);
  EXPECT_EQ(SendMessage(w, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
  // A deletion returns the number of items left. Removing an item behind the selected one leaves
  // the selected index alone.
  EXPECT_EQ(SendMessage(w, LB_DELETESTRING, 4, 0), 4);
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessage(w, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(w, LB_DELETESTRING, 1, 0), 2);  // the selected item goes, and the selection
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(w, LB_DELETESTRING, 2, 0), LB_ERR);
  EXPECT_EQ(text_of(w, 0), u"a");
  EXPECT_EQ(text_of(w, 1), u"c");
  EXPECT_EQ(SendMessage(w, LB_GETTEXTLEN, 2, 0), LB_ERR);
  SendMessage(w, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(w, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ListBoxTest, ItemsOfEveryKindOfTextComeBackAsTheyWereGiven) {
  const std::vector<std::u16string> texts = {u"", u"plain", u"caf\u00E9", u"\u4E2D\u6587", u"\U0001F600 smile", u"a\tb"};
  HWND w = list(0, {});
  // Each text goes in at the front, so the list ends up in reverse order, and index 2, deleted
  // next, is the pair of Chinese characters.
  for (const std::u16string& t : texts) SendMessage(w, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  SendMessage(w, LB_DELETESTRING, 2, 0);
  const std::vector<std::u16string> kept = {u"a\tb", u"\U0001F600 smile", u"caf\u00E9", u"plain", u""};
  ASSERT_EQ(SendMessage(w, LB_GETCOUNT, 0, 0), 5);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(text_of(w, static_cast<int>(i)), kept[i]) << i;
    // Lengths count UTF-16 units, not characters: the smiling face takes two, so its item has a
    // length of 8.
    EXPECT_EQ(SendMessage(w, LB_GETTEXTLEN, i, 0), static_cast<LRESULT>(kept[i].size())) << i;
  }
}

// A long list of short items holds their texts, not much more.
TEST_F(ListBoxTest, AHundredThousandShortItemsTakeLittleMoreThanTheirTexts) {
  HWND w = list(0, {});
  // Measured after the list exists, so the window itself does not count.
  const int64_t before = heap_in_use();
  for (int i = 1; i <= 100000; ++i) {
    // The string dies at the end of each turn, so the list has to hold its own copy.
    const std::u16string item = u"item number " + utf16_of(std::to_string(i));
    SendMessage(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  // The limit is 32 bytes an item. The texts average nearly 17 characters, about 34 bytes in
  // UTF-16, so keeping them as two-byte units would fail before any bookkeeping was added.
  EXPECT_LT(heap_in_use() - before, 100000 * 32);
  EXPECT_EQ(text_of(w, 99999), u"item number 100000");
}

TEST_F(ListBoxTest, ExtendedSelectionTakesCtrlAndShift) {
  HWND w = list(LBS_NOTIFY | LBS_EXTENDEDSEL, {u"a", u"b", u"c", u"d", u"e"});
  // A plain click selects one row and sets the anchor, from which the Shift click on row 3 then
  // selects 1 to 3.
  click_row(1);
  EXPECT_EQ(selected_items(w), std::vector<int>{1});
  screen->key_down(VK_SHIFT);
  click_row(3);
  screen->key_up(VK_SHIFT);
  EXPECT_EQ(selected_items(w), (std::vector<int>{1, 2, 3}));
  // Ctrl toggles single rows: 2 goes off, 4 comes on, and 4 becomes the anchor.
  screen->key_down(VK_CONTROL);
  click_row(2);
  click_row(4);
  screen->key_up(VK_CONTROL);
  pump();
  EXPECT_EQ(selected_items(w), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(SendMessage(w, LB_GETSELCOUNT, 0, 0), 3);
  // Shift and an arrow select from the anchor (the last item toggled).
  screen->key_down(VK_SHIFT);
  screen->tap(VK_UP);
  screen->tap(VK_UP);
  screen->key_up(VK_SHIFT);
  pump();
  EXPECT_EQ(selected_items(w), (std::vector<int>{2, 3, 4}));
  screen->tap(VK_HOME);
  pump();
  EXPECT_EQ(selected_items(w), std::vector<int>{0});
  // Every change was told, once each.
  EXPECT_EQ(notifications(), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE,
                                                LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
  // A single-selection list has no selected items to list.
  EXPECT_EQ(SendMessage(list(0, {u"a"}), LB_GETSELITEMS, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, KeysWheelAndBarsScrollTheRows) {
  std::vector<std::u16string> items;
  for (int i = 0; i < 50; ++i) items.push_back(u"item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
  const int rows = 5;
  // The height is five and a half rows. LBS_NOINTEGRALHEIGHT keeps the half row, which must not
  // count in the page of 5.
  HWND w = list(WS_VSCROLL | LBS_NOINTEGRALHEIGHT, items, rows * stock_font_height() + stock_font_height() / 2);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &info));
  EXPECT_EQ(info.nMax, 49);
  EXPECT_EQ(info.nPage, static_cast<UINT>(rows));
  // Finds the top item by hit testing, so it checks the rows as laid out and not just the bar's
  // position.
  auto top = [&] { return LBItemFromPt(w, row_point(0), 0); };

  SetFocus(w);
  screen->tap(VK_DOWN);
  screen->tap(VK_DOWN);
  pump();
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 1);  // the first Down picks the first item
  // Page Down moves by a page less one row, from 1 to 5. Five rows fit whole, so 1 to 5 are shown.
  screen->tap(VK_NEXT);
  pump();
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(top(), 1);  // scrolled so that it shows whole
  screen->tap(VK_END);
  pump();
  EXPECT_EQ(SendMessage(w, LB_GETCURSEL, 0, 0), 49);
  // The last page starts at 50 - 5 = 45, which is also the furthest the list scrolls.
  EXPECT_EQ(top(), 45);
  info.fMask = SIF_POS;
  GetScrollInfo(w, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 45);

  screen->move(row_point(0).x, row_point(0).y);
  screen->wheel(WHEEL_DELTA);
  pump();
  // One notch of the wheel is three rows: 45 - 3 = 42. The page up below takes off five more.
  EXPECT_EQ(top(), 42);
  SendMessage(w, WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(top(), 37);
  SendMessage(w, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(top(), 0);
  SendMessage(w, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(top(), 45);
  SendMessage(w, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(top(), 45);  // no further than the last page
  // LBItemFromPt may scroll towards a point below the list.
  SendMessage(w, WM_VSCROLL, SB_TOP, 0);
  // The point is ten rows down, below the list, so no item is found, but the last argument of 1
  // lets the list move on by one row.
  EXPECT_EQ(LBItemFromPt(w, {130, 110 + 10 * stock_font_height()}, 1), -1);
  EXPECT_EQ(top(), 1);
}

TEST_F(ListBoxTest, TheHorizontalExtentGivesTheBarItsRange) {
  HWND w = list(WS_HSCROLL, {u"a"});
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  // The range is 0 to 399 for an extent of 400, and the page is the list's width of 150, so one
  // page to the right gives position 150.
  SendMessage(w, LB_SETHORIZONTALEXTENT, 400, 0);
  GetScrollInfo(w, SB_HORZ, &info);
  EXPECT_EQ(info.nMax, 399);
  EXPECT_EQ(info.nPage, 150u);
  SendMessage(w, WM_HSCROLL, SB_PAGEDOWN, 0);
  GetScrollInfo(w, SB_HORZ, &info);
  EXPECT_EQ(info.nPos, 150);
  SendMessage(w, LB_SETHORIZONTALEXTENT, 100, 0);  // narrower than the list: nothing to scroll
  GetScrollInfo(w, SB_HORZ, &info);
  EXPECT_EQ(info.nPos, 0);
}

TEST_F(ListBoxTest, TheParentChoosesTheBackgroundAndTheSelectionIsHighlighted) {
  // Set before the list is made, because list() paints it at once. The handler returns false for
  // other messages, leaving them unanswered.
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM, LRESULT& result) {
    if (message != WM_CTLCOLORLISTBOX) return false;
    SetDCBrushColor(reinterpret_cast<HDC>(wp), RGB(0, 0, 255));
    // The stock DC_BRUSH paints in the colour just set on this device context, so no brush has to
    // be created or freed.
    result = static_cast<LRESULT>(GetStockObject(DC_BRUSH));
    return true;
  };
  HWND w = list(0, {u"a", u"b"});
  SendMessage(w, LB_SETCURSEL, 1, 0);
  UpdateWindow(w);
  // Reads one pixel of the parent's picture, 4 bytes each, before the surface is destroyed. The
  // mask drops the alpha and leaves 0xRRGGBB.
  auto pixel = [&](int x, int y) {
    cairo_surface_t* picture = compose_picture(parent);
    const auto* data = cairo_image_surface_get_data(picture);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(picture) + x * 4);
    cairo_surface_destroy(picture);
    return p & 0xFFFFFF;
  };
  // Ten pixels short of the list's right edge, well past the one-letter texts.
  const int right = 10 + 140;
  EXPECT_EQ(pixel(right, 10 + stock_font_height() / 2), 0x0000FFu);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF is 0xBBGGRR and the picture holds 0xRRGGBB, so red and blue change places: 0x112233
  // becomes 0x332211.
  const uint32_t rgb = (highlight & 0xFF) << 16 | (highlight & 0xFF00) | (highlight >> 16 & 0xFF);
  EXPECT_EQ(pixel(right, 10 + stock_font_height() * 3 / 2), rgb);
  // Two and a half rows down lies below the last item, where the parent's colour must fill the
  // rest of the list.
  EXPECT_EQ(pixel(right, 10 + stock_font_height() * 5 / 2), 0x0000FFu);
}

}  // namespace
}  // namespace zel::display::testing
