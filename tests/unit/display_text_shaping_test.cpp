// The work of wrapping text, counted as the characters Pango hands the shaper: this program
// stands in front of HarfBuzz's hb_shape, which Pango calls for every run it measures, and
// counts each buffer's characters before passing it on. A count does not move with the
// machine's load, and it grows with the square of a word's length where laying out that
// word costs that much.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/display/text.h"

namespace {
unsigned long shaped = 0;
}

extern "C" void hb_shape(hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features, unsigned int count) {
  using Shape = void (*)(hb_font_t*, hb_buffer_t*, const hb_feature_t*, unsigned int);
  static const auto next = reinterpret_cast<Shape>(dlsym(RTLD_NEXT, "hb_shape"));
  shaped += hb_buffer_get_length(buffer);
  next(font, buffer, features, count);
}

namespace zel::display {
namespace {

std::string repeated(const std::string& unit, size_t length) {
  std::string text;
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

// The characters shaped to lay a text out wrapped at a width, and the layout's rows.
struct Laid {
  unsigned long shaped;
  std::vector<TextLayout::Line> lines;
};
Laid lay_out(const std::string& text, HFONT font, double width) {
  TextLayout layout(text, font);
  layout.set_wrap(TextLayout::Wrap::word);
  layout.set_width(width);
  const unsigned long before = shaped;
  layout.extent();
  return {shaped - before, layout.lines()};
}

// A text with nowhere to break (a hash, encoded data) is laid out for about what the same
// length with spaces costs, and four times the text costs about four times as much: Pango
// alone, hunting for a break between words at every row, shapes the rest of the word each
// time (in the order of n squared over the row's length, and twice over when the text is
// laid out again without hyphens).
TEST(DisplayTextShaping, AWordWithNowhereToBreakCostsWhatTextWithSpacesCosts) {
  const HFONT font = GetStockFont();
  lay_out("warm up the font", font, 290);
  struct Case {
    const char* unit;
    double width;
  };
  const Case cases[] = {{"0123456789abcdef", 290}, {"QmFzZTY0IGVuY29kZWQgdGV4dA==", 290}, {"0123456789abcdef", 55.5}};
  for (const Case& c : cases) {
    const unsigned long spaced = lay_out(repeated("0123456789abcde ", 2000), font, c.width).shaped;
    const unsigned long solid = lay_out(repeated(c.unit, 2000), font, c.width).shaped;
    const unsigned long four_times = lay_out(repeated(c.unit, 8000), font, c.width).shaped;
    EXPECT_LE(solid, 2 * spaced) << c.unit << " at " << c.width;
    EXPECT_LE(four_times, 5 * solid) << c.unit << " at " << c.width;
  }
}

// Such a text breaks each row after the last character that fits, with no hyphen, as Pango
// lays it out when it breaks between any two characters: the same rows of the same widths.
TEST(DisplayTextShaping, AWordWithNowhereToBreakFillsEachRow) {
  PangoContext* context = measuring_context();
  const HFONT font = GetStockFont();
  for (const std::string& text : {repeated("0123456789abcdef", 3000), "key: " + repeated("0123456789abcdef", 2000) + " and words"})
    for (const double width : {290.0, 55.5}) {
      const std::vector<TextLayout::Line> lines = lay_out(text, font, width).lines;
      PangoLayout* pango = pango_layout_new(context);
      pango_layout_set_text(pango, text.data(), static_cast<int>(text.size()));
      pango_layout_set_font_description(pango, font_description(font));
      pango_layout_set_wrap(pango, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_width(pango, static_cast<int>(std::lround(width * PANGO_SCALE)));
      PangoAttrList* list = pango_attr_list_new();
      pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
      pango_layout_set_attributes(pango, list);
      pango_attr_list_unref(list);
      ASSERT_EQ(static_cast<int>(lines.size()), pango_layout_get_line_count(pango)) << width;
      PangoLayoutIter* it = pango_layout_get_iter(pango);
      for (const TextLayout::Line& line : lines) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        // ASCII: a character is a byte
        ASSERT_EQ(line.start, static_cast<size_t>(pango_layout_iter_get_line_readonly(it)->start_index)) << width;
        ASSERT_DOUBLE_EQ(line.width, logical.width / static_cast<double>(PANGO_SCALE)) << line.start;
        ASSERT_LE(line.width, width) << line.start;
        pango_layout_iter_next_line(it);
      }
      pango_layout_iter_free(it);
      g_object_unref(pango);
    }
}

}  // namespace
}  // namespace zel::display
