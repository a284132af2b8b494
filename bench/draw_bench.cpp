// Times `draw` into a 1000x1000 image (through the GUI module on its headless display, as zel
// loads it) against the same cairo calls made from C++ on a surface of that size: 10,000
// filled and outlined boxes, then 10,000 lines; then 1,000 boxes filled with a 3-stop
// gradient laid out over each, and 1,000 casting `shadow 5x5 10`, against 1,000 solid ones,
// all by draw. The commands are made before the clock starts; each figure is the median of 5
// rounds. Run from the build folder, beside zel-gui.so.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/evaluator.h"

namespace {

constexpr int side = 1000, count = 10000, rounds = 5;

struct Shape {
    int x1, y1, x2, y2;
};

// Fixed pseudo-random corners, the same for both sides.
std::vector<Shape> shapes() {
    std::vector<Shape> list;
    unsigned state = 12345;
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < count; ++i) {
        const int x = next(side - 100), y = next(side - 100);
        list.push_back({x, y, x + 1 + next(100), y + 1 + next(100)});
    }
    return list;
}

double median_seconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[rounds / 2];
}

void by_hand(const std::vector<Shape>& list, bool boxes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1);
    cairo_set_miter_limit(cr, 10);
    for (const Shape& s : list) {
        if (boxes) {
            cairo_rectangle(cr, s.x1, s.y1, s.x2 - s.x1, s.y2 - s.y1);
            cairo_set_source_rgba(cr, 200 / 255.0, 100 / 255.0, 50 / 255.0, 1);
            cairo_fill_preserve(cr);
        } else {
            cairo_move_to(cr, s.x1, s.y1);
            cairo_line_to(cr, s.x2, s.y2);
        }
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_stroke_preserve(cr);
        cairo_new_path(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

std::string commands(const std::vector<Shape>& list, bool boxes,
                     std::string text = "") {
    if (text.empty()) text = boxes ? "pen 0.0.0 fill-pen 200.100.50" : "pen 0.0.0";
    for (const Shape& s : list)
        text += std::string(boxes ? " box " : " line ") + std::to_string(s.x1) + "x" + std::to_string(s.y1) + " " +
                std::to_string(s.x2) + "x" + std::to_string(s.y2);
    return text;
}

}  // namespace

int main() {
    setenv("ZEL_DISPLAY", "headless", 1);
    zel::test::start_runtime();
    const std::vector<Shape> list = shapes();
    zel::test::run("bench-image: draw 1000x1000 []");
    for (const bool boxes : {true, false}) {
        zel::test::run("bench-commands: [" + commands(list, boxes) + "]");
        const double zel_time = median_seconds([] { zel::test::run("draw bench-image bench-commands none"); });
        const double cairo_time = median_seconds([&] { by_hand(list, boxes); });
        std::printf("10,000 %-6s draw %7.4f s   cairo %7.4f s   ratio %.2f\n", boxes ? "boxes" : "lines", zel_time,
                    cairo_time, zel_time / cairo_time);
    }
    const std::vector<Shape> few(list.begin(), list.begin() + 1000);
    auto timed = [&](const std::string& setting) {
        zel::test::run("bench-commands: [" + commands(few, true, setting) + "]");
        return median_seconds([] { zel::test::run("draw bench-image bench-commands none"); });
    };
    const double solid = timed("pen 0.0.0 fill-pen 200.100.50");
    const double gradient = timed("pen 0.0.0 fill-pen linear 200.100.50 50.100.200 255.255.0");
    const double shadow = timed("pen 0.0.0 fill-pen 200.100.50 shadow 5x5 10 0.0.0");
    std::printf("1,000 boxes   solid %7.4f s   3-stop gradient %7.4f s (ratio %.2f)   shadow 5x5 10 %7.4f s (ratio %.2f)\n",
                solid, gradient, gradient / solid, shadow, shadow / solid);
    return 0;
}
