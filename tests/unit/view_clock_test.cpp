// The backend's millisecond clock on the headless display's virtual clock: spans from a
// stamp, across the 32-bit wrap of the ticks, and the spans too long or negative, which
// count as the longest and start again from the present.
#include <gtest/gtest.h>

#include "tests/unit/display-fixture.h"
#include "view/backend/windows/clock.h"

namespace zel::display::testing {
namespace {

constexpr int64_t wrap = int64_t{1} << 32;
constexpr i32 longest = 2147483647;

class ViewClockTest : public DisplayTest {};

TEST_F(ViewClockTest, ElapsedMillisecondsFromAStamp) {
  screen->advance(1000);
  gui::clock::Stamp stamp = gui::clock::now();
  EXPECT_EQ(stamp, 1000u);
  screen->advance(250);
  EXPECT_EQ(gui::clock::elapsed_ms(stamp), 250);
  screen->advance(50);
  EXPECT_EQ(gui::clock::elapsed_ms(stamp), 300) << "a span in range leaves the stamp";

  // the ticks wrap at 2^32: the span across the wrap is still the time that passed
  screen->advance(wrap - 5 - screen->now());
  stamp = gui::clock::now();
  screen->advance(10);
  EXPECT_EQ(gui::clock::now(), 5u);
  EXPECT_EQ(gui::clock::elapsed_ms(stamp), 10);
}

TEST_F(ViewClockTest, ASpanOutOfRangeCountsAsTheLongestAndRestamps) {
  struct Case {
    const char* what;
    int64_t ahead;    // of the stamp, in the clock
    i32 elapsed;
    bool restamped;
  };
  for (const Case& c : {Case{"the longest span", longest, longest, false},
                        Case{"one more", int64_t{longest} + 1, longest, true},
                        Case{"a stamp in the future", -100, longest, true}}) {
    screen->advance(5000);
    gui::clock::Stamp stamp = static_cast<gui::clock::Stamp>(gui::clock::now() - c.ahead);
    const gui::clock::Stamp before = stamp;
    EXPECT_EQ(gui::clock::elapsed_ms(stamp), c.elapsed) << c.what;
    EXPECT_EQ(stamp, c.restamped ? gui::clock::now() : before) << c.what;
  }
  gui::clock::Stamp stamp = gui::clock::now() + 100;
  gui::clock::elapsed_ms(stamp);
  screen->advance(7);
  EXPECT_EQ(gui::clock::elapsed_ms(stamp), 7) << "counting again from the new stamp";
}

}  // namespace
}  // namespace zel::display::testing
