// A rich text of 1,000 lines and 5,000 style runs (colours, bold, italic, sizes, fonts and
// backdrops) laid out from its face and painted on a 1000x1000 surface by the backend,
// against the same TextLayout calls made from C++ with the runs already in hand. Prints
// the best of 5 rounds of each and their ratio. Then 1,000 short texts drawn by the draw
// dialect into a 1000x1000 image, against the same TextLayout calls in the default font.
// Run it in the build folder (headless
// display, the DejaVu fonts of the tests: FONTCONFIG_FILE=tests/gui-fonts.conf).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/text.h"
#include "tests/support/gui-backend.h"
#include "view/backend/text/rich-text.h"
#include "view/backend/text/text-size.h"

using namespace zel;
using display::TextLayout;

namespace {

constexpr int lines = 1000, runs_per_line = 5, side = 1000;

// The face's source: each line "line N: lorem ipsum ..." with five runs over its words.
std::string face_source() {
    return "t: make string! 60000 d: make block! 30000\n"
           "repeat n 1000 [\n"
           "  start: 1 + length? t\n"
           "  append t rejoin [\"line \" n \": lorem ipsum dolor sit amet, consectetur\" lf]\n"
           "  append d reduce [as-pair start 4 'bold]\n"
           "  append d reduce [as-pair start + 5 3 200.0.0]\n"
           "  append d reduce [as-pair start + 12 5 'italic 0.0.160]\n"
           "  append d reduce [as-pair start + 18 5 14]\n"
           "  append d reduce [as-pair start + 24 5 'backdrop 255.255.0]\n"
           "]\n"
           "f: make face! [type: 'rich-text size: 1000x1000 color: 255.255.255 tabs: none line-spacing: none\n"
           "  handles: none font: make font! [name: \"DejaVu Sans\" size: 10] text: t data: d]\n"
           "'made";
}

// The same runs as the layer takes them, made once.
struct Plain {
    std::string text;
    std::vector<TextLayout::Run> runs;
    std::vector<gui::Backdrop> backdrops;
};
Plain plain_runs() {
    Plain p;
    for (int n = 1; n <= lines; ++n) {
        const size_t start = p.text.size();  // ASCII: characters are bytes
        p.text += "line " + std::to_string(n) + ": lorem ipsum dolor sit amet, consectetur\n";
        auto run = [&](size_t from, size_t length) {
            TextLayout::Run r;
            r.start = start + from, r.end = start + from + length;
            return r;
        };
        TextLayout::Run bold = run(0, 4), red = run(5, 3), italic = run(12, 5), big = run(18, 5);
        bold.bold = true;
        red.color = 0xFFC80000u;
        italic.italic = true, italic.color = 0xFF0000A0u;
        big.size = 14 * 96.0 / 72;
        p.runs.insert(p.runs.end(), {bold, red, italic, big});
        p.backdrops.push_back({start + 24, 5, 0xFFFFFF00u});
    }
    return p;
}

template <class Work>
double best_of_5(Work work) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void clear(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

}  // namespace

int main() {
    setenv("ZEL_DISPLAY", "headless", 1);
    if (!test::start_gui_backend() || test::run(face_source()) != "made") {
        std::fprintf(stderr, "the face could not be made: %s\n", test::run(face_source()).c_str());
        return 1;
    }
    const Cell face = test::value_of("f");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);

    const double backend = best_of_5([&] {
        clear(cr);
        gui::rich_text::paint_face(cr, face, 0, 0, false);
        cairo_surface_flush(surface);
    });

    const Plain plain = plain_runs();
    const display::HFONT font = test::value_of("f/font/state/3").w2;
    const double by_hand = best_of_5([&] {
        clear(cr);
        TextLayout layout(plain.text, font);
        layout.set_width(side + 0.5);
        layout.set_wrap(TextLayout::Wrap::word);
        layout.set_box(side + 0.5, side + 0.5, TextLayout::Vertical::top);
        for (const TextLayout::Run& run : plain.runs) layout.add_run(run);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 0);
        for (const gui::Backdrop& b : plain.backdrops)
            for (const TextLayout::Box& box : layout.range_boxes(b.start, b.length))
                cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_fill(cr);
        cairo_restore(cr);
        layout.draw(cr, 0, 0);
        cairo_surface_flush(surface);
    });
    std::printf("rich text of %d lines and %d runs, laid out and painted: backend %.3f s, by hand %.3f s, ratio %.2f\n",
                lines, lines * runs_per_line, backend, by_hand, backend / by_hand);

    // 1,000 texts at fixed pseudo-random places, the commands made before the clock starts
    std::string commands = "pen 0.0.0";
    std::vector<std::pair<int, int>> places;
    unsigned state = 12345;
    for (int i = 0; i < 1000; ++i) {
        state = state * 1103515245u + 12345u;
        const int x = static_cast<int>((state >> 8) % 900);
        state = state * 1103515245u + 12345u;
        const int y = static_cast<int>((state >> 8) % 980);
        places.emplace_back(x, y);
        commands += " text " + std::to_string(x) + "x" + std::to_string(y) + " \"Text number " + std::to_string(i) + "\"";
    }
    test::run("bench-image: make image! 1000x1000 bench-commands: [" + commands + "]");
    const double drawn = best_of_5([] { test::run("draw bench-image bench-commands none"); });
    const double texts_by_hand = best_of_5([&] {
        clear(cr);
        for (int i = 0; i < 1000; ++i) {
            TextLayout layout("Text number " + std::to_string(i), display::GetStockFont());
            cairo_save(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            layout.draw(cr, places[static_cast<size_t>(i)].first, places[static_cast<size_t>(i)].second);
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
    });
    std::printf("1,000 texts drawn: draw %.3f s, by hand %.3f s, ratio %.2f\n", drawn, texts_by_hand,
                drawn / texts_by_hand);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
