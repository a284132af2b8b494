// The SCROLLBAR control on the headless display: presses on its parts tell the parent with
// the control's handle and the bar's orientation, a dragged thumb reports its track
// position while the position stays the parent's to move, and a disabled bar stays quiet.
#include <vector>

#include "platform/display/controls/scroll-bar-control.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

class ScrollBarControlTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    parent = top_level(100, 100, 300, 200);
  }
  // A bar at (10, 10) of the parent, 20 across and 150 along, of range 0-100 and page 10:
  // arrows of 20, a track of 110 and a thumb of 10 at its start.
  HWND bar(DWORD orientation) {
    const bool vertical = orientation == SBS_VERT;
    HWND w = CreateWindowEx(0, u"SCROLLBAR", u"", WS_CHILD | WS_VISIBLE | orientation, 10, 10, vertical ? 20 : 150,
                            vertical ? 150 : 20, parent, 42, nullptr);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0, info.nMax = 100, info.nPage = 10, info.nPos = 0;
    SetScrollInfo(w, SB_CTL, &info, 1);
    UpdateWindow(w);
    pump();
    seen.clear();
    return w;
  }
  // A point `along` the bar, in the middle across, on the screen.
  static POINT on_bar(DWORD orientation, int along) {
    return orientation == SBS_VERT ? POINT{120, 110 + along} : POINT{110 + along, 120};
  }
  // The codes the parent heard by `message` from `control`.
  std::vector<WPARAM> codes(UINT message, HWND control) {
    std::vector<WPARAM> out;
    for (const Seen& s : take({WM_HSCROLL, WM_VSCROLL})) {
      EXPECT_EQ(s.message, message);
      EXPECT_EQ(s.lParam, static_cast<LPARAM>(control));
      out.push_back(LOWORD(s.wParam));
    }
    return out;
  }
  HWND parent = 0;
};

TEST_F(ScrollBarControlTest, APressOnAPartTellsTheParentWithTheControlsHandle) {
  struct Case {
    DWORD orientation;
    UINT message;
    int along;
    WPARAM code;
  };
  const Case cases[] = {
      {SBS_VERT, WM_VSCROLL, 100, SB_PAGEDOWN}, {SBS_VERT, WM_VSCROLL, 5, SB_LINEUP},
      {SBS_VERT, WM_VSCROLL, 145, SB_LINEDOWN}, {SBS_HORZ, WM_HSCROLL, 100, SB_PAGEDOWN},
      {SBS_HORZ, WM_HSCROLL, 145, SB_LINEDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.along);
    HWND w = bar(c.orientation);
    const POINT at = on_bar(c.orientation, c.along);
    screen->move(at.x, at.y);
    screen->press();
    pump();
    screen->release();
    pump();
    EXPECT_EQ(codes(c.message, w), (std::vector<WPARAM>{c.code, SB_ENDSCROLL}));
    DestroyWindow(w);
  }
}

TEST_F(ScrollBarControlTest, ADraggedThumbReportsItsTrackPositionAndTheParentMovesIt) {
  HWND w = bar(SBS_VERT);
  std::vector<int> reported, tracked;
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM, LRESULT&) {
    if (message == WM_VSCROLL && LOWORD(wp) == SB_THUMBTRACK) {
      SCROLLINFO info;
      info.fMask = SIF_POS | SIF_TRACKPOS;
      GetScrollInfo(w, SB_CTL, &info);
      reported.push_back(HIWORD(wp));
      tracked.push_back(info.nTrackPos);
      EXPECT_EQ(info.nPos, 0);  // the bar does not move itself
    }
    return false;
  };
  screen->move(120, 135);  // on the thumb, 5 into it
  screen->press();
  pump();
  screen->move(120, 190);  // the thumb's start 55 of the 100 it may move
  pump();
  screen->release();
  pump();
  EXPECT_EQ(codes(WM_VSCROLL, w), (std::vector<WPARAM>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(reported, (std::vector<int>{0, 50}));
  EXPECT_EQ(tracked, reported);

  // The parent sets the position: the thumb follows, so a press where it was is now above it.
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = 50;
  SetScrollInfo(w, SB_CTL, &info, 1);
  pump();
  screen->move(120, 135);
  screen->press();
  screen->release();
  pump();
  EXPECT_EQ(codes(WM_VSCROLL, w), (std::vector<WPARAM>{SB_PAGEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBarControlTest, ADisabledBarOrOneWithoutRangeStaysQuiet) {
  HWND disabled = bar(SBS_VERT);
  EnableWindow(disabled, 0);
  screen->click(120, 200);
  pump();
  EXPECT_TRUE(take({WM_VSCROLL}).empty());
  DestroyWindow(disabled);

  HWND empty = CreateWindowEx(0, u"SCROLLBAR", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 20, 150, parent, 42,
                              nullptr);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(empty, SB_CTL, &info));
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 0);
  screen->advance(1000);
  screen->click(120, 10 + 145);
  pump();
  EXPECT_TRUE(take({WM_VSCROLL}).empty());
}

}  // namespace
}  // namespace zel::display::testing
