// The backend's units and DPI on a headless display of two monitors side by side: 1280x1024
// at 96 DPI, then 1920x1080 at 144.
#include <gtest/gtest.h>

#include <memory>

#include "tests/unit/display-fixture.h"
#include "view/backend/dpi.h"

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
  // truncate(v x scale + 0.5): halves go up, and the rest of a negative value toward zero
  for (const Case& c : {Case{144, 100, 150}, Case{144, 3, 5}, Case{144, 0.2, 0}, Case{96, 7.6, 8},
                        Case{120, 10, 13}, Case{144, -1, -1}}) {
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

}  // namespace
}  // namespace zel::display::testing
