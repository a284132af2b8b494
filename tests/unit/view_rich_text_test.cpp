// Rich text in the GUI backend: the layout a face's text, paragraph settings and style runs
// give, the metric codes of text-box-metrics, the `handles` block that keeps the layout,
// and the painter, on a headless display with the DejaVu fonts. The program holds the
// backend itself and starts it in place of the module.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/text.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/point.h"
#include "runtime/memory/resource.h"
#include "runtime/io/print-hooks.h"
#include "runtime/text/string-utf8.h"
#include "tests/support/gui-backend.h"
#include "view/backend/text/rich-text.h"
#include "view/backend/text/text-size.h"

namespace zel::test {
namespace {

using display::TextLayout;

class ViewRichText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        ASSERT_TRUE(start_gui_backend());
    }
    void TearDown() override { run("system/view/silent?: false"); }

    static double number(std::string_view source) {
        const Cell value = value_of(source);
        if (value.is(Type::integer)) return integer::get(value);
        if (value.is(Type::float_)) return float_::get(value);
        ADD_FAILURE() << source << " is no number";
        return 0;
    }
    static TextLayout::Caret point_of(std::string_view source) {
        const Cell value = value_of(source);
        EXPECT_TRUE(value.is(Type::point2d)) << source;
        return {point::get(value, 1), point::get(value, 2), 0};
    }
    // The face's layout as the backend keeps it.
    static std::shared_ptr<const gui::rich_text::Layout> layout_of(const char* face) {
        return gui::rich_text::current_layout(value_of(face), false);
    }
    // The 96-DPI font the backend laid the face out with.
    static display::HFONT font_of(const char* face) {
        return value_of(std::string(face) + "/font/state/3").w2;
    }
    // A rich-text face as the layout dialect makes one, from a style name's template.
    static std::string rich_face(const std::string& fields) {
        return "make face! [type: 'rich-text size: 300x60 color: 255.255.255 tabs: none line-spacing: none"
               " handles: none font: make font! [name: \"DejaVu Sans\" size: 12] " +
               fields + "]";
    }

    struct Picture {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    };
    // Paints on a transparent surface, black where no run colours the text.
    template <class Paint>
    static Picture picture(int width, int height, Paint paint) {
        Picture p{std::vector<uint32_t>(static_cast<size_t>(width * height)), width, height};
        cairo_t* cr = display::CreateDCForPixels(p.pixels.data(), width, height, width * 4);
        cairo_set_source_rgb(cr, 0, 0, 0);
        paint(cr);
        display::DeleteDC(cr);
        return p;
    }
};

bool reddish(uint32_t argb) {
    const uint32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    return r > 80 && g * 3 < r && b * 3 < r;
}

bool inside(const std::vector<TextLayout::Box>& boxes, int x, int y) {
    for (const TextLayout::Box& b : boxes)
        if (x >= b.x - 1 && x <= b.x + b.width + 1 && y >= b.y - 1 && y <= b.y + b.height + 1) return true;
    return false;
}

TEST_F(ViewRichText, MetricCodesAnswerAsTheLayersLayout) {
    // é, U+1F600, a, LF, then "bc" at 30 points: the second line is the taller
    run("f: " + rich_face("size: 200x100 text: \"\xC3\xA9\xF0\x9F\x98\x80" "a^/bc\" data: [5x2 30]"));
    const std::string metrics = "system/view/platform/text-box-metrics f ";
    ASSERT_EQ(run(metrics + "0 4"), "2");

    TextLayout expected("\xC3\xA9\xF0\x9F\x98\x80" "a\nbc", font_of("f"));
    gui::apply_paragraph(expected, gui::paragraph_settings(display::DT_WORDBREAK), 200, 100);
    TextLayout::Run big;
    big.start = 4, big.end = 6, big.size = 40.0;
    expected.add_run(big);
    const auto lines = expected.lines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_GT(lines[1].height, lines[0].height + 5);

    for (int index = 0; index <= 8; ++index) {
        const TextLayout::Caret caret = expected.caret_position(static_cast<size_t>(std::max(index - 1, 0)));
        const TextLayout::Caret upper = point_of(metrics + std::to_string(index) + " 0");
        EXPECT_NEAR(upper.x, caret.x, 0.01) << index;
        EXPECT_NEAR(upper.y, caret.y, 0.01) << index;
        const auto boxes = expected.range_boxes(static_cast<size_t>(std::max(index - 1, 0)), 1);
        const TextLayout::Caret lower = point_of(metrics + std::to_string(index) + " 6");
        EXPECT_NEAR(lower.x, caret.x + (boxes.empty() ? 0 : boxes[0].width), 0.01) << index;
        EXPECT_NEAR(lower.y, caret.y + caret.height, 0.01) << index;
    }
    for (const double x : {-5.0, 1.0, 9.0, 20.0, 31.0, 300.0})
        for (const double y : {-5.0, 5.0, 30.0, 50.0, 200.0}) {
            const TextLayout::Hit hit = expected.hit_test_point(x, y);
            const std::string at = std::to_string(x) + "x" + std::to_string(y);
            const std::string point = "as-point2D " + std::to_string(x) + " " + std::to_string(y);
            EXPECT_EQ(number(metrics + "(" + point + ") 1"), hit.index + hit.trailing + 1) << at;
            EXPECT_EQ(number(metrics + "(" + point + ") 5"), hit.index + 1) << at;
        }
    EXPECT_EQ(number(metrics + "3x5 5"), 1);  // a pair is a point too
    // the line of each 1-based position: the line break's goes with the line after it
    const size_t line_of_position[] = {0, 0, 0, 0, 1, 1, 1, 1, 1};
    for (int position = 0; position <= 8; ++position)
        EXPECT_NEAR(number(metrics + std::to_string(position) + " 2"), lines[line_of_position[position]].height,
                    0.01)
            << position;
    const TextLayout::Caret size = point_of(metrics + "0 3");
    EXPECT_NEAR(size.x, expected.extent().width, 0.01);
    EXPECT_NEAR(size.y, expected.extent().height, 0.01);
    EXPECT_EQ(raised(metrics + "1x1 0").id, "invalid-arg");
    EXPECT_EQ(raised(metrics + "0 7").id, "invalid-arg");
}

TEST_F(ViewRichText, StyleRunsDrawAsTheLayersRunsOverTheCharactersTheyName) {
    struct Case {
        const char* text;  // UTF-8
        const char* data;
        std::vector<TextLayout::Run> runs;
    };
    auto run_of = [](size_t start, size_t end, auto set) {
        TextLayout::Run r;
        r.start = start, r.end = end;
        set(r);
        return r;
    };
    auto bold = [](TextLayout::Run& r) { r.bold = true; };
    const Case cases[] = {
        // a range beyond the text styles up to its end
        {"abcdefghij", "[5x100 bold]", {run_of(4, 10, bold)}},
        // the character after an emoji, not the emoji's second half
        {"a\xF0\x9F\x98\x80" "bc", "[3x1 30]", {run_of(2, 3, [](TextLayout::Run& r) { r.size = 40.0; })}},
        // points to pixels of 96 DPI: 12 -> 16
        {"abc", "[1x3 12 2x1 6.0]",
         {run_of(0, 3, [](TextLayout::Run& r) { r.size = 16.0; }),
          run_of(1, 2, [](TextLayout::Run& r) { r.size = 8.0; })}},
        // border changes nothing; the colour and style after underline and border are taken
        {"abc", "[1x3 border 1x3 border 255.0.0 'dash 2x1 underline 0.0.255 'wavy italic]",
         {run_of(1, 2, [](TextLayout::Run& r) { r.underline = r.italic = true; })}},
        {"abcd", "[2x2 0.128.0 strike \"DejaVu Serif\" 0x9 0.0.255.128]",
         {run_of(1, 3,
                 [](TextLayout::Run& r) {
                     r.color = 0xFF008000u, r.strike = true;
                     r.family = "DejaVu Serif";
                 }),
          run_of(0, 4, [](TextLayout::Run& r) { r.color = 0x7F0000FFu; })}},
        // styles before the first range, and a range past the text, style nothing
        {"ab", "[bold 3x4 bold 1x1 italic]", {run_of(0, 1, [](TextLayout::Run& r) { r.italic = true; })}},
        // a word, as well as a tuple, gives a backdrop its colour
        {"ab", "[1x1 backdrop red 2x1 BOLD backdrop 0.0.255 2x1 Italic]",
         {run_of(1, 2, [](TextLayout::Run& r) { r.bold = r.italic = true; })}},
    };
    for (const Case& c : cases) {
        run(std::string("f: ") + rich_face(std::string("text: \"") + c.text + "\" data: " + c.data));
        const auto layout = layout_of("f");
        TextLayout expected(c.text, font_of("f"));
        gui::apply_paragraph(expected, gui::paragraph_settings(display::DT_WORDBREAK), 300, 60);
        for (const TextLayout::Run& r : c.runs) expected.add_run(r);
        const Picture styled = picture(300, 60, [&](cairo_t* cr) { layout->text.draw(cr, 0, 0); });
        const Picture wanted = picture(300, 60, [&](cairo_t* cr) { expected.draw(cr, 0, 0); });
        EXPECT_EQ(styled.pixels, wanted.pixels) << c.data;
        EXPECT_NEAR(layout->text.extent().width, expected.extent().width, 0.01) << c.data;
    }
    const auto backdrops = layout_of("f")->backdrops;
    ASSERT_EQ(backdrops.size(), 2u);
    EXPECT_EQ(backdrops[0].start, 0u);
    EXPECT_EQ(backdrops[0].argb, 0xFFFF0000u);
    EXPECT_EQ(backdrops[1].start, 1u);
    EXPECT_EQ(backdrops[1].argb, 0xFF0000FFu);
}

TEST_F(ViewRichText, AFaultInTheStylesIsADrawErrorAtItsValue) {
    struct Case {
        const char* data;
        int at;  // the index of the value the error names
    };
    const Case cases[] = {{"[1x2 bold foo]", 3},
                          {"[1x2 backdrop]", 3},  // past the end
                          {"[1x2 backdrop 1.5]", 3},
                          {"[1x2 [bold]]", 2},
                          {"[1x2 none]", 2}};
    for (const Case& c : cases) {
        run(std::string("f: ") + rich_face(std::string("text: \"abc\" data: ") + c.data));
        EXPECT_EQ(run("e: try [system/view/platform/text-box-metrics f 0 4] reduce [e/id index? e/arg1]"),
                  "[draw-invalid " + std::to_string(c.at) + "]")
            << c.data;
    }
    // silent: nothing raised, and the runs read before the fault stay
    run(std::string("system/view/silent?: true f: ") + rich_face("text: \"ab\" data: [1x1 bold 2x1 foo]"));
    EXPECT_EQ(run("system/view/platform/text-box-metrics f 0 4"), "1");
    TextLayout plain("ab", font_of("f"));
    EXPECT_GT(layout_of("f")->text.caret_position(1).x, plain.caret_position(1).x);
    // in catch mode the error is printed and the layout made
    run("system/view/silent?: false");
    static std::string printed;
    stdio::add_print_hook([](const Cell& text, bool) { printed += unicode::utf8_of(text); });
    const auto caught = gui::rich_text::layout_face(value_of("f"), true);
    EXPECT_NE(printed.find("DRAW - invalid input at:"), std::string::npos) << printed;
    EXPECT_GT(caught->text.caret_position(1).x, plain.caret_position(1).x);
    // the painter then paints nothing, and says so to the walk that asked
    const Picture none = picture(300, 60, [](cairo_t* cr) {
        EXPECT_FALSE(gui::rich_text::paint_face(cr, value_of("f"), 0, 0, true));
    });
    EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0u), 300 * 60);
    run("f/data: [1x1 bold]");
    const Picture some = picture(300, 60, [](cairo_t* cr) {
        EXPECT_TRUE(gui::rich_text::paint_face(cr, value_of("f"), 0, 0, true));
    });
    EXPECT_LT(std::count(some.pixels.begin(), some.pixels.end(), 0u), 300 * 60);
}

TEST_F(ViewRichText, TheHandlesBlockKeepsOneLayoutAndItsFlagSaysWhenToMakeItAgain) {
    run("f: " + rich_face("text: \"abc\""));
    ASSERT_EQ(run("system/view/platform/text-box-metrics f 0 4"), "1");
    EXPECT_EQ(run("reduce [length? f/handles type? f/handles/1 type? f/handles/2 f/handles/3"
                  " same? f/handles/3 f/text f/handles/4]"),
              "[4 handle! handle! \"abc\" false false]");
    const Cell first = value_of("f/handles/1");
    const double three = number("first system/view/platform/text-box-metrics f 0 3");

    // a change marks the layout stale: the next query lays the new text out in the same entry
    run("f/text: \"abcabc\"");
    EXPECT_EQ(run("f/handles/4"), "true");
    EXPECT_GT(number("first system/view/platform/text-box-metrics f 0 3"), three * 1.5);
    EXPECT_EQ(value_of("f/handles/1").w3, first.w3);
    EXPECT_EQ(run("reduce [f/handles/3 f/handles/4]"), "[\"abcabc\" false]");
    // without the flag the kept layout answers
    run("f/text: \"abc\" f/handles/4: false");
    EXPECT_GT(number("first system/view/platform/text-box-metrics f 0 3"), three * 1.5);
    // size-text asks for a new layout
    EXPECT_NEAR(number("first size-text f"), three, 0.01);

    // layouts replaced are released: the entries of the kind stay as many
    u32 kind = 0;
    for (u32 k = 1; k <= resource::max_kinds && !kind; ++k)
        if (resource::kind_name(k) && std::strcmp(resource::kind_name(k), "rich-text") == 0) kind = k;
    ASSERT_NE(kind, 0u);
    static size_t count;
    auto live = [kind] {
        count = 0;
        resource::for_each_of_kind(kind, [](void*) { ++count; });
        return count;
    };
    const size_t before = live();
    run("loop 200 [f/handles/4: true system/view/platform/text-box-metrics f 0 4]");
    EXPECT_EQ(live(), before);

    // a face without the field is laid out at each query
    EXPECT_EQ(run("g: make face! [type: 'rich-text text: \"ab\"] system/view/platform/text-box-metrics g 0 4"), "1");
    EXPECT_EQ(run("g/text: \"a^/b\" system/view/platform/text-box-metrics g 0 4"), "2");
}

TEST_F(ViewRichText, FacesThatDifferInOneSettingEachLayTheSameTextOutByTheirOwn) {
    // Each pair of faces holds the same text in the same font and differs in one setting; the
    // query reads what that setting changes. Each face is laid out again after the other was.
    struct Case {
        const char* first;
        const char* second;
        const char* query;  // on the face f
    };
    const Case cases[] = {
        {"size: 300x60", "size: 40x60", "system/view/platform/text-box-metrics f 0 4"},
        {"font: make font! [name: \"DejaVu Sans\" size: 12]", "font: make font! [name: \"DejaVu Sans\" size: 24]",
         "system/view/platform/text-box-metrics f 0 3"},
        {"tabs: 50", "tabs: 120", "system/view/platform/text-box-metrics f 4 0"},
        {"line-spacing: 40", "line-spacing: 60", "system/view/platform/text-box-metrics f 0 3"},
        {"para: make para! [align: 'left]", "para: make para! [align: 'right]",
         "system/view/platform/text-box-metrics f 1 0"},
        {"data: []", "data: [1x2 bold 3x9 40]", "system/view/platform/text-box-metrics f 0 3"},
    };
    for (const Case& c : cases) {
        // one font, unless the case gives its own
        const std::string font = "font: shared-font ", text = " text: \"ab^-cd efgh^/ijkl mnop\"";
        run("shared-font: make font! [name: \"DejaVu Sans\" size: 12]");
        run("a: " + rich_face(font + c.first + text) + " b: " + rich_face(font + c.second + text));
        std::string answers[2][2];
        for (int round = 0; round < 2; ++round)
            for (int face = 0; face < 2; ++face) {
                run(std::string("f: ") + (face ? "b" : "a") + " f/handles/4: true");
                answers[round][face] = run(c.query);
            }
        EXPECT_NE(answers[0][0], answers[0][1]) << c.second;
        EXPECT_EQ(answers[1][0], answers[0][0]) << c.first;
        EXPECT_EQ(answers[1][1], answers[0][1]) << c.second;
    }
    // a base face's text is centred in its box, a rich-text face's starts at its top left
    run("r: " + rich_face("text: \"ab\"") + " s: make face! [type: 'base size: 300x60 text: \"ab\" font: r/font]");
    const auto rich = gui::rich_text::layout_face(value_of("r"), false);
    const auto base = gui::rich_text::layout_face(value_of("s"), false);
    EXPECT_NEAR(rich->text.caret_position(0).x, 0, 0.01);
    EXPECT_GT(base->text.caret_position(0).x, 100);
    // the font's colour is the text's
    run("f: " + rich_face("text: \"MMMM\""));
    for (const char* color : {"255.0.0", "0.0.255", "255.0.0"}) {
        run(std::string("f/font/color: ") + color);
        const auto layout = gui::rich_text::layout_face(value_of("f"), false);
        const Picture p = picture(80, 30, [&layout](cairo_t* cr) { gui::rich_text::paint(cr, *layout, 0, 0); });
        EXPECT_EQ(std::any_of(p.pixels.begin(), p.pixels.end(), reddish), color[0] == '2') << color;
    }
}

TEST_F(ViewRichText, OnlyRichTextFacesWithAStringAreMeasured) {
    EXPECT_EQ(run("e: try [system/view/platform/text-box-metrics make face! [type: 'base text: \"a\"] 0 4]"
                  " reduce [e/id e/arg1]"),
              "[face-type base]");
    EXPECT_EQ(run("system/view/platform/text-box-metrics make face! [type: 'rich-text] 0 4"), "none");
    EXPECT_EQ(run("system/view/platform/text-box-metrics make face! [type: 'rich-text text: 'ab] 0 3"), "none");
}

TEST_F(ViewRichText, ParagraphSettingsPlaceTheTextInTheFacesBox) {
    struct Case {
        const char* face;
        double x_room, y_room;  // the share of the box's spare room before the text
    };
    const Case cases[] = {
        {"type: 'rich-text", 0, 0},
        {"type: 'rich-text para: make para! [align: 'right v-align: 'bottom]", 1, 1},
        {"type: 'rich-text para: make para! [align: 'center v-align: 'middle]", 0.5, 0.5},
        // another face's text is centred without a para
        {"type: 'base", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        run(std::string("f: make face! [size: 200x100 text: \"ab\" ") + c.face + "]");
        const auto layout = gui::rich_text::layout_face(value_of("f"), false);
        const TextLayout::Box extent = layout->text.extent();
        const TextLayout::Caret caret = layout->text.caret_position(0);
        EXPECT_NEAR(caret.x, (200.5 - extent.width) * c.x_room, 0.6) << c.face;
        EXPECT_NEAR(caret.y, (100.5 - extent.height) * c.y_room, 0.6) << c.face;
    }
    // tab stops every `tabs`, lines `line-spacing` apart
    run("f: " + rich_face("text: \"a^-b^/c\" tabs: 50 line-spacing: 40"));
    const auto spaced = layout_of("f");
    EXPECT_NEAR(spaced->text.caret_position(2).x, 50, 0.01);
    const auto lines = spaced->text.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[1].baseline - lines[0].baseline, 40, 0.01);
}

TEST_F(ViewRichText, DrawnTextShowsRunsOnlyWhereTheLayerPlacesTheirCharacters) {
    run("f: rtd-layout/with [\"ab\" b \"cd\" /b red \"ef\"] " + rich_face(""));
    ASSERT_EQ(run("f/data"), "[\n    3x2 bold\n    5x2 255.0.0\n]");
    const auto layout = layout_of("f");
    const auto ef = layout->text.range_boxes(4, 2);
    ASSERT_FALSE(ef.empty());

    // drawn by the draw dialect's text command, over the face's white colour box
    run("img: draw 300x60 [pen black text 0x0 f]");
    const Node image = as_series(value_of("img")).node;
    const uint32_t* drawn = reinterpret_cast<const uint32_t*>(imaging::premultiplied(image));
    int red = 0, inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint32_t pixel = drawn[y * 300 + x];
            if ((pixel & 0xFFFFFFu) != 0xFFFFFFu) ++inked;
            if (!reddish(pixel)) continue;
            ++red;
            EXPECT_TRUE(inside(ef, x, y)) << x << "x" << y;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(inked, red * 2);

    // the bold run is wider than the same letters plain
    TextLayout plain("abcdef", font_of("f"));
    EXPECT_GT(layout->text.range_boxes(2, 2).at(0).width, plain.range_boxes(2, 2).at(0).width + 0.5);
}

TEST_F(ViewRichText, ABackdropFillsItsCharactersBoxBeforeTheText) {
    run("f: rtd-layout/with [\"ab\" bg 0.0.255 \"cd\" /bg \"ef\"] " + rich_face(""));
    const auto layout = layout_of("f");
    const TextLayout::Box box = layout->text.range_boxes(2, 2).at(0);
    const Picture p = picture(300, 60, [&](cairo_t* cr) { gui::rich_text::paint(cr, *layout, 10, 5); });
    auto blue = [](uint32_t argb) { return argb == 0xFF0000FFu; };
    auto dark = [](uint32_t argb) { return argb >> 24 == 0xFF && (argb & 0xFF) < 0x40; };
    int blue_pixels = 0, letter_pixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool in_box = x >= box.x + 10 - 1 && x <= box.x + box.width + 10 + 1 && y >= box.y + 5 - 1 &&
                                y <= box.y + box.height + 5 + 1;
            if (blue(p.at(x, y))) ++blue_pixels;
            if (in_box && dark(p.at(x, y))) ++letter_pixels;
            EXPECT_TRUE(in_box || !blue(p.at(x, y))) << x << "x" << y;
        }
    // the box is blue where the black letters, drawn over it, leave it
    EXPECT_GT(blue_pixels, static_cast<int>(box.width * box.height * 0.6));
    EXPECT_GT(letter_pixels, 10);
    EXPECT_TRUE(blue(p.at(static_cast<int>(box.x + 11), static_cast<int>(box.y + 6))));
    EXPECT_TRUE(blue(p.at(static_cast<int>(box.x + box.width + 9), static_cast<int>(box.y + box.height + 4))));
}

TEST_F(ViewRichText, LineQueriesOfTheRichTextObject) {
    run("f: rtd-layout/with [\"a\"] " + rich_face("size: 100x300"));
    EXPECT_EQ(run("rich-text/line-count? f"), "1");
    run("words: copy [] loop 60 [append words \"word \"] rtd-layout/with words f");
    EXPECT_GT(number("rich-text/line-count? f"), 1);
    run("g: rtd-layout/with [\"ab\"] " + rich_face(""));
    run("h: rtd-layout/with [\"a\" font 32 \"b\" /font] " + rich_face(""));
    EXPECT_GT(number("rich-text/line-height? h 2"), number("rich-text/line-height? g 2") + 10);
}

}  // namespace
}  // namespace zel::test
