// The trackbar and the progress bar on the headless display: a trackbar's thumb dragged or
// paged by the mouse and moved by the keys (Down lowering it under TBS_DOWNISLEFT), what its
// parent hears, and its range kept; a progress bar's answers and its filled share.
#include <vector>

#include "platform/display/controls/progress.h"
#include "platform/display/controls/trackbar.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

uint32_t rgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

class TrackbarTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    parent = top_level(100, 100, 300, 250);
  }
  // A control at (10, 10) of the parent.
  HWND control(const char16_t* cls, DWORD style, int width, int height) {
    HWND w = CreateWindowEx(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent, 42, nullptr);
    UpdateWindow(w);
    pump();
    seen.clear();
    return w;
  }
  // A trackbar of range 0-100 (pages of 20), 30 across and 200 along: its channel runs
  // from 7 to 193.
  HWND trackbar(DWORD style, int position = 0) {
    const bool vertical = style & TBS_VERT;
    HWND w = control(u"msctls_trackbar32", style, vertical ? 30 : 200, vertical ? 200 : 30);
    SendMessage(w, TBM_SETRANGE, 1, MAKELPARAM(0, 100));
    SendMessage(w, TBM_SETPOS, 1, position);
    return w;
  }
  // The codes (and positions) the parent heard by `message` from `control`.
  std::vector<std::pair<WPARAM, int>> heard(UINT message, HWND control) {
    std::vector<std::pair<WPARAM, int>> out;
    for (const Seen& s : take({WM_HSCROLL, WM_VSCROLL})) {
      EXPECT_EQ(s.message, message);
      EXPECT_EQ(s.lParam, static_cast<LPARAM>(control));
      out.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
    }
    return out;
  }
  HWND parent = 0;
};

using Heard = std::vector<std::pair<WPARAM, int>>;

TEST_F(TrackbarTest, AVerticalTrackbarHasItsMinimumAtTheTop) {
  HWND w = trackbar(TBS_VERT);
  EXPECT_NE(GetFocus(), w);
  screen->move(125, 110 + 7);  // the thumb, at the channel's start
  screen->press();
  pump();
  EXPECT_EQ(GetFocus(), w);
  screen->move(125, 110 + 100);
  pump();
  screen->move(125, 110 + 250);  // beyond the end: the maximum
  pump();
  screen->release();
  pump();
  EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(heard(WM_VSCROLL, w),
            (Heard{{TB_THUMBTRACK, 50}, {TB_THUMBTRACK, 100}, {TB_THUMBPOSITION, 100}, {TB_ENDTRACK, 0}}));

  // A press above the thumb pages towards the top, again while held, until the thumb gets
  // there.
  screen->move(125, 110 + 60);
  screen->press();
  pump();
  EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), 80);
  for (int i = 0; i < 10; ++i) {
    screen->advance(100);
    pump();
  }
  screen->release();
  pump();
  const Heard paged = heard(WM_VSCROLL, w);
  ASSERT_GE(paged.size(), 3u);
  EXPECT_EQ(paged.front(), (std::pair<WPARAM, int>{TB_PAGEUP, 0}));
  EXPECT_EQ(paged.back(), (std::pair<WPARAM, int>{TB_ENDTRACK, 0}));
  EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), 20);  // the thumb reached the pointer at 60
}

TEST_F(TrackbarTest, KeysMoveTheThumbWithinTheRange) {
  struct Case {
    DWORD style;
    BYTE key;
    int from, to;
    WPARAM code;
  };
  const Case cases[] = {
      {TBS_VERT, VK_DOWN, 50, 51, TB_LINEDOWN},
      {TBS_VERT | TBS_DOWNISLEFT, VK_DOWN, 50, 49, TB_LINEUP},
      {TBS_VERT | TBS_DOWNISLEFT, VK_UP, 50, 51, TB_LINEDOWN},
      {TBS_HORZ, VK_LEFT, 50, 49, TB_LINEUP},
      {TBS_HORZ | TBS_DOWNISLEFT, VK_RIGHT, 50, 51, TB_LINEDOWN},
      {TBS_HORZ, VK_NEXT, 90, 100, TB_PAGEDOWN},
      {TBS_HORZ, VK_PRIOR, 50, 30, TB_PAGEUP},
      {TBS_HORZ, VK_HOME, 50, 0, TB_TOP},
      {TBS_HORZ, VK_END, 50, 100, TB_BOTTOM},
      {TBS_HORZ, VK_LEFT, 0, 0, TB_LINEUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " " << int{c.key} << " from " << c.from);
    HWND w = trackbar(c.style, c.from);
    SetFocus(w);
    pump();
    seen.clear();
    screen->tap(c.key);
    pump();
    EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), c.to);
    EXPECT_EQ(heard(c.style & TBS_VERT ? WM_VSCROLL : WM_HSCROLL, w), (Heard{{c.code, 0}, {TB_ENDTRACK, 0}}));
    DestroyWindow(w);
  }
}

TEST_F(TrackbarTest, ThePositionStaysInTheRange) {
  HWND w = trackbar(TBS_HORZ);
  SendMessage(w, TBM_SETPOS, 1, 150);
  EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), 100);
  SendMessage(w, TBM_SETPOS, 1, -5);
  EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), 0);
  SendMessage(w, TBM_SETPOS, 1, 90);
  SendMessage(w, TBM_SETRANGE, 1, MAKELPARAM(10, 40));
  EXPECT_EQ(SendMessage(w, TBM_GETPOS, 0, 0), 40);
}

TEST_F(TrackbarTest, AProgressBarFillsItsShareAndAnswersWhatItHad) {
  HWND across = control(u"msctls_progress32", 0, 102, 20);
  EXPECT_EQ(SendMessage(across, PBM_SETRANGE, 0, MAKELPARAM(0, 200)), MAKELPARAM(0, 100));
  EXPECT_EQ(SendMessage(across, PBM_SETPOS, 50, 0), 0);
  EXPECT_EQ(SendMessage(across, PBM_SETPOS, 500, 0), 50);
  EXPECT_EQ(SendMessage(across, PBM_SETPOS, 50, 0), 200);  // kept in the range
  pump();
  const uint32_t fill = rgb(GetSysColor(COLOR_HIGHLIGHT)), empty = rgb(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel_at(parent, 10 + 20, 20), fill);  // a quarter of the 100 inside the frame
  EXPECT_EQ(pixel_at(parent, 10 + 30, 20), empty);
  DestroyWindow(across);

  HWND up = control(u"msctls_progress32", PBS_VERTICAL, 20, 102);
  SendMessage(up, PBM_SETPOS, 25, 0);
  pump();
  EXPECT_EQ(pixel_at(parent, 20, 10 + 90), fill);  // from the bottom
  EXPECT_EQ(pixel_at(parent, 20, 10 + 60), empty);
}

}  // namespace
}  // namespace zel::display::testing
