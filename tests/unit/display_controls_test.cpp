// The layer's own controls on the headless display: what a button tells its parent for
// presses, keys and double clicks and the states its kinds step through, the colours a
// parent chooses for a static and a button's text, and the message box, answered from the
// queue or shown and closed by the user's keys and clicks.
#include <cstdint>
#include <string>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/message-box.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/text.h"
#include "tests/support/feeding-headless.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

// The colour of a point of a window's picture, as 0xRRGGBB.
uint32_t pixel_at(HWND w, int x, int y) {
  cairo_surface_t* picture = compose_picture(w);
  const auto* data = cairo_image_surface_get_data(picture);
  // The stride is in bytes and a pixel takes 4, so x is scaled while y uses the stride. The value
  // is copied out here because the data belongs to the surface, which is destroyed next.
  const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(picture) + x * 4);
  cairo_surface_destroy(picture);
  // Drops the top byte, the alpha, so that callers can compare with a plain 0xRRGGBB.
  return p & 0xFFFFFF;
}

// Whether any pixel of a rectangle of the picture is darker than mid grey.
bool has_dark_pixels(HWND w, const RECT& r) {
  cairo_surface_t* picture = compose_picture(w);
  const auto* data = cairo_image_surface_get_data(picture);
  bool dark = false;
  for (int y = r.top; y < r.bottom && !dark; ++y)
    for (int x = r.left; x < r.right && !dark; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(picture) + x * 4);
      // Dark means the three channels add up to less than 288, an average below 96: the button
      // face 0xF0F0F0 adds up to 720 and doesn't count, black adds up to 0 and does.
      dark = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x60;
    }
  cairo_surface_destroy(picture);
  return dark;
}

// Holds one top-level at (100, 100) and puts each control made by control() at (10, 10) in it with
// the id 42. A control's point (x, y) is therefore (110 + x, 110 + y) on the screen and (10 + x,
// 10 + y) in the parent's picture; the fixed coordinates in the tests rest on both.
class ControlsTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    parent = top_level(100, 100, 300, 200);
  }
  HWND control(const char16_t* cls, DWORD style, const char16_t* text = u"Press", int width = 100, int height = 30) {
    HWND w = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent, 42, nullptr);
    UpdateWindow(w);
    pump();
    // The messages of creation and first painting are dropped, so a test counts only what its own
    // input causes.
    seen.clear();
    return w;
  }
  // The notification codes the parent heard from control 42.
  std::vector<WORD> notifications() { return notifications_of(42); }
  // Screen coordinates of a point of the control (placed at 10, 10 in the parent).
  void press_at(int x, int y) {
    // Leaves the mouse button held, so the caller decides where and when it is released.
    screen->move(110 + x, 110 + y);
    screen->press();
    pump();
  }
  HWND parent = 0;
};

TEST_F(ControlsTest, ButtonClicksOnAReleaseInsideOrOnSpace) {
  HWND button = control(u"BUTTON", BS_PUSHBUTTON);
  press_at(20, 10);
  EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & static_cast<LRESULT>(BST_PUSHED));
  EXPECT_EQ(GetFocus(), button);
  screen->release();
  pump();
  EXPECT_EQ(notifications(), std::vector<WORD>{BN_CLICKED});
  // Reading the notifications takes them out, so a WM_COMMAND still here would be one more than
  // the single click.
  EXPECT_EQ(take({WM_COMMAND}).size(), 0u);

  // Dragged out before the release: no click, and no longer drawn held.
  press_at(20, 10);
  // The button covers 110 to 210 by 110 to 140 on the screen, so this point is outside it. The
  // pushed state must go while the mouse button is still down, before the release is judged.
  screen->move(300, 300);
  pump();
  EXPECT_FALSE(SendMessage(button, BM_GETSTATE, 0, 0) & static_cast<LRESULT>(BST_PUSHED));
  screen->release();
  pump();
  EXPECT_TRUE(notifications().empty());

  // Out and back in again clicks.
  press_at(20, 10);
  screen->move(300, 300);
  screen->move(130, 120);
  screen->release();
  pump();
  EXPECT_EQ(notifications(), std::vector<WORD>{BN_CLICKED});

  SetFocus(button);
  // The key going down must not click yet; the notification is due when the key comes up.
  screen->key_down(VK_SPACE);
  pump();
  EXPECT_TRUE(notifications().empty());
  screen->key_up(VK_SPACE);
  pump();
  EXPECT_EQ(notifications(), std::vector<WORD>{BN_CLICKED});
}

TEST_F(ControlsTest, ClicksStepEachKindThroughItsStates) {
  struct Case {
    DWORD style;
    std::vector<WPARAM> after_each_click;
  } cases[] = {
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_AUTOCHECKBOX | BS_PUSHLIKE, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      // A plain radio leaves its state to the program.
      {BS_RADIOBUTTON, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND box = control(u"BUTTON", c.style);
    // Every box is new and starts unchecked, so the list gives the state after the first, second
    // and third click from there.
    for (WPARAM expected : c.after_each_click) {
      screen->advance(1000);  // no double click
      screen->click(120, 120);
      pump();
      EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), static_cast<LRESULT>(expected));
      EXPECT_EQ(notifications(), std::vector<WORD>{BN_CLICKED});
    }
    // The next box takes the same place and id, so this one has to go before the clicks at (120,
    // 120) are meant for another.
    DestroyWindow(box);
  }
  // The program sets a state; a two-state box takes indeterminate as checked.
  HWND three = control(u"BUTTON", BS_AUTO3STATE), two = control(u"BUTTON", BS_AUTOCHECKBOX);
  // Both boxes lie at the same place, which doesn't matter here because the messages go to their
  // handles and not through the mouse.
  SendMessage(three, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessage(two, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessage(three, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_INDETERMINATE));
  EXPECT_EQ(SendMessage(two, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
}

TEST_F(ControlsTest, ARadioReportsADoubleClick) {
  HWND radio = control(u"BUTTON", BS_RADIOBUTTON);
  // A push button with the id 43, to compare with the radio. It lies at (10, 100) in the parent,
  // so the clicks at (120, 210) hit its point (10, 10).
  CreateWindowEx(0, u"BUTTON", u"x", WS_CHILD | WS_VISIBLE, 10, 100, 100, 30, parent, 43, nullptr);
  screen->click(120, 120);
  screen->click(120, 120);
  pump();
  // The double click is reported on top of the two ordinary clicks, between them.
  EXPECT_EQ(notifications(), (std::vector<WORD>{BN_CLICKED, BN_DOUBLECLICKED, BN_CLICKED}));
  screen->advance(1000);
  screen->click(120, 210);
  screen->click(120, 210);
  pump();
  std::vector<WORD> from_push;
  // notifications() reads control 42 alone, so the other button's codes are picked out by hand:
  // the id is in the low word of wParam, the code in the high word.
  for (const Seen& s : take({WM_COMMAND}))
    if (LOWORD(s.wParam) == 43) from_push.push_back(HIWORD(s.wParam));
  EXPECT_EQ(from_push, (std::vector<WORD>{BN_CLICKED, BN_CLICKED}));
  EXPECT_TRUE(IsWindow(radio));
}

TEST_F(ControlsTest, TheParentChoosesAStaticsColours) {
  COLORREF brush = 0;
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM, LRESULT& result) {
    // While brush is 0 the message is left to the default handling, which gives the unchosen
    // colour checked first.
    if (message != WM_CTLCOLORSTATIC || !brush) return false;
    HDC dc = reinterpret_cast<HDC>(wp);
    // The stock DC_BRUSH paints in the colour set on the device context, so it must be set on the
    // very one the message brought.
    SetDCBrushColor(dc, brush);
    SetBkMode(dc, TRANSPARENT);
    result = static_cast<LRESULT>(GetStockObject(DC_BRUSH));
    return true;
  };
  HWND text = control(u"STATIC", SS_LEFT, u"ab");
  // This is the control's point (90, 20), to the right of the short text, so it shows background
  // alone.
  EXPECT_EQ(pixel_at(parent, 100, 30), 0xF0F0F0u);  // the button face, unchosen
  brush = RGB(255, 0, 0);
  InvalidateRect(text, nullptr, 1);
  UpdateWindow(text);
  EXPECT_EQ(take({WM_CTLCOLORSTATIC}).size(), 1u);
  EXPECT_EQ(pixel_at(parent, 100, 30), 0xFF0000u);
  EXPECT_EQ(pixel_at(parent, 11, 38), 0xFF0000u);  // under the text too: its background is transparent
  EXPECT_TRUE(has_dark_pixels(parent, {10, 10, 40, 40}));  // the text itself
}

TEST_F(ControlsTest, AParentMayDrawAButtonsTextItself) {
  LRESULT answer = CDRF_DODEFAULT;
  DWORD stage = 0;
  handler = [&](HWND, UINT message, WPARAM, LPARAM lp, LRESULT& result) {
    if (message != WM_NOTIFY) return false;
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lp);
    if (draw->hdr.code != NM_CUSTOMDRAW) return false;
    stage = draw->dwDrawStage;
    // The answer is read at each painting, so the test can change it between two paintings of the
    // same button.
    result = answer;
    return true;
  };
  for (DWORD style : {BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_RADIOBUTTON}) {
    SCOPED_TRACE(style);
    // Must be set before control(), which paints the new button at once and would otherwise meet
    // the last round's CDRF_SKIPDEFAULT.
    answer = CDRF_DODEFAULT;
    HWND button = control(u"BUTTON", style, u"WWWW");
    EXPECT_EQ(stage, CDDS_PREPAINT);
    // The middle of the button in the parent's coordinates. The 30 pixels left out on the left
    // hold the box or circle of the other two kinds, and the margins hold the edges, so dark
    // pixels here come from the text.
    const RECT text_area{10 + 30, 10 + 5, 10 + 90, 10 + 25};
    EXPECT_TRUE(has_dark_pixels(parent, text_area));
    answer = CDRF_SKIPDEFAULT;
    InvalidateRect(button, nullptr, 1);
    UpdateWindow(button);
    EXPECT_FALSE(has_dark_pixels(parent, text_area));
    DestroyWindow(button);
  }
}

TEST_F(ControlsTest, ControlsDrawWithTheFontTheyAreGiven) {
  HWND button = control(u"BUTTON", BS_PUSHBUTTON);
  HWND text = control(u"STATIC", SS_LEFT);
  for (HWND w : {button, text}) {
    EXPECT_EQ(static_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0)), GetStockFont());
    HFONT big = CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    SendMessage(w, WM_SETFONT, big, 1);
    EXPECT_EQ(static_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0)), big);
    RECT update;
    // control() has already painted the window, so an update region can come only from WM_SETFONT,
    // whose last argument of 1 asks for a redraw.
    EXPECT_TRUE(GetUpdateRect(w, &update, 0));  // asked to redraw
    // The window goes first, since it still uses the font deleted after it.
    DestroyWindow(w);
    DeleteFont(big);
  }
}

TEST(DrawTextEllipsis, ALongLineEndsInDotsWithinItsWidth) {
  RECT wide{0, 0, 1000, 0}, narrow{0, 0, 60, 0};
  const std::u16string text = u"a rather long line of text";
  DrawText(nullptr, text, &wide, DT_SINGLELINE | DT_CALCRECT, GetStockFont());
  // DT_CALCRECT draws nothing and writes the measured size back into the rectangle. DT_SINGLELINE
  // is left out here, so the equal heights below show that the ellipsis alone keeps the text to
  // one line.
  DrawText(nullptr, text, &narrow, DT_END_ELLIPSIS | DT_CALCRECT, GetStockFont());
  EXPECT_GT(wide.width(), 60);
  EXPECT_LE(narrow.width(), 60);
  // A text cut to almost nothing would also fit into 60 pixels; this lower bound rules that out.
  EXPECT_GT(narrow.width(), 20);
  EXPECT_EQ(narrow.height(), wide.height());  // one line, not wrapped
}

TEST_F(ControlsTest, WithoutAScreenAMessageBoxAnswersFromTheQueueAtOnce) {
  // Empties the queue first, so that the pushed answer is the only one and the second box finds
  // none.
  dialog_answers::clear();
  dialog_answers::push(IDCANCEL);
  const size_t windows = ChildWindows(0).size();
  // The queued answer is returned as it is, even though a box with MB_OK has no Cancel button.
  EXPECT_EQ(MessageBox(parent, u"text", u"caption", MB_OK), IDCANCEL);
  EXPECT_EQ(MessageBox(parent, u"text", u"caption", MB_OK | MB_ICONERROR | MB_TASKMODAL), IDOK);  // as Escape
  EXPECT_EQ(ChildWindows(0).size(), windows);
  EXPECT_TRUE(IsWindowEnabled(parent));
}

// A headless display on which the box is shown, the user's input coming as the box waits.
class ShownDialogs : public zel::test::FeedingHeadless {
 public:
  // Turns off the answers from the queue, so MessageBox opens a real window and waits for input.
  bool scripted_dialogs() override { return false; }
};

TEST_F(ControlsTest, AShownMessageBoxClosesOnReturnEscapeSpaceOrAClick) {
  // Declared outside the loop because the click closer holds a reference to it; the first step of
  // each round fills it in before the closer runs.
  HWND box = 0;
  struct Closer {
    const char* name;
    std::function<void(ShownDialogs&)> act;
  } closers[] = {
      {"Return", [](ShownDialogs& d) { d.tap(VK_RETURN); }},
      {"Escape", [](ShownDialogs& d) { d.tap(VK_ESCAPE); }},
      {"Space", [](ShownDialogs& d) { d.tap(VK_SPACE); }},
      {"a click of OK",
       [&box](ShownDialogs& d) {
         const std::vector<HWND> buttons = ChildWindows(box);
         ASSERT_EQ(buttons.size(), 1u);
         RECT r;
         GetWindowRect(buttons[0], &r);
         d.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
       }},
  };
  for (const Closer& closer : closers) {
    SCOPED_TRACE(closer.name);
    auto owned = std::make_unique<ShownDialogs>();
    ShownDialogs* d = owned.get();
    install_display(std::move(owned));
    register_classes();
    HWND behind = top_level(100, 100, 300, 200);
    bool seen_open = false;
    // MessageBox doesn't return until the box is closed, so the steps are queued beforehand and
    // run while it waits: the first looks at the open box, the second closes it.
    d->steps.push_back([&] {
      const std::vector<HWND> tops = ChildWindows(0);
      box = tops.back();
      // The box has no owner, so it is MB_TASKMODAL that must disable the other top-level while it
      // is open.
      seen_open = box != behind && IsWindowVisible(box) && !IsWindowEnabled(behind) &&
                  GetWindowText(box) == u"Caption";
    });
    d->steps.push_back([&] { closer.act(*d); });
    EXPECT_EQ(MessageBox(0, u"Something went wrong", u"Caption", MB_OK | MB_ICONERROR | MB_TASKMODAL), IDOK);
    EXPECT_TRUE(seen_open);
    // Both steps must have run; a box that closed by itself would leave the closer in the list.
    EXPECT_TRUE(d->steps.empty());
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(behind));
  }
}

}  // namespace
}  // namespace zel::display::testing
