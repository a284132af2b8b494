// Menus on the headless display: pop-ups and bars tracked with the mouse and the keys, the
// messages their owner hears and in which order, the bar's room above the client area, and
// access-key captions. Input reaches a tracked menu through the display's wait, which runs
// the test's next step each time the menu's loop would block.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/display/menu.h"
#include "platform/display/text.h"
#include "tests/support/feeding-headless.h"
#include "tests/unit/golden-picture.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

using Feeder = zel::test::FeedingHeadless;

// Builds a pop-up menu, or a bar's menu, whose item IDs equal their positions, so the wParam of a
// WM_COMMAND can be read as a position. The text "---" makes a separator, and a null submenu makes
// a plain item. IDs start at 0 in each menu, so items of different menus can share one.
HMENU menu_of_items(std::initializer_list<std::pair<const char16_t*, HMENU>> items, bool bar = false) {
  HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
  UINT position = 0;
  for (auto [text, sub] : items) {
    MENUITEMINFO info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_DATA;
    info.wID = position;
    info.dwItemData = 100 + position;
    // A separator uses up a position and an ID as well: in A, ---, B the ID of B is 2.
    if (std::u16string_view(text) == u"---") {
      info.fType = MFT_SEPARATOR;
    } else {
      info.fMask |= MIIM_STRING | (sub ? MIIM_SUBMENU : 0);
      info.dwTypeData = text;
      info.hSubMenu = sub;
    }
    // TRUE inserts by position. The increment comes after the ID was filled in, so the two agree.
    EXPECT_TRUE(InsertMenuItem(menu, position++, TRUE, &info));
  }
  return menu;
}

// The wParam of WM_MENUSELECT: the position in the low word, the flags in the high one. Position 2
// with MF_HILITE (0x80) gives 0x00800002.
WPARAM selected(UINT position, UINT flags) { return position | (static_cast<WPARAM>(flags) << 16); }

// Tracking a menu does not return until the menu closes, so a test queues its input in
// feeder->steps first and then opens the menu. Whatever must be seen while the menu is open has to
// be read in a step too, and checked afterwards. The members are public because the case tables
// reach them through a MenuTest&, which a derived test class may not do with protected ones.
class MenuTest : public DisplayTest {
 public:
  void SetUp() override {
    DisplayTest::SetUp();
    auto owned = std::make_unique<Feeder>();
    // The raw pointer is kept before the owning one is handed to the display.
    feeder = owned.get();
    install_display(std::move(owned));
    // The base fixture's `screen` must name the new display too, or input sent through it would
    // miss the one in use.
    screen = feeder;
    register_classes();
    // Created after the new display is installed, so that it lives on that one.
    owner = top_level(100, 100, 300, 200);
    seen.clear();
  }
  // The pop-ups open, topmost last.
  static std::vector<HWND> popups() {
    // Pop-ups are told from the other top-level windows by WS_EX_TOOLWINDOW, so a test that made a
    // tool window of its own would find it counted here.
    std::vector<HWND> out;
    for (HWND w : ChildWindows(0))
      if (GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) out.push_back(w);
    return out;
  }
  // A point `down` pixels below the top of the newest pop-up, half way across.
  static POINT in_popup(int down) {
    RECT r;
    // At least one pop-up must be open, as back() of an empty vector is undefined.
    GetWindowRect(popups().back(), &r);
    return {r.left + r.width() / 2, r.top + down};
  }
  // Takes a function and not a point, because the pop-up to be clicked does not exist yet when the
  // step is queued. The step keeps its own copy of the function.
  void click_at(std::function<POINT()> where) {
    feeder->steps.push_back([this, where] {
      POINT p = where();
      feeder->click(p.x, p.y);
    });
  }
  // Queues the key for the menu's loop, whereas feeder->tap() injects it at once.
  void tap(BYTE vk) {
    feeder->steps.push_back([this, vk] { feeder->tap(vk); });
  }
  std::vector<Seen> menu_messages() {
    // The command is posted and may still wait in the queue when tracking returns, so it is
    // delivered before the messages are taken.
    pump();
    return take({WM_ENTERMENULOOP, WM_MENUSELECT, WM_EXITMENULOOP, WM_COMMAND});
  }

  // Not owned: the installed display is the object it points to.
  Feeder* feeder = nullptr;
  HWND owner = 0;
};

// Rows of the default metrics: a border of 3, items of 20, separators of 9.
constexpr int row_a = 3 + 10, row_separator = 3 + 20 + 4, row_b = 3 + 20 + 9 + 10;

// Item B, at position 2 behind the separator, is chosen in three ways that must give the same
// messages, save that the mouse adds MF_MOUSESELECT. With the keys, the first Down lights A and
// the second skips the separator to B.
TEST_F(MenuTest, ChoosingAnItemSelectsItThenClosesThenPostsItsCommand) {
  const struct {
    const char* how;
    std::function<void(MenuTest&)> feed;
    UINT flags;
  } cases[] = {
      {"click", [](MenuTest& t) { t.click_at([] { return in_popup(row_b); }); }, MF_HILITE | MF_MOUSESELECT},
      {"keys", [](MenuTest& t) { t.tap(VK_DOWN), t.tap(VK_DOWN), t.tap(VK_RETURN); }, MF_HILITE},
      {"access letter", [](MenuTest& t) { t.feeder->steps.push_back([&t] { t.feeder->type(U"b"); }); }, MF_HILITE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HMENU menu = menu_of_items({{u"A", 0}, {u"---", 0}, {u"&B", 0}, {u"C", 0}});
    c.feed(*this);
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 150, 150, owner, nullptr));
    EXPECT_TRUE(popups().empty());
    std::vector<Seen> got = menu_messages();
    // The keys pass over A on their way to B.
    if (std::string(c.how) == "keys") {
      // Stops here if there are too few messages, since got[1] is read next.
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got[1], (Seen{owner, WM_MENUSELECT, selected(0, MF_HILITE), static_cast<LPARAM>(menu)}));
      // With the stop at A checked and removed, one expected list serves all three cases.
      got.erase(got.begin() + 1);
    }
    // The loop messages carry 1 for a menu opened by TrackPopupMenuEx; the bar's tests expect 0.
    // The command comes last, after the loop has ended, with B's ID of 2.
    std::vector<Seen> expected{{owner, WM_ENTERMENULOOP, 1, 0},
                               {owner, WM_MENUSELECT, selected(2, c.flags), static_cast<LPARAM>(menu)},
                               {owner, WM_MENUSELECT, menu_closed, 0},
                               {owner, WM_EXITMENULOOP, 1, 0},
                               {owner, WM_COMMAND, 2, 0}};
    EXPECT_EQ(got, expected);
    DestroyMenu(menu);
  }
}

TEST_F(MenuTest, DismissedMenusPostNoCommand) {
  const struct {
    const char* how;
    std::function<void(MenuTest&)> feed;
  } cases[] = {
      {"escape", [](MenuTest& t) { t.tap(VK_ESCAPE); }},
      {"click outside", [](MenuTest& t) { t.click_at([] { return POINT{900, 900}; }); }},
      {"click on the owner", [](MenuTest& t) { t.click_at([] { return POINT{110, 110}; }); }},
      {"no input", [](MenuTest&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HMENU menu = menu_of_items({{u"A", 0}, {u"B", 0}});
    c.feed(*this);
    // The result is true for a dismissed menu as well, so it does not tell whether an item was
    // chosen; the missing WM_COMMAND does. The case without any step shows that tracking ends even
    // when no input comes.
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 150, 150, owner, nullptr));
    EXPECT_TRUE(popups().empty());
    // A menu that kept the mouse capture would go on taking the clicks meant for other windows.
    EXPECT_EQ(GetCapture(), 0u);
    std::vector<Seen> expected{{owner, WM_ENTERMENULOOP, 1, 0},
                               {owner, WM_MENUSELECT, menu_closed, 0},
                               {owner, WM_EXITMENULOOP, 1, 0}};
    EXPECT_EQ(menu_messages(), expected);
    // A step left over would run in the next case's menu.
    EXPECT_TRUE(feeder->steps.empty());
    DestroyMenu(menu);
  }
}

TEST_F(MenuTest, AClickOnASeparatorKeepsTheMenuOpen) {
  HMENU menu = menu_of_items({{u"A", 0}, {u"---", 0}, {u"B", 0}});
  // Starts at 0, so the check for 1 also fails if the step never ran.
  size_t open_after_click = 0;
  click_at([] { return in_popup(row_separator); });
  feeder->steps.push_back([&] { open_after_click = popups().size(); });
  // Ends the tracking by choosing A, whose command 0 shows that the menu still worked after the
  // click on the separator.
  click_at([] { return in_popup(row_a); });
  TrackPopupMenuEx(menu, 0, 150, 150, owner, nullptr);
  EXPECT_EQ(open_after_click, 1u);
  std::vector<Seen> got = menu_messages();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Seen{owner, WM_COMMAND, 0, 0}));
}

TEST_F(MenuTest, RightOpensASubmenuAndLeftClosesIt) {
  HMENU sub = menu_of_items({{u"X", 0}, {u"Y", 0}});
  HMENU menu = menu_of_items({{u"A", 0}, {u"Sub", sub}, {u"B", 0}});
  std::vector<size_t> open;
  // Queues a step that records how many pop-ups are open at that moment.
  auto count = [&] { feeder->steps.push_back([&] { open.push_back(popups().size()); }); };
  // The two Downs go to A and then Sub, Right opens the submenu (two pop-ups), Left closes it
  // again (one), and Escape ends the tracking.
  tap(VK_DOWN), tap(VK_DOWN), tap(VK_RIGHT), count(), tap(VK_LEFT), count(), tap(VK_ESCAPE);
  TrackPopupMenuEx(menu, 0, 150, 150, owner, nullptr);
  EXPECT_EQ(open, (std::vector<size_t>{2, 1}));
  std::vector<Seen> got = menu_messages();
  // The submenu's item comes with its own menu, so that equal positions stay apart.
  EXPECT_NE(std::find(got.begin(), got.end(),
                      Seen{owner, WM_MENUSELECT, selected(1, MF_HILITE | MF_POPUP), static_cast<LPARAM>(menu)}),
            got.end());
  EXPECT_NE(std::find(got.begin(), got.end(),
                      Seen{owner, WM_MENUSELECT, selected(0, MF_HILITE), static_cast<LPARAM>(sub)}),
            got.end());
  // Opening and leaving a submenu chooses nothing, so the last message must not be a command.
  EXPECT_NE(got.back().message, static_cast<UINT>(WM_COMMAND));
  DestroyMenu(menu);
}

TEST_F(MenuTest, PopUpsStayInTheWorkAreaAndSubmenusFlipLeftAtItsEdge) {
  HMENU sub = menu_of_items({{u"Deeper item", 0}});
  HMENU menu = menu_of_items({{u"Sub", sub}, {u"Other", 0}});
  RECT first{}, second{};
  tap(VK_DOWN), tap(VK_RIGHT);
  // The rectangles are read in a step because both pop-ups are gone once tracking returns.
  feeder->steps.push_back([&] {
    GetWindowRect(popups()[0], &first);
    GetWindowRect(popups()[1], &second);
  });
  // So close to the bottom right corner the menu cannot open to the right of the point and below
  // it.
  TrackPopupMenuEx(menu, 0, 1275, 1020, owner, nullptr);
  EXPECT_LE(first.right, 1275);  // placed to the left of the point, above it
  EXPECT_LE(first.bottom, 1024);
  // Without this, rectangles left at zero by a step that never ran would pass the other checks.
  EXPECT_GT(first.width(), 0);
  // The submenu ends at its parent's left edge, with an overlap of at most the 3 pixels of the
  // border.
  EXPECT_LE(second.right, first.left + 3);
  EXPECT_GE(second.left, 0);
  DestroyMenu(menu);
}

TEST_F(MenuTest, TheBarTakesItsRowFromTheClientAreaAndGivesItBack) {
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  RECT plain{0, 0, 300, 200}, barred{0, 0, 300, 200};
  AdjustWindowRectEx(&plain, style, FALSE, 0);
  AdjustWindowRectEx(&barred, style, TRUE, 0);
  // The third argument asks for room for a bar, so the two heights differ by just that row.
  EXPECT_EQ(barred.height() - plain.height(), GetSystemMetrics(SM_CYMENU));
  HMENU bar = menu_of_items({{u"&File", 0}, {u"&Help", 0}}, true);
  // Sized by the rectangle that allows for the bar, so the client area comes out as the 300 by 200
  // asked for.
  HWND w = CreateWindowEx(0, u"Recorder", u"bar", style, 100, 100, barred.width(), barred.height(), 0, bar, nullptr);
  EXPECT_EQ(GetMenu(w), bar);
  RECT client, outer, after;
  GetClientRect(w, &client);
  GetWindowRect(w, &outer);
  EXPECT_EQ(client, (RECT{0, 0, 300, 200}));
  // The picture holds the bar and the client area, 20 + 200, but not the caption.
  EXPECT_EQ(picture_size(w).cy, 220);
  seen.clear();
  // The window keeps its outer size, so the bar's 20 pixels go to the client area, and the window
  // hears of it through WM_SIZE.
  ASSERT_TRUE(SetMenu(w, 0));
  GetClientRect(w, &client);
  GetWindowRect(w, &after);
  EXPECT_EQ(client, (RECT{0, 0, 300, 220}));
  EXPECT_EQ(after, outer);
  EXPECT_EQ(take({WM_SIZE}), (std::vector<Seen>{{w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 220)}}));
  // A menu taken off its window is no longer destroyed with it, so the test has to do it.
  DestroyMenu(bar);
}

// Adds a window with a File and a Help menu on its bar. Input that opens the bar is injected
// directly, and the menu's loop then runs inside pump(), so the steps for the open menu must be
// queued before that. Messages from making the window are cleared at the end of SetUp().
class BarTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    file = menu_of_items({{u"&Open", 0}, {u"&Quit", 0}});
    help = menu_of_items({{u"&About", 0}});
    bar = menu_of_items({{u"&File", file}, {u"&Help", help}}, true);
    // There is no caption, so the bar is the top 20 pixels of the window and on_bar()'s y of 110
    // is its middle.
    window = CreateWindowEx(0, u"Recorder", u"bar", WS_POPUP | WS_VISIBLE, 100, 100, 300, 220, 0, bar, nullptr);
    // Keys go to the window with the focus, so without this the access keys would not reach the
    // bar.
    SetFocus(window);
    seen.clear();
  }
  // A point on the bar, `across` pixels from its left end.
  POINT on_bar(int across) const { return {100 + across, 110}; }
  HMENU file = 0, help = 0, bar = 0;
  HWND window = 0;
};

TEST_F(BarTest, AltAndAnAccessKeyOpenThatMenuWithItsFirstItemLit) {
  size_t open = 0;
  feeder->steps.push_back([&] { open = popups().size(); });
  tap(VK_ESCAPE);
  // Sent directly, as no menu is open yet. The count and the Escape queued above run only once
  // this has opened Help.
  feeder->key_down(VK_MENU), feeder->key_down('H'), feeder->key_up('H'), feeder->key_up(VK_MENU);
  pump();
  EXPECT_EQ(open, 1u);
  // The bar's item 1 is reported first, then item 0 of the menu it opened, with no arrow key
  // pressed. Escape ends it without a command.
  std::vector<Seen> expected{{window, WM_ENTERMENULOOP, 0, 0},
                             {window, WM_MENUSELECT, selected(1, MF_HILITE | MF_POPUP), static_cast<LPARAM>(bar)},
                             {window, WM_MENUSELECT, selected(0, MF_HILITE), static_cast<LPARAM>(help)},
                             {window, WM_MENUSELECT, menu_closed, 0},
                             {window, WM_EXITMENULOOP, 0, 0}};
  EXPECT_EQ(take({WM_ENTERMENULOOP, WM_MENUSELECT, WM_EXITMENULOOP, WM_COMMAND}), expected);
}

TEST_F(BarTest, AClickOpensAnItemHoverSwitchesAndTheKeysWalkTheBar) {
  std::vector<HMENU> shown;
  auto note = [&] {
    feeder->steps.push_back([&] {
      // A pop-up's window keeps its menu in GWLP_USERDATA, so this records which menu is on top,
      // or 0 when none is open.
      shown.push_back(popups().empty() ? 0 : static_cast<HMENU>(GetWindowLongPtr(popups().back(), GWLP_USERDATA)));
    });
  };
  note();
  feeder->steps.push_back([&] { feeder->move(on_bar(60).x, on_bar(60).y); });  // over Help
  note();
  tap(VK_LEFT);  // back to File
  note();
  tap(VK_DOWN), tap(VK_RETURN);  // from Open, lit as the menu opened, to Quit
  // This click comes last in the code but happens first: it opens File, and the steps queued above
  // then run against the open menu.
  feeder->click(on_bar(10).x, on_bar(10).y);
  pump();
  EXPECT_EQ(shown, (std::vector<HMENU>{file, help, file}));
  std::vector<Seen> got = take({WM_COMMAND, WM_EXITMENULOOP});
  // Command 1 is Quit in File. Help has a single item, with ID 0, so the number could not have
  // come from there.
  EXPECT_EQ(got, (std::vector<Seen>{{window, WM_EXITMENULOOP, 0, 0}, {window, WM_COMMAND, 1, 0}}));
}

// The keys that choose or close a menu are the menu's: once it has closed, neither their
// characters nor their releases come to the window that has the focus (a field would take
// the Return as its own Enter).
TEST_F(BarTest, KeysTheMenuTakesReachNoWindowAfterItCloses) {
  // Takes the key messages and commands heard so far, each with its wParam, so every call starts
  // afresh.
  auto keys_and_commands = [] {
    std::vector<std::pair<UINT, WPARAM>> out;
    for (const Seen& s : take({WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_COMMAND}))
      out.emplace_back(s.message, s.wParam);
    return out;
  };
  using Heard = std::vector<std::pair<UINT, WPARAM>>;
  const struct {
    const char* how;
    std::vector<BYTE> keys;
    Heard heard;
  } cases[] = {
      {"return chooses", {VK_DOWN, VK_RETURN}, {{WM_COMMAND, 0}}},
      {"escape closes", {VK_ESCAPE}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // After a click on the bar no item is lit, so one Down lights Open and Return gives command 0.
    // In the test before, File had been reopened with a key and Open was already lit, so there the
    // same two keys chose Quit.
    for (BYTE vk : c.keys) tap(vk);
    feeder->click(on_bar(10).x, on_bar(10).y);
    pump();
    EXPECT_TRUE(feeder->steps.empty());
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(keys_and_commands(), c.heard);
    // Checks that the swallowing ends with the menu: press, character and release all arrive. The
    // character is a small letter because Shift is not down.
    feeder->tap('A');  // a key after the menu comes as ever
    pump();
    EXPECT_EQ(keys_and_commands(), (Heard{{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}));
  }
}

// Escape cancels an open menu in one press, whatever is open: the menu waits for no more
// input, every pop-up goes and the bar is drawn unlit, as it was before the menu opened.
TEST_F(BarTest, OneEscapeCancelsTheWholeMenuAndLeavesTheBarAsItWas) {
  HMENU deeper = menu_of_items({{u"X", 0}});
  HMENU context = menu_of_items({{u"A", 0}, {u"Sub", deeper}});
  const struct {
    const char* how;
    std::vector<BYTE> keys;  // pressed once the menu is open, before the Escape
    std::function<void()> open;
  } cases[] = {
      {"bar item clicked", {}, [this] { feeder->click(on_bar(10).x, on_bar(10).y), pump(); }},
      {"bar item clicked, then its menu walked", {VK_DOWN, VK_RIGHT},
       [this] { feeder->click(on_bar(10).x, on_bar(10).y), pump(); }},
      {"bar opened by an access key", {},
       [this] {
         feeder->key_down(VK_MENU), feeder->key_down('F'), feeder->key_up('F'), feeder->key_up(VK_MENU);
         pump();
       }},
      {"context menu with its submenu open", {VK_DOWN, VK_DOWN, VK_RIGHT},
       [this, context] { TrackPopupMenuEx(context, 0, 150, 150, window, nullptr); }},
  };
  COLORREF unlit = GetSysColor(COLOR_MENU);
  // Turns the 0xBBGGRR of a COLORREF into the picture's opaque 0xFFRRGGBB.
  const uint32_t unlit_pixel = 0xFF000000u | ((unlit & 0xFF) << 16) | (unlit & 0xFF00) | ((unlit >> 16) & 0xFF);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    bool asked_for_more = false;
    for (BYTE vk : c.keys) tap(vk);
    tap(VK_ESCAPE);
    // Queued behind the Escape, so it runs only if the menu waits for input once more after it.
    feeder->steps.push_back([&] { asked_for_more = true; });
    // The bar cases inject their input and pump, while the context menu's case blocks here until
    // its menu has closed.
    c.open();
    pump();
    // The unused step must go: it would otherwise run in the next case and write to this turn's
    // asked_for_more, which no longer exists by then.
    feeder->steps.clear();
    EXPECT_FALSE(asked_for_more);
    EXPECT_TRUE(popups().empty());
    cairo_surface_t* picture = compose_picture(window);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
    // The stride is in bytes and the pixels are 4 bytes each, so this is row 3, column 3: with a
    // stride of 1200 the index is 900 + 3.
    EXPECT_EQ(pixels[3 * cairo_image_surface_get_stride(picture) / 4 + 3], unlit_pixel);  // in File, off its text
    cairo_surface_destroy(picture);
    EXPECT_TRUE(take({WM_COMMAND}).empty());
  }
  DestroyMenu(context);
}

TEST_F(BarTest, TheBarIsDrawnAboveTheClientAreaInTheWindowsPicture) {
  cairo_surface_t* picture = compose_picture(window);
  ASSERT_EQ(cairo_image_surface_get_height(picture), 220);
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
  const int stride = cairo_image_surface_get_stride(picture) / 4;
  COLORREF menu = GetSysColor(COLOR_MENU);
  uint32_t expected = 0xFF000000u | ((menu & 0xFF) << 16) | (menu & 0xFF00) | ((menu >> 16) & 0xFF);
  // Row 2 lies in the bar's 20 rows and column 290 is well past the two captions. Row 30, below,
  // is already in the client area.
  EXPECT_EQ(pixels[2 * stride + 290], expected);     // the bar's right end
  EXPECT_NE(pixels[30 * stride + 290], expected);    // the client area (white)
  cairo_surface_destroy(picture);
}

// `underline` is an index into the text with its markers removed: in "Save &As" it is 5, the A of
// "Save As". In "&&&x" the first two give one ampersand and the third marks x, at 1. A lone
// ampersand at the end stays as text, the first of several marks wins, and the key is given in
// lower case. Captions without a key give -1 and 0.
TEST(AccessCaption, AnAmpersandMarksTheKeyAndTwoShowOne) {
  const struct {
    const char16_t* caption;
    const char16_t* text;
    int underline;
    char16_t key;
  } cases[] = {
      {u"&File", u"File", 0, u'f'},   {u"Save &As", u"Save As", 5, u'a'}, {u"a&&b", u"a&b", -1, 0},
      {u"&&&x", u"&x", 1, u'x'},      {u"x&", u"x&", -1, 0},              {u"&a&b", u"ab", 0, u'a'},
  };
  for (const auto& c : cases) {
    AccessCaption got = access_caption(c.caption);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.underline, c.underline);
    EXPECT_EQ(got.key, c.key);
  }
}

}  // namespace
}  // namespace zel::display::testing

namespace zel::display::testing {
namespace {

// The fonts are pinned before the first text is laid out, whichever test runs first.
const bool fonts_pinned = setenv("FONTCONFIG_FILE", GUI_FONTS_CONF, 1) == 0;

// The picture matches the menus' golden PNG of that name (see golden-picture.h).
::testing::AssertionResult matches_golden(cairo_surface_t* picture, const char* name) {
  // The name "bar" stands for bar.png in the MENU_SNAPSHOTS directory.
  return zel::test::matches_golden(picture, std::string(MENU_SNAPSHOTS) + "/" + name + ".png");
}

TEST_F(BarTest, SnapshotsOfTheBarAndOfItsOpenMenu) {
  // With other fonts the text would be drawn differently and no golden picture could match.
  ASSERT_TRUE(fonts_pinned);
  HMENU help_bar = menu_of_items({{u"&File", file}, {u"Help", 0}}, true);
  ASSERT_TRUE(SetMenu(window, help_bar));
  cairo_surface_t* picture = compose_picture(window);
  EXPECT_TRUE(matches_golden(picture, "bar"));
  cairo_surface_destroy(picture);
  feeder->steps.push_back([&] {
    // The open menu is a window of its own, so the picture of the whole screen is composed and the
    // part around the window cut out.
    cairo_surface_t* screen_picture = compose_picture(0);
    cairo_surface_t* part = zel::test::cropped(screen_picture, {100, 100, 400, 320});
    EXPECT_TRUE(matches_golden(part, "bar-file-open"));
    cairo_surface_destroy(part);
    cairo_surface_destroy(screen_picture);
  });
  tap(VK_ESCAPE);
  feeder->click(on_bar(10).x, on_bar(10).y);
  pump();
  // Shows that the step with the second comparison did run; had the menu not opened, that check
  // would have been skipped unnoticed.
  EXPECT_TRUE(feeder->steps.empty());
}

TEST_F(MenuTest, SnapshotOfAContextMenuWithRightTextAndASeparator) {
  HMENU menu =
      menu_of_items({{u"Copy\tCtrl+C", 0}, {u"Paste\tShift+Ins", 0}, {u"---", 0}, {u"Select &All", 0}});
  bool taken = false;
  feeder->steps.push_back([&] {
    // Only the pop-up's own picture is needed here, so nothing has to be cropped. It is taken
    // before the Escape queued next closes the menu.
    cairo_surface_t* picture = compose_picture(popups().back());
    EXPECT_TRUE(matches_golden(picture, "context"));
    cairo_surface_destroy(picture);
    taken = true;
  });
  tap(VK_ESCAPE);
  TrackPopupMenuEx(menu, 0, 150, 150, owner, nullptr);
  // The comparison sits inside a step, so the test must also make sure that the step was reached.
  EXPECT_TRUE(taken);
  DestroyMenu(menu);
}

}  // namespace
}  // namespace zel::display::testing
