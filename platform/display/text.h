// Text on Pango: fonts made from LOGFONT-like records, laid-out paragraphs with style runs,
// and the DrawText-style measuring and drawing the widgets use. Every index a caller sees is
// a character (code point) index into the paragraph's text; the UTF-8 byte offsets Pango
// works in stay inside. Sizes are in device pixels.
#pragma once
#include <pango/pango.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/types.h"

namespace zel::display {

inline constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;
// Recorded in the font; text is drawn grey-scale anti-aliased whatever the quality says.
inline constexpr BYTE DEFAULT_QUALITY = 0, ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5;
inline constexpr BYTE DEFAULT_CHARSET = 1, OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, DEFAULT_PITCH = 0;
struct LOGFONT {
  LONG lfHeight = 0;  // negative: the em size in pixels; positive: the cell height
  LONG lfWidth = 0, lfEscapement = 0, lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0, lfClipPrecision = 0,
       lfQuality = 0, lfPitchAndFamily = 0;
  std::u16string lfFaceName;
};

// The largest em a font is made with, in pixels: text in a larger one would overflow the
// 32-bit units Pango lays it out in. A font asked larger is made at this size.
inline constexpr LONG font_height_limit = 2048;

HFONT CreateFontIndirect(const LOGFONT&);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision, DWORD quality,
                 DWORD pitch_and_family, std::u16string_view face);
BOOL GetObject(HFONT, LOGFONT*);
BOOL DeleteFont(HFONT);
HFONT GetStockFont();  // the default GUI font
// Pango's description of a font (owned by the font; null for an unknown one).
const PangoFontDescription* font_description(HFONT);
// The context every layout is made in: 96 DPI with unhinted metrics, so that sizes do not
// depend on where a layout is drawn (owned by the layer).
PangoContext* measuring_context();

// The font families the font map offers, sorted by name, and whether each is monospaced.
// Only families with faces of their own count: generic names such as "Monospace", whose
// faces all stand for another family's, are left out.
struct FontFamily {
  std::u16string name;
  bool monospace = false;
};
std::vector<FontFamily> font_families();
// The family a font name is drawn with ("Monospace" becomes the family that stands for it);
// the name itself when the font map resolves nothing.
std::u16string resolved_family(std::u16string_view name);

struct TEXTMETRIC {
  LONG tmHeight = 0, tmAscent = 0, tmDescent = 0, tmAveCharWidth = 0, tmMaxCharWidth = 0;
};
BOOL GetTextMetrics(HFONT, TEXTMETRIC*);
BOOL GetTextExtentPoint32(HFONT, std::u16string_view, SIZE*);
// The height of a line of text in the font, as a layout of one letter measures it.
double line_height(HFONT);
// The width of a line of text as the sum of its characters' advances in the font, each
// measured alone once and then remembered: no kerning or shaping between characters, so it
// can be a little wider than the laid-out text, and it is quick enough for measuring many
// texts (a long list's items). 0 for an unknown font.
LONG advance_width(HFONT, std::u16string_view);

inline constexpr UINT DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                      DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                      DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                      DT_END_ELLIPSIS = 0x8000;
// Draws (in the context's current source) or, with DT_CALCRECT, measures: the rectangle's
// right and bottom become the text's extent. Returns the text's height. '&' is kept as is.
int DrawText(HDC, std::u16string_view, RECT*, UINT format, HFONT);

// A caption with an access key, as menus and controls write it: "&x" underlines x and
// makes it the key, "&&" shows one "&". `underline` is the character index of the key in
// `text` (-1: none) and `key` its character, lower-cased (0: none); the first "&x" counts.
struct AccessCaption {
  std::u16string text;
  int underline = -1;
  char16_t key = 0;
};
AccessCaption access_caption(std::u16string_view caption);
// Draws a caption's text from (x, y) in the context's current source, its key underlined.
void draw_access_caption(HDC, const AccessCaption&, double x, double y, HFONT);

// A paragraph laid out once and asked many questions.
class TextLayout {
 public:
  enum class Wrap { none, word, character };
  enum class Align { left, center, right, justify };
  enum class Vertical { top, center, bottom };
  struct Run {
    size_t start = 0, end = 0;  // characters [start, end)
    std::optional<uint32_t> color, background;  // 0xAARRGGBB
    std::optional<bool> bold, italic, underline, strike;
    std::optional<std::string> family;
    std::optional<double> size;  // pixels, at most font_height_limit
  };
  struct Hit {
    size_t index = 0;     // the character hit
    bool trailing = false;  // in its second half
    bool inside = false;    // within the text's extent
  };
  struct Caret {
    double x = 0, y = 0, height = 0;
  };
  struct Box {
    double x = 0, y = 0, width = 0, height = 0;
  };
  struct Line {
    size_t start = 0, length = 0;  // characters, the line's end of line included
    double top = 0, baseline = 0, height = 0, width = 0;
  };

  TextLayout(std::string_view utf8, HFONT);
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;
  ~TextLayout();

  void set_width(double pixels);  // 0 or less: no limit
  void set_wrap(Wrap);
  void set_alignment(Align);
  void set_tabs(const std::vector<double>& stops);
  // A line wider than the width ends in "..." instead of going on (or wrapping).
  void set_end_ellipsis(double width);
  void set_line_spacing(double pixels);  // uniform distance between baselines; 0: the font's
  // Places the text within a box (a side of 0 or less: none that way): across its height
  // as `vertical` says (a text taller than the box overflows it evenly when centred), and
  // across its width by the alignment when no width wraps the text (a wrapping text is
  // aligned within that width already). Every position the layout answers, and its
  // drawing, moves with the text.
  void set_box(double width, double height, Vertical);
  void add_run(const Run&);

  size_t length() const { return byte_of_.size() - 1; }
  Box extent() const;  // the laid-out text's logical extent
  Hit hit_test_point(double x, double y) const;
  // Where the caret stands before the character (or after it, when trailing).
  Caret caret_position(size_t index, bool trailing = false) const;
  std::vector<Box> range_boxes(size_t start, size_t length) const;
  std::vector<Line> lines() const;
  void draw(cairo_t*, double x, double y) const;

 private:
  int byte_index(size_t character) const;
  size_t character_index(int byte) const;
  void apply();
  void hand_over_attributes() const;  // gives Pango the list as it is now
  // Gives Pango the wrapping width, or leaves it out where that changes nothing (see the
  // source); every query settles the layout first, every change unsettles it.
  void settle() const;
  void settle_wrapping() const;  // settles a layout that wraps, or did
  void unsettle();
  bool may_fit_unwrapped() const;
  bool breaks_inside_word() const;  // a row starts within a word, where Pango puts a hyphen
  void keep_hyphens_out() const;    // adds the attribute that keeps hyphens out of breaks
  // Cuts the words longer than a few rows of the wrapping width into pieces that Pango lays
  // out apart (see the source), anew when the width changed; a layout that does not wrap
  // has none.
  void split_long_words() const;
  struct Offset {
    double x = 0, y = 0;
  };
  Offset offset() const;  // where the text starts within its box

  PangoLayout* layout_;
  PangoAttrList* attributes_;
  HFONT font_;
  int wrap_width_ = -1;  // Pango units; -1: no limit
  bool ellipsized_ = false;
  mutable bool settled_ = true;
  mutable bool bare_breaks_ = false;  // the attribute that keeps hyphens out is in the list
  mutable int split_width_ = -1;      // the wrapping width the long words were cut for
  mutable bool split_ = false;        // the list holds the attributes that cut them
  Align align_ = Align::left;
  Vertical vertical_ = Vertical::top;
  double box_width_ = 0, box_height_ = 0;
  std::vector<int> byte_of_;  // byte offset of each character, and of the end
};

}  // namespace zel::display
