// The backend's units and DPI on a headless display of two monitors side by side: 1280x1024
// at 96 DPI, then 1920x1080 at 144.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "runtime/datatypes/integer.h"
#include "tests/unit/display-fixture.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/views/screens.h"

namespace zel::display::testing {
namespace {

class ViewDpiTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    auto owned = std::make_unique<Headless>(*headless_monitors("headless:1280x1024@96,1920x1080@144"));
    screen = owned.get();
    install_display(std::move(owned));
    register_classes();
    gui::dpi::make_current(96);
  }
  void TearDown() override {
    gui::dpi::make_current(96);
    DisplayTest::TearDown();
  }
};

TEST_F(ViewDpiTest, LogicalUnitsAndDevicePixelsAtADpi) {
  struct Case {
    UINT dpi;
    double logical;
    int device;
  };
  // v x scale rounded, halves away from zero: a negative value lands where its mirror does
  for (const Case& c : {Case{144, 100, 150}, Case{144, 3, 5}, Case{144, 0.2, 0}, Case{96, 7.6, 8},
                        Case{120, 10, 13}, Case{144, 1, 2}, Case{144, -1, -2}, Case{96, -5, -5},
                        Case{96, -7.6, -8}}) {
    gui::dpi::make_current(c.dpi);
    EXPECT_EQ(gui::dpi::to_device(c.logical), c.device) << c.logical << " at " << c.dpi;
  }
  gui::dpi::make_current(144);
  EXPECT_DOUBLE_EQ(gui::dpi::scale(), 1.5);
  EXPECT_DOUBLE_EQ(gui::dpi::to_logical(150), 100.0);
  EXPECT_DOUBLE_EQ(gui::dpi::to_logical(5), 5 / 1.5);  // a float, not rounded back
}

TEST_F(ViewDpiTest, ARectangleSettlesAtTheDpiOfItsMonitor) {
  struct Case {
    UINT from;
    RECT logical;
    UINT settled;
  };
  for (const Case& c : {
           Case{96, {1400, 100, 1500, 200}, 144},  // on the second monitor at any scale
           Case{144, {100, 100, 200, 200}, 96},    // at 144 still on the first
           // mostly on the first at 96 DPI, but wholly on the second once scaled to 144:
           // the DPI it starts from decides, and it stays there
           Case{96, {1000, 0, 1400, 100}, 96},
           Case{144, {1000, 0, 1400, 100}, 144},
           Case{96, {5000, 5000, 5100, 5100}, 144},  // off every monitor: the nearest
       }) {
    gui::dpi::make_current(c.from);
    EXPECT_EQ(gui::dpi::of_rect(c.logical), c.settled) << c.logical.left << " from " << c.from;
    EXPECT_EQ(gui::dpi::current(), c.settled);
  }
}

TEST_F(ViewDpiTest, TheDpiOfAWindowAndOfThePointersMonitor) {
  HWND left = top_level(10, 10, 100, 100), right = top_level(1500, 10, 100, 100);
  HWND inside = child(right, 5, 5, 20, 20);
  gui::dpi::make_current(120);
  EXPECT_EQ(gui::dpi::of_window(left), 96u);
  EXPECT_EQ(gui::dpi::of_window(inside), 144u);  // its root window's monitor
  EXPECT_EQ(gui::dpi::of_window(0), 120u);       // no window: the current DPI
  DestroyWindow(right);
  EXPECT_EQ(gui::dpi::of_window(right), 120u);
  screen->move(2000, 500);
  EXPECT_EQ(gui::dpi::of_pointer_monitor(), 144u);
  screen->move(20, 20);
  EXPECT_EQ(gui::dpi::of_pointer_monitor(), 96u);
}

// Left and right: a shown top-level window on each monitor (96 and 144 DPI).
TEST_F(ViewDpiTest, AContextPutsTheDpiItFoundBack) {
  HWND left = top_level(10, 10, 100, 100), right = top_level(1500, 10, 100, 100);
  struct Case {
    const char* what;
    UINT from;
    HWND window, active;
    UINT inside, after;
  };
  for (const Case& c : {
           Case{"a window's DPI while inside", 96, right, 0, 144, 96},
           Case{"no window: the DPI stays", 120, 0, 0, 120, 120},
           // the last context left follows the window the user works in
           Case{"back to the active window's", 120, left, right, 96, 144},
           // nothing changed inside: nothing to put back, active window or not
           Case{"unchanged stays", 96, left, right, 96, 96},
       }) {
    SetActiveWindow(c.active);
    gui::dpi::make_current(c.from);
    const UINT saved = gui::dpi::enter_context(c.window);
    EXPECT_EQ(gui::dpi::current(), c.inside) << c.what;
    gui::dpi::leave_context(saved);
    EXPECT_EQ(gui::dpi::current(), c.after) << c.what;
  }

  // an active window that is hidden is not followed
  SetActiveWindow(right);
  ShowWindow(right, SW_HIDE);
  gui::dpi::make_current(120);
  gui::dpi::leave_context(gui::dpi::enter_context(left));
  EXPECT_EQ(gui::dpi::current(), 120u);
}

TEST_F(ViewDpiTest, NestedContextsFollowTheActiveWindowOnlyWhenTheLastIsLeft) {
  HWND left = top_level(10, 10, 100, 100), right = top_level(1500, 10, 100, 100);
  SetActiveWindow(right);
  gui::dpi::make_current(120);
  const UINT outer = gui::dpi::enter_context(left);
  const UINT inner = gui::dpi::enter_context(right);
  EXPECT_EQ(gui::dpi::current(), 144u);
  gui::dpi::leave_context(inner);
  EXPECT_EQ(gui::dpi::current(), 96u) << "one still open: the saved DPI";
  gui::dpi::leave_context(outer);
  EXPECT_EQ(gui::dpi::current(), 144u) << "the last: the active window's";

  // the guard leaves its context however its scope ends
  SetActiveWindow(0);
  gui::dpi::make_current(96);
  try {
    gui::dpi::Context inside(right);
    EXPECT_EQ(gui::dpi::current(), 144u);
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(gui::dpi::current(), 96u);
}

// The primary monitor is the 1280x1024 one at 96 DPI: its size at the current DPI.
TEST_F(ViewDpiTest, TheScreenSizeIsThePrimarysInLogicalUnits) {
  struct Case {
    UINT dpi;
    i32 x, y;
  };
  for (const Case& c : {Case{96, 1280, 1024}, Case{144, 853, 682}, Case{192, 640, 512}}) {
    gui::dpi::make_current(c.dpi);
    const Cell id = integer::cell(0);
    Cell size = none_cell;
    gui::get_screen_size(unset_cell, &id, size);
    ASSERT_TRUE(size.is(Type::pair)) << c.dpi;
    EXPECT_EQ(static_cast<i32>(size.w2), c.x) << c.dpi;
    EXPECT_EQ(static_cast<i32>(size.w3), c.y) << c.dpi;
  }
}

}  // namespace
}  // namespace zel::display::testing
