// Wrapped text with nowhere to break ("0123456789abcdef" over and over, as a hash or
// encoded data reads) against the same length with a space in every 16 characters, at
// 1,000, 10,000 and 100,000 characters (or the lengths given as arguments): an `area` of
// 300x200 that wraps it, shown and given the focus until the loop is idle; a key typed
// into it, to its repaint; and `size-text` of a 300x200 rich-text face holding it. Prints
// the seconds of each (the best of 3 rounds) and the ratio of the text without spaces to
// the one with them. Run it in the build folder (headless display, the DejaVu fonts of the
// tests: FONTCONFIG_FILE=tests/gui-fonts.conf).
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

namespace {

struct Figures {
    double show = 0, key = 0, size = 0;
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void pump() {
    while (gui::loop::do_events(true)) {}
}

// The best of 3 rounds of each, the key's being the median of the 3 keys of its round.
Figures measure(display::Headless* screen, long length, bool spaces) {
    const std::string unit = spaces ? "0123456789abcde " : "0123456789abcdef";
    test::run("s: copy {} loop " + std::to_string(length / 16) + " [append s \"" + unit + "\"]");
    Figures best{1e30, 1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
        Clock::time_point start = Clock::now();
        const std::string shown = test::run(
            "win: make face! [type: 'window size: 320x220 offset: 0x0 pane: reduce [\n"
            "  a: make face! [type: 'area size: 300x200 offset: 10x10 text: copy s\n"
            "    para: make para! [wrap?: true]]]]\n"
            "view/no-wait win set-focus a length? a/text");
        pump();
        best.show = std::min(best.show, since(start));
        if (shown != std::to_string(length / 16 * 16)) std::fprintf(stderr, "the area was not shown: %s\n", shown.c_str());
        std::vector<double> keys;
        for (int i = 0; i < 3; ++i) {
            start = Clock::now();
            screen->type(U"x");
            pump();
            keys.push_back(since(start));
        }
        std::sort(keys.begin(), keys.end());
        best.key = std::min(best.key, keys[1]);
        test::run("unview/all");
        pump();
        test::run("r: make face! [type: 'rich-text size: 300x200 text: s]");
        start = Clock::now();
        test::run("system/view/platform/size-text r none");
        best.size = std::min(best.size, since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    display::Headless* screen = bench::start_headless_views();
    if (!screen) return 1;
    std::vector<long> lengths;
    for (int i = 1; i < argc; ++i) lengths.push_back(std::atol(argv[i]));
    if (lengths.empty()) lengths = {1000, 10000, 100000};
    measure(screen, 160, true);  // fonts and code loaded before the clock counts
    std::printf("%8s %-7s %10s %10s %10s\n", "chars", "text", "show s", "key s", "size-text s");
    for (const long length : lengths) {
        const Figures solid = measure(screen, length, false), spaced = measure(screen, length, true);
        std::printf("%8ld %-7s %10.4f %10.4f %10.4f\n", length, "solid", solid.show, solid.key, solid.size);
        std::printf("%8ld %-7s %10.4f %10.4f %10.4f\n", length, "spaces", spaced.show, spaced.key, spaced.size);
        std::printf("%8ld %-7s %10.2f %10.2f %10.2f\n", length, "ratio", solid.show / spaced.show, solid.key / spaced.key,
                    solid.size / spaced.size);
        std::fflush(stdout);
    }
    return 0;
}
