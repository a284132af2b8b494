// Text on Pango: fonts, layouts in character indices, hit tests, carets, lines and the
// DrawText measuring, with the DejaVu faces the test machines install.
#include <gtest/gtest.h>

#include <algorithm>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/display/text.h"

namespace zel::display {
namespace {

// Checks text layout against exact expectations, mostly by building a TextLayout from UTF-8 text
// and a font and asking it for carets, lines, boxes and hits. The monospaced face makes expected
// positions plain multiples of one measured cell, so no test depends on a particular pixel
// advance. Drawing is judged by reading the alpha of image surfaces, and wrapping by laying the
// same text out with Pango directly. Fonts come from this helper, where a negative height gives
// the em size in pixels, and a handle stays in use until the test deletes it.
HFONT font(const char16_t* face, int height, int weight = FW_NORMAL) {
  return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

TEST(DisplayText, MonospaceCaretAdvancesOneCellPerCharacter) {
  HFONT mono = font(u"DejaVu Sans Mono", -16);
  TextLayout layout("abcdef", mono);
  // The other expectations are multiples of this first advance, so the test holds for whatever
  // width the face has.
  double advance = layout.caret_position(1).x;
  EXPECT_GT(advance, 5.0);
  EXPECT_NEAR(layout.caret_position(3).x, 3 * advance, 0.01);
  // The trailing edge of character 2 is the leading edge of character 3, hence three advances and
  // not two.
  EXPECT_NEAR(layout.caret_position(2, true).x, 3 * advance, 0.01);
  EXPECT_NEAR(layout.extent().width, 6 * advance, 0.01);
  DeleteFont(mono);
}

TEST(DisplayText, HitTestsAndCaretsCountCharactersNotBytes) {
  HFONT sans = font(u"DejaVu Sans", -20);
  // Seven bytes but three characters: two bytes, four bytes and one byte. An index that counted
  // bytes would go wrong from the second character on.
  TextLayout layout("\xC3\xA9\xF0\x9F\x98\x80" "a", sans);  // é, U+1F600, a
  ASSERT_EQ(layout.length(), 3u);
  double x[4];
  // Position 3 is one past the last character and gives the end of the text.
  for (size_t i = 0; i < 4; ++i) x[i] = layout.caret_position(i).x;
  EXPECT_EQ(x[0], 0);
  EXPECT_LT(x[0], x[1]);
  EXPECT_LT(x[1], x[2]);
  EXPECT_LT(x[2], x[3]);
  // Half the caret's height keeps the probes inside the line vertically, so only x decides each
  // result.
  double middle_y = layout.caret_position(0).height / 2;
  // One pixel before x[2] lies in the right half of character 1, so it gives index 1 with trailing
  // set. Fifty pixels past the end still names the nearest character, 2, on its trailing side, but
  // reports that the point is not inside.
  struct Case {
    double x;
    size_t index;
    bool trailing, inside;
  } cases[] = {
      {x[0] + 1, 0, false, true},
      {x[1] + 1, 1, false, true},
      {x[2] - 1, 1, true, true},
      {x[2] + 1, 2, false, true},
      {x[3] + 50, 2, true, false},
  };
  for (const Case& c : cases) {
    TextLayout::Hit hit = layout.hit_test_point(c.x, middle_y);
    EXPECT_EQ(hit.index, c.index) << c.x;
    EXPECT_EQ(hit.trailing, c.trailing) << c.x;
    EXPECT_EQ(hit.inside, c.inside) << c.x;
  }
  // The arguments are a start and a length: one character from index 1 gives one box from x[1] to
  // x[2]. A range that starts at the end of the text, at 3, gives no box.
  auto boxes = layout.range_boxes(1, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x, x[1], 0.01);
  EXPECT_NEAR(boxes[0].width, x[2] - x[1], 0.01);
  EXPECT_TRUE(layout.range_boxes(3, 5).empty());
  // Bytes that are not UTF-8 are mended, not read beyond.
  TextLayout broken("a\xFF" "b", sans);
  // The invalid byte counts as one character between a and b, so later indices stay in step.
  EXPECT_EQ(broken.length(), 3u);
  // A lone surrogate as a string writes it (three bytes) stays one character.
  TextLayout surrogate("a\xED\xB2\x80" "b", sans);
  EXPECT_EQ(surrogate.length(), 3u);
  // The b after the surrogate must still have a width of its own, which shows that the text was
  // not cut off at the odd bytes.
  EXPECT_GT(surrogate.caret_position(3).x, surrogate.caret_position(2).x);
  DeleteFont(sans);
}

TEST(DisplayText, WrappingLinesSpacingAlignmentAndTabs) {
  HFONT mono = font(u"DejaVu Sans Mono", -10);
  TextLayout probe("x", mono);
  // One cell is the unit for the expected positions below; the probe also supplies the height of a
  // line.
  double cell = probe.caret_position(1).x;
  TextLayout layout("one two three", mono);
  // Eight cells hold "one two " exactly. The remaining five characters, "three", go to the second
  // line, which therefore starts at index 8.
  layout.set_width(cell * 8);
  layout.set_wrap(TextLayout::Wrap::word);
  auto lines = layout.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].start, 0u);
  EXPECT_EQ(lines[0].length, 8u);  // "one two " with its break
  EXPECT_EQ(lines[1].start, 8u);
  EXPECT_EQ(lines[1].length, 5u);
  // The spacing is the distance from one baseline to the next, not an extra gap. The caret at
  // character 8, the first of line two, has to move down with it.
  layout.set_line_spacing(30);
  lines = layout.lines();
  EXPECT_NEAR(lines[1].baseline - lines[0].baseline, 30, 0.01);
  EXPECT_NEAR(layout.caret_position(8).y - layout.caret_position(0).y, 30, 0.01);
  // The width stays set, so this shows that it is the wrap mode that breaks the lines.
  layout.set_wrap(TextLayout::Wrap::none);
  EXPECT_EQ(layout.lines().size(), 1u);

  TextLayout centred("ab", mono);
  centred.set_width(cell * 10);
  centred.set_alignment(TextLayout::Align::center);
  // Two cells of text in ten leave eight free, and half of those, four, lie to the left.
  EXPECT_NEAR(centred.caret_position(0).x, cell * 4, 0.01);

  // A box places the text: across it by the alignment when nothing wraps, down it by the
  // vertical alignment. Every answer moves with the text, the drawing too.
  struct Placement {
    TextLayout::Align align;
    TextLayout::Vertical vertical;
    // The box's size, then the left and top edges the text should get within it.
    double width, height, left, top;
  };
  const double line = probe.extent().height, wide = 2 * cell;
  // A box side of 0 places nothing along that axis, so right and bottom in a 0x0 box stay at the
  // origin. In a box half a line high, centring gives (line / 2 - line) / 2 = -line / 4: the text
  // sticks out equally above and below.
  const Placement placements[] = {
      {TextLayout::Align::left, TextLayout::Vertical::top, 100, 100, 0, 0},
      {TextLayout::Align::center, TextLayout::Vertical::center, 100, 100, (100 - wide) / 2, (100 - line) / 2},
      {TextLayout::Align::right, TextLayout::Vertical::bottom, 100, 100, 100 - wide, 100 - line},
      {TextLayout::Align::right, TextLayout::Vertical::bottom, 0, 0, 0, 0},
      {TextLayout::Align::justify, TextLayout::Vertical::center, 100, line / 2, 0, -line / 4}};
  for (const Placement& p : placements) {
    TextLayout placed("ab", mono);
    placed.set_alignment(p.align);
    placed.set_box(p.width, p.height, p.vertical);
    const std::string box = std::to_string(p.width) + "x" + std::to_string(p.height);
    EXPECT_NEAR(placed.extent().x, p.left, 0.01) << box;
    EXPECT_NEAR(placed.extent().y, p.top, 0.01) << box;
    EXPECT_NEAR(placed.caret_position(1).x, p.left + cell, 0.01) << box;
    EXPECT_NEAR(placed.caret_position(1).y, p.top, 0.01) << box;
    EXPECT_NEAR(placed.range_boxes(1, 1).at(0).x, p.left + cell, 0.01) << box;
    EXPECT_NEAR(placed.range_boxes(1, 1).at(0).y, p.top, 0.01) << box;
    EXPECT_NEAR(placed.lines().at(0).top, p.top, 0.01) << box;
    // 1.2 cells from the left edge falls early in the second character, at half the height of the
    // line.
    EXPECT_EQ(placed.hit_test_point(p.left + cell * 1.2, p.top + line / 2).index, 1u) << box;
    // One pixel above the text is outside even where the box still covers that point: the hit goes
    // by the text, not by the box.
    EXPECT_FALSE(placed.hit_test_point(p.left + cell, p.top - 1).inside) << box;
  }
  // lines of a centred text are centred each, within the box
  TextLayout two("a\nabc", mono);
  two.set_alignment(TextLayout::Align::center);
  two.set_box(100, 0, TextLayout::Vertical::top);
  EXPECT_NEAR(two.caret_position(0).x, (100 - cell) / 2, 0.01);
  // The line break is character 1, so the second line starts at index 2. Its three cells are
  // centred on their own, not lined up with the first line.
  EXPECT_NEAR(two.caret_position(2).x, (100 - 3 * cell) / 2, 0.01);
  // a wrapping text is aligned within its own width
  TextLayout wrapped("ab", mono);
  wrapped.set_alignment(TextLayout::Align::right);
  wrapped.set_width(50);
  wrapped.set_box(100, 0, TextLayout::Vertical::top);
  // The right edge is the wrapping width of 50, not the box's 100, so two cells of text start at
  // 50 - wide.
  EXPECT_NEAR(wrapped.caret_position(0).x, 50 - wide, 0.01);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 100);
  cairo_t* cr = cairo_create(surface);
  TextLayout low("ab", mono);
  low.set_box(0, 100, TextLayout::Vertical::bottom);
  low.draw(cr, 0, 0);
  // Cairo must finish its pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Stays -1 if nothing is drawn, which then fails the check below instead of passing for text in
  // the right place. A pixel counts as inked when its fourth byte, the alpha on a little-endian
  // machine, is not zero.
  int first_inked = -1;
  for (int y = 0; y < 100 && first_inked < 0; ++y)
    for (int x = 0; x < 20; ++x)
      if (data[y * stride + x * 4 + 3]) first_inked = y;
  EXPECT_GE(first_inked, static_cast<int>(100 - line));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  TextLayout tabbed("a\tb", mono);
  tabbed.set_tabs({100});
  // Character 2 is the b after the tab, so it starts at the tab stop.
  EXPECT_NEAR(tabbed.caret_position(2).x, 100, 0.01);

  TextLayout styled("abcd", mono);
  double plain = styled.extent().width;
  // The first two values are the start and the end, the end not included, and the last is the font
  // size. Characters 1 and 2 are set at 20 in a font of 10, which makes the whole text wider.
  styled.add_run({1, 3, 0xFFFF0000u, {}, {}, {}, {}, {}, {}, 20.0});
  EXPECT_GT(styled.extent().width, plain);
  EXPECT_NEAR(styled.caret_position(1).x, cell, 0.01);  // before the run: unchanged
  DeleteFont(mono);
}

// The lines, extent, carets and hits of a layout with a wrapping width, against Pango's own
// layout of the text with that width (at 96 DPI, metrics unhinted, as the layer measures):
// texts that fit and that wrap, trailing spaces past the width, right-to-left and mixed
// lines, paragraphs, tabs, other alignments, and a run that widens a text already measured.
TEST(DisplayText, AWrappingWidthLaysTheTextOutAsPangoDoesWithIt) {
  HFONT mono = font(u"DejaVu Sans Mono", -16);
  const double cell = TextLayout("x", mono).caret_position(1).x;
  struct Case {
    const char* text;  // UTF-8
    double cells;      // the width
    TextLayout::Align align;
    // `widened` adds a larger run only after the layout has been measured once.
    bool tabs, widened;
  };
  const Case cases[] = {
      {"line 1 of the output", 40, TextLayout::Align::left, false, false},
      {"line 1 of the output", 20, TextLayout::Align::left, false, false},
      {"line 1 of the output", 8, TextLayout::Align::left, false, false},
      {"trailing      ", 10, TextLayout::Align::left, false, false},
      {"x\ny, a paragraph longer than the width", 12, TextLayout::Align::left, false, false},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", 40, TextLayout::Align::left, false, false},
      {"abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def", 40, TextLayout::Align::left, false, false},
      {"a\tb\tc", 40, TextLayout::Align::left, true, false},
      {"", 10, TextLayout::Align::left, false, false},
      {"abc", 40, TextLayout::Align::center, false, false},
      {"abc", 40, TextLayout::Align::justify, false, false},
      {"one two three", 14, TextLayout::Align::left, false, true},
  };
  // Both layouts have to measure in the same context: another resolution or other hinting would
  // change the widths, and the comparisons below allow no visible difference.
  PangoContext* context = measuring_context();
  const auto px = [](int units) { return units / static_cast<double>(PANGO_SCALE); };
  for (const Case& c : cases) {
    const std::string text = c.text;
    // Start 9 and end 13 count characters here and bytes in the Pango attribute below. They agree
    // because this text is ASCII.
    const TextLayout::Run widening{9, 13, {}, {}, {}, {}, {}, {}, {}, 40.0};
    TextLayout laid(text, mono);
    laid.set_alignment(c.align);
    laid.set_width(cell * c.cells);
    laid.set_wrap(TextLayout::Wrap::word);
    if (c.tabs) laid.set_tabs({cell * 5});
    if (c.widened) {
      // Asking for the lines makes the layout measure itself before the run arrives, so an answer
      // kept from this moment would show up as wrong below.
      ASSERT_EQ(laid.lines().size(), 1u) << text;  // measured before the run
      laid.add_run(widening);
    }

    PangoLayout* pango = pango_layout_new(context);
    pango_layout_set_text(pango, text.data(), static_cast<int>(text.size()));
    pango_layout_set_font_description(pango, font_description(mono));
    // Breaks at words, and within a word only where it does not fit a line by itself. This is what
    // the layer's word wrap is held to.
    pango_layout_set_wrap(pango, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(pango, static_cast<int>(std::lround(cell * c.cells * PANGO_SCALE)));
    // Justified text is left-aligned with the justify flag on the next line, since Pango keeps
    // justification apart from alignment.
    pango_layout_set_alignment(pango, c.align == TextLayout::Align::center ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(pango, c.align == TextLayout::Align::justify);
    if (c.tabs) {
      PangoTabArray* tabs = pango_tab_array_new(1, FALSE);
      // The array was made with FALSE, so its positions are in Pango units and the pixel value has
      // to be scaled.
      pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, static_cast<int>(std::lround(cell * 5 * PANGO_SCALE)));
      pango_layout_set_tabs(pango, tabs);
      pango_tab_array_free(tabs);
    }
    if (c.widened) {
      PangoAttrList* list = pango_attr_list_new();
      PangoAttribute* size = pango_attr_size_new_absolute(40 * PANGO_SCALE);
      size->start_index = 9, size->end_index = 13;
      // The list takes ownership of the attribute, and the layout holds its own reference to the
      // list, so only the list is released here.
      pango_attr_list_insert(list, size);
      pango_layout_set_attributes(pango, list);
      pango_attr_list_unref(list);
    }
    // Pango counts bytes and TextLayout counts characters, so Pango's indices are converted before
    // they are compared.
    const auto character = [&text](int byte) {
      return static_cast<size_t>(g_utf8_pointer_to_offset(text.data(), text.data() + byte));
    };

    const std::vector<TextLayout::Line> lines = laid.lines();
    // The loop below steps Pango's iterator once for each of our lines, so a different count must
    // stop the test here.
    ASSERT_EQ(static_cast<int>(lines.size()), pango_layout_get_line_count(pango)) << text;
    PangoLayoutIter* it = pango_layout_get_iter(pango);
    for (const TextLayout::Line& line : lines) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      EXPECT_EQ(line.start, character(pango_layout_iter_get_line_readonly(it)->start_index)) << text;
      EXPECT_DOUBLE_EQ(line.top, px(logical.y)) << text;
      EXPECT_DOUBLE_EQ(line.width, px(logical.width)) << text;
      EXPECT_DOUBLE_EQ(line.baseline, px(pango_layout_iter_get_baseline(it))) << text;
      pango_layout_iter_next_line(it);
    }
    pango_layout_iter_free(it);
    PangoRectangle logical;
    pango_layout_get_extents(pango, nullptr, &logical);
    const TextLayout::Box extent = laid.extent();
    EXPECT_DOUBLE_EQ(extent.x, px(logical.x)) << text;
    EXPECT_DOUBLE_EQ(extent.width, px(logical.width)) << text;
    EXPECT_DOUBLE_EQ(extent.height, px(logical.height)) << text;
    // Runs one past the last character to compare the end position too. `byte` moves a whole UTF-8
    // character at a time and stops at the end of the text, so an empty text is compared at
    // position 0 only.
    for (size_t i = 0, byte = 0; i <= laid.length(); ++i) {
      PangoRectangle strong;
      // Where directions meet there are two cursor places; the caret is compared with the strong
      // one.
      pango_layout_get_cursor_pos(pango, static_cast<int>(byte), &strong, nullptr);
      const TextLayout::Caret caret = laid.caret_position(i);
      EXPECT_DOUBLE_EQ(caret.x, px(strong.x)) << text << " " << i;
      EXPECT_DOUBLE_EQ(caret.y, px(strong.y)) << text << " " << i;
      if (byte < text.size()) byte = static_cast<size_t>(g_utf8_next_char(text.data() + byte) - text.data());
    }
    // The grid goes from 5 pixels left of the text to 5 cells past the width and almost 20 pixels
    // below it, in half cells, so it hits both halves of characters and also points outside.
    for (double x = -5; x < cell * (c.cells + 5); x += cell / 2)
      for (double y = 2; y < px(logical.height) + 20; y += 7) {
        int byte = 0, trailing = 0;
        const bool inside = pango_layout_xy_to_index(pango, static_cast<int>(std::lround(x * PANGO_SCALE)),
                                                     static_cast<int>(std::lround(y * PANGO_SCALE)), &byte, &trailing);
        const TextLayout::Hit hit = laid.hit_test_point(x, y);
        EXPECT_EQ(hit.inside, inside) << text << " " << x << "x" << y;
        EXPECT_EQ(hit.index, std::min(character(byte), laid.length())) << text << " " << x << "x" << y;
      }
    g_object_unref(pango);
  }
  DeleteFont(mono);
}

TEST(DisplayText, FontsRecordsAndMetrics) {
  LOGFONT asked;
  asked.lfHeight = -14;
  asked.lfWeight = FW_BOLD;
  asked.lfItalic = 1;
  asked.lfFaceName = u"DejaVu Serif";
  HFONT f = CreateFontIndirect(asked);
  LOGFONT back;
  ASSERT_TRUE(GetObject(f, &back));
  EXPECT_EQ(back.lfFaceName, u"DejaVu Serif");
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  const PangoFontDescription* d = font_description(f);
  ASSERT_NE(d, nullptr);
  // A height of -14 asks for an em of 14 pixels, which the description holds in Pango units.
  EXPECT_EQ(pango_font_description_get_size(d), 14 * PANGO_SCALE);
  EXPECT_EQ(pango_font_description_get_style(d), PANGO_STYLE_ITALIC);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(f, &tm));
  EXPECT_GT(tm.tmAscent, tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 14);
  EXPECT_TRUE(DeleteFont(f));
  // Once deleted, the handle is refused: a second delete, reading the record and measuring with it
  // all report failure.
  EXPECT_FALSE(DeleteFont(f));
  EXPECT_FALSE(GetObject(f, &back));
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32(f, u"x", &size));
}

TEST(DisplayText, DrawTextMeasuresWrapsAndDrawsInsideItsRectangle) {
  HFONT mono = font(u"DejaVu Sans Mono", -12);
  SIZE one;
  ASSERT_TRUE(GetTextExtentPoint32(mono, u"hello", &one));
  RECT r{10, 20, 1000, 1000};
  // With DT_CALCRECT nothing is drawn, so no context is needed. The rectangle is resized to the
  // text, and the returned height must agree with it.
  int height = DrawText(nullptr, u"hello", &r, DT_CALCRECT | DT_SINGLELINE, mono);
  EXPECT_EQ(r.width(), one.cx);
  EXPECT_EQ(r.height(), height);
  // Exactly one word wide, so three words need three lines. The check allows one pixel for
  // rounding.
  RECT narrow{0, 0, one.cx, 1000};
  int wrapped = DrawText(nullptr, u"hello hello hello", &narrow, DT_CALCRECT | DT_WORDBREAK, mono);
  EXPECT_GE(wrapped, 3 * height - 1);
  SIZE pair;
  GetTextExtentPoint32(mono, u"\xD83D\xDE00", &pair);  // a surrogate pair is one character
  EXPECT_GT(pair.cx, 0);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 40);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Twenty wide letters need far more than 50 pixels, and the surface goes on to 100, so drawing
  // past the rectangle would leave ink in the right half.
  RECT box{0, 0, 50, 40};
  DrawText(cr, u"WWWWWWWWWWWWWWWWWWWW", &box, DT_SINGLELINE | DT_VCENTER, mono);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  int inked_inside = 0, inked_outside = 0;
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (data[y * stride + x * 4 + 3]) (x < 50 ? inked_inside : inked_outside)++;
  // Proves that text was drawn at all; without it, an empty picture would pass the check for ink
  // outside.
  EXPECT_GT(inked_inside, 50);
  EXPECT_EQ(inked_outside, 0);
  cairo_surface_destroy(s);
  DeleteFont(mono);
}

// The quick width of a line, its characters' advances summed: as wide as the laid-out
// text give or take a pixel a character (kerning), the same however often it is asked,
// a surrogate pair one character, nothing for an unknown font.
TEST(DisplayText, AdvanceWidthsSumTheCharactersAdvances) {
  HFONT sans = font(u"DejaVu Sans", -12), mono = font(u"DejaVu Sans Mono", -12);
  for (const char16_t* text : {u"Hello, world", u"AVAVAV To", u"item number 100000"}) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    SIZE laid;
    ASSERT_TRUE(GetTextExtentPoint32(sans, text, &laid));
    const LONG quick = advance_width(sans, text);
    // The tolerance is one pixel for each UTF-16 unit of the text, which leaves room for kerning
    // and rounding.
    EXPECT_NEAR(quick, laid.cx, static_cast<double>(std::char_traits<char16_t>::length(text)));
    EXPECT_EQ(advance_width(sans, text), quick);
  }
  // A monospaced font's characters all advance alike.
  EXPECT_EQ(advance_width(mono, u"iiii"), advance_width(mono, u"WWWW"));
  // Two pairs are twice one pair, give or take a pixel of rounding.
  EXPECT_NEAR(2 * advance_width(mono, u"\xD83D\xDE00"), advance_width(mono, u"\xD83D\xDE00\xD83D\xDE00"), 1);
  EXPECT_EQ(advance_width(mono, u""), 0);
  DeleteFont(mono);
  // The font was deleted on the line before, so widths already worked out for it must not be
  // handed out any more.
  EXPECT_EQ(advance_width(mono, u"x"), 0);
  DeleteFont(sans);
}

// One unbroken line placed across its rectangle as the flags say: the ink's left edge and
// right edge, for left, centred and right-aligned text, and for a centred line that wraps.
TEST(DisplayText, DrawTextAlignsALineWithinItsRectangle) {
  HFONT mono = font(u"DejaVu Sans Mono", -12);
  SIZE one;
  ASSERT_TRUE(GetTextExtentPoint32(mono, u"hi", &one));
  struct Case {
    UINT format;
    double left;  // where the ink should start, give or take 3 pixels
  } cases[] = {
      {DT_SINGLELINE, 0},
      {DT_SINGLELINE | DT_CENTER, (200.0 - one.cx) / 2},
      {DT_SINGLELINE | DT_RIGHT, 200.0 - one.cx},
      {DT_CENTER | DT_WORDBREAK, (200.0 - one.cx) / 2},
  };
  for (const Case& c : cases) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 30);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    RECT box{0, 0, 200, 30};
    DrawText(cr, u"hi", &box, c.format, mono);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // Starting values that cannot pass: with no ink, `first` stays at 200 and `last` at -1, and
    // both checks fail.
    int first = 200, last = -1;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 200; ++x)
        if (data[y * stride + x * 4 + 3]) first = std::min(first, x), last = std::max(last, x);
    cairo_surface_destroy(s);
    EXPECT_NEAR(first, c.left, 3) << c.format;
    // The right edge is compared too, so text that starts in the right place but is cut short or
    // stretched is noticed.
    EXPECT_NEAR(last, c.left + one.cx, 3) << c.format;
  }
  DeleteFont(mono);
}

}  // namespace
}  // namespace zel::display
