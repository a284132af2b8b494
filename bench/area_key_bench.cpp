// A key typed into an `area` holding 100,000 characters (1,000 lines of 99 and a line
// end), through the whole road: the key and its character through the event loop and the
// engine's event functions, the control's insertion, the face's text made equal to the
// control's, the `change` event, the area's bars measured again and the control's repaint.
// Prints the median and the best of 200 keys, and fails when the median is 5 ms or more.
// Run it in the build folder (headless display, the DejaVu fonts of the tests:
// FONTCONFIG_FILE=tests/gui-fonts.conf).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/headless-views.h"
#include "tests/support/gui-backend.h"
#include "view/backend/views/event-loop.h"

using namespace zel;
using Clock = std::chrono::steady_clock;

int main() {
    display::Headless* screen = bench::start_headless_views();
    if (!screen) return 1;
    const std::string shown = test::run(
        "t: make string! 100000 line: append/dup copy {} #\"w\" 99 loop 1000 [append append t line lf]\n"
        "win: make face! [type: 'window size: 500x400 offset: 0x0 pane: reduce [\n"
        "  a: make face! [type: 'area size: 480x380 offset: 10x10 text: t]]]\n"
        "view/no-wait win set-focus a length? a/text");
    if (shown != "100000") {
        std::fprintf(stderr, "the area was not shown: %s\n", shown.c_str());
        return 1;
    }
    auto pump = [] {
        while (gui::loop::do_events(true)) {}
    };
    pump();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        const Clock::time_point start = Clock::now();
        screen->type(U"x");
        pump();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const std::string length = test::run("length? a/text");
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("a key into a 100,000-character area, to its repaint: median %.3f ms, best %.3f ms (text now %s)\n",
                median, times.front(), length.c_str());
    return median < 5 && length == "100200" ? 0 : 1;
}
