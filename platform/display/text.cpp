#include "platform/display/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/display/utf16.h"

namespace zel::display {
namespace {

struct Font {
  LOGFONT record;
  PangoFontDescription* description = nullptr;
  // Measured on first need: Pango shapes a sample text for a font's metrics.
  std::optional<TEXTMETRIC> metrics;
  // Each character's advance, measured alone the first time it is asked for.
  std::unordered_map<char32_t, double> advances;
  // The height of a laid-out line, measured on first need.
  std::optional<double> line_height;
};

std::map<HFONT, Font>& fonts() {
  static std::map<HFONT, Font> table;
  return table;
}

double pixels(int pango_units) { return pango_units / static_cast<double>(PANGO_SCALE); }
// Pango units, saturated: a length beyond them is as long as Pango can take.
int units(double px) {
  const double limit = std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(std::clamp(px * PANGO_SCALE, -limit, limit)));
}

// A character's advance in a font (its UTF-8 given too), measured alone the first time.
double advance_of(std::map<HFONT, Font>::iterator font, char32_t c, std::string_view utf8) {
  auto& advances = font->second.advances;
  auto known = advances.find(c);
  if (known == advances.end()) known = advances.emplace(c, TextLayout(utf8, font->first).extent().width).first;
  return known->second;
}

HFONT default_font() {
  static HFONT font = [] {
    LOGFONT record;
    record.lfHeight = -12;
    record.lfFaceName = u"DejaVu Sans";
    return CreateFontIndirect(record);
  }();
  return font;
}

}  // namespace

PangoContext* measuring_context() {
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* made = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(made, 96);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(made, options);
    cairo_font_options_destroy(options);
    return made;
  }();
  return context;
}

HFONT CreateFontIndirect(const LOGFONT& record) {
  static HFONT next = 0x04000001;
  PangoFontDescription* d = pango_font_description_new();
  std::string face = utf8_of(record.lfFaceName);
  pango_font_description_set_family(d, face.empty() ? "DejaVu Sans" : face.c_str());
  const int64_t asked = record.lfHeight;
  const LONG height = asked ? static_cast<LONG>(std::min<int64_t>(std::abs(asked), font_height_limit)) : 16;
  // A positive height counts the cell: the em is about 80% of it in the usual faces.
  double em = record.lfHeight > 0 ? height * 0.8 : height;
  pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(std::clamp<LONG>(record.lfWeight ? record.lfWeight : FW_NORMAL, 100, 1000)));
  pango_font_description_set_style(d, record.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  fonts().emplace(next, Font{record, d, std::nullopt, {}, std::nullopt});
  return next++;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision, DWORD quality,
                 DWORD pitch_and_family, std::u16string_view face) {
  LOGFONT r;
  r.lfHeight = height, r.lfWidth = width, r.lfEscapement = escapement, r.lfOrientation = orientation;
  r.lfWeight = weight;
  r.lfItalic = static_cast<BYTE>(italic), r.lfUnderline = static_cast<BYTE>(underline);
  r.lfStrikeOut = static_cast<BYTE>(strike_out), r.lfCharSet = static_cast<BYTE>(char_set);
  r.lfOutPrecision = static_cast<BYTE>(out_precision), r.lfClipPrecision = static_cast<BYTE>(clip_precision);
  r.lfQuality = static_cast<BYTE>(quality), r.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  r.lfFaceName = std::u16string(face);
  return CreateFontIndirect(r);
}

BOOL GetObject(HFONT font, LOGFONT* out) {
  auto found = fonts().find(font);
  if (found == fonts().end() || !out) return 0;
  *out = found->second.record;
  return 1;
}

BOOL DeleteFont(HFONT font) {
  auto found = fonts().find(font);
  if (found == fonts().end() || font == default_font()) return 0;
  pango_font_description_free(found->second.description);
  fonts().erase(found);
  return 1;
}

HFONT GetStockFont() { return default_font(); }

const PangoFontDescription* font_description(HFONT font) {
  auto found = fonts().find(font);
  return found == fonts().end() ? nullptr : found->second.description;
}

std::vector<FontFamily> font_families() {
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
  std::vector<FontFamily> listed;
  for (int i = 0; i < n; ++i) {
    PangoFontFace** faces = nullptr;
    int face_count = 0;
    pango_font_family_list_faces(families[i], &faces, &face_count);
    const bool own = std::any_of(faces, faces + face_count,
                                 [](PangoFontFace* face) { return !pango_font_face_is_synthesized(face); });
    g_free(faces);
    if (own)
      listed.push_back({utf16_of(pango_font_family_get_name(families[i])),
                        pango_font_family_is_monospace(families[i]) != 0});
  }
  g_free(families);
  std::sort(listed.begin(), listed.end(), [](const FontFamily& a, const FontFamily& b) { return a.name < b.name; });
  return listed;
}

std::u16string resolved_family(std::u16string_view name) {
  PangoFontDescription* wanted = pango_font_description_new();
  pango_font_description_set_family(wanted, utf8_of(name).c_str());
  std::u16string family(name);
  if (PangoFont* font = pango_font_map_load_font(pango_cairo_font_map_get_default(), measuring_context(), wanted)) {
    PangoFontDescription* found = pango_font_describe(font);
    if (const char* text = pango_font_description_get_family(found)) family = utf16_of(text);
    pango_font_description_free(found);
    g_object_unref(font);
  }
  pango_font_description_free(wanted);
  return family;
}

BOOL GetTextMetrics(HFONT font, TEXTMETRIC* out) {
  auto found = fonts().find(font);
  if (found == fonts().end() || !out) return 0;
  if (found->second.metrics) {
    *out = *found->second.metrics;
    return 1;
  }
  PangoFontMetrics* m = pango_context_get_metrics(measuring_context(), found->second.description, nullptr);
  int ascent = pango_font_metrics_get_ascent(m), descent = pango_font_metrics_get_descent(m);
  out->tmAscent = static_cast<LONG>(std::lround(pixels(ascent)));
  out->tmDescent = static_cast<LONG>(std::lround(pixels(descent)));
  out->tmHeight = out->tmAscent + out->tmDescent;
  out->tmAveCharWidth = static_cast<LONG>(std::lround(pixels(pango_font_metrics_get_approximate_char_width(m))));
  out->tmMaxCharWidth = out->tmAveCharWidth * 2;
  pango_font_metrics_unref(m);
  found->second.metrics = *out;
  return 1;
}

double line_height(HFONT font) {
  const auto found = fonts().find(font);
  if (found == fonts().end()) return TextLayout("I", font).extent().height;
  // Laying a text out may add the default font; a map keeps its other entries in place.
  if (!found->second.line_height) found->second.line_height = TextLayout("I", font).extent().height;
  return *found->second.line_height;
}

BOOL GetTextExtentPoint32(HFONT font, std::u16string_view text, SIZE* out) {
  if (!font_description(font) || !out) return 0;
  TextLayout layout(utf8_of(text), font);
  TextLayout::Box box = layout.extent();
  *out = {static_cast<LONG>(std::ceil(box.width)), static_cast<LONG>(std::ceil(box.height))};
  return 1;
}

LONG advance_width(HFONT font, std::u16string_view text) {
  auto found = fonts().find(font);
  if (found == fonts().end()) return 0;
  double width = 0;
  for (size_t i = 0; i < text.size();) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const std::u16string_view unit = text.substr(i, pair ? 2 : 1);
    i += unit.size();
    const char32_t c = pair ? 0x10000 + ((char32_t{unit[0]} - 0xD800) << 10) + (unit[1] - 0xDC00) : unit[0];
    width += advance_of(found, c, utf8_of(unit));
  }
  return static_cast<LONG>(std::ceil(width));
}

int DrawText(HDC dc, std::u16string_view text, RECT* r, UINT format, HFONT font) {
  if (!r || !font_description(font)) return 0;
  TextLayout layout(utf8_of(text), font);
  layout.set_alignment(format & DT_CENTER ? TextLayout::Align::center
                       : format & DT_RIGHT ? TextLayout::Align::right
                                           : TextLayout::Align::left);
  bool wraps = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  layout.set_wrap(wraps ? TextLayout::Wrap::word : TextLayout::Wrap::none);
  // A wrapping or shortened text is aligned within its width; an unbroken one is placed
  // across the rectangle when drawn (a measure answers its own extent).
  if (format & DT_END_ELLIPSIS) layout.set_end_ellipsis(r->width());
  else if (wraps) layout.set_width(r->width());
  else if (!(format & DT_CALCRECT) && (format & (DT_CENTER | DT_RIGHT)))
    layout.set_box(r->width(), 0, TextLayout::Vertical::top);
  if (format & DT_EXPANDTABS) {
    TEXTMETRIC tm;
    GetTextMetrics(font, &tm);
    std::vector<double> stops;
    for (int i = 1; i <= 32; ++i) stops.push_back(8.0 * tm.tmAveCharWidth * i);
    layout.set_tabs(stops);
  }
  TextLayout::Box box = layout.extent();
  LONG height = static_cast<LONG>(std::ceil(box.height));
  if (format & DT_CALCRECT) {
    r->right = r->left + static_cast<LONG>(std::ceil(box.x + box.width));
    r->bottom = r->top + height;
    return height;
  }
  if (!dc) return 0;
  double y = r->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = r->top + (r->height() - box.height) / 2;
    if (format & DT_BOTTOM) y = r->bottom - box.height;
  }
  cairo_save(dc);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(dc, r->left, r->top, r->width(), r->height());
    cairo_clip(dc);
  }
  layout.draw(dc, r->left, y);
  cairo_restore(dc);
  return height;
}

AccessCaption access_caption(std::u16string_view caption) {
  AccessCaption out;
  for (size_t i = 0; i < caption.size(); ++i) {
    char16_t c = caption[i];
    if (c == u'&' && i + 1 < caption.size()) {
      c = caption[++i];
      if (c != u'&' && out.underline < 0) {
        out.underline = static_cast<int>(out.text.size());
        out.key = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
      }
    }
    out.text.push_back(c);
  }
  return out;
}

void draw_access_caption(HDC dc, const AccessCaption& caption, double x, double y, HFONT font) {
  if (!dc || !font_description(font)) return;
  TextLayout layout(utf8_of(caption.text), font);
  if (caption.underline >= 0) {
    TextLayout::Run run;
    run.start = static_cast<size_t>(caption.underline);
    run.end = run.start + 1;
    run.underline = true;
    layout.add_run(run);
  }
  layout.draw(dc, x, y);
}

TextLayout::TextLayout(std::string_view utf8, HFONT font)
    : layout_(pango_layout_new(measuring_context())), attributes_(pango_attr_list_new()), font_(font) {
  std::string valid(utf8);
  if (!g_utf8_validate(valid.data(), static_cast<gssize>(valid.size()), nullptr)) {
    // A lone surrogate (its three bytes, as strings write it) is one character: it becomes
    // one U+FFFD, not the three that mending its bytes one by one would give.
    for (size_t i = 0; i + 2 < valid.size(); ++i) {
      const auto byte = [&](size_t k) { return static_cast<unsigned char>(valid[k]); };
      if (byte(i) == 0xED && (byte(i + 1) & 0xE0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80) {
        valid.replace(i, 3, "\xEF\xBF\xBD");
        i += 2;
      }
    }
    gchar* mended = g_utf8_make_valid(valid.data(), static_cast<gssize>(valid.size()));
    valid = mended;
    g_free(mended);
  }
  for (size_t i = 0; i < valid.size(); ++i)
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80) byte_of_.push_back(static_cast<int>(i));
  byte_of_.push_back(static_cast<int>(valid.size()));
  pango_layout_set_text(layout_, valid.data(), static_cast<int>(valid.size()));
  const PangoFontDescription* d = font_description(font);
  pango_layout_set_font_description(layout_, d ? d : font_description(default_font()));
  if (auto found = fonts().find(font); found != fonts().end()) {
    if (found->second.record.lfUnderline) add_run({0, length(), {}, {}, {}, {}, true, {}, {}, {}});
    if (found->second.record.lfStrikeOut) add_run({0, length(), {}, {}, {}, {}, {}, true, {}, {}});
  }
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD);
  apply();
}

TextLayout::~TextLayout() {
  pango_attr_list_unref(attributes_);
  g_object_unref(layout_);
}

int TextLayout::byte_index(size_t character) const { return byte_of_[std::min(character, length())]; }

size_t TextLayout::character_index(int byte) const {
  auto at = std::upper_bound(byte_of_.begin(), byte_of_.end(), byte);
  return static_cast<size_t>(std::max<ptrdiff_t>(at - byte_of_.begin() - 1, 0));
}

// Pango keeps the list it was given and does not see later changes to it: set it afresh.
void TextLayout::apply() {
  unsettle();
  hand_over_attributes();
}

void TextLayout::hand_over_attributes() const {
  pango_layout_set_attributes(layout_, nullptr);
  pango_layout_set_attributes(layout_, attributes_);
}

// Pango breaks a paragraph only where it is wider than the width, yet a layout made with a
// width costs a third more than one without: a short text is laid out without the width
// first, and kept so when it fits and its lines run left to right from the left edge (then
// they are the same lines at the same places as with the width); otherwise it is laid out
// again with the width. An ellipsis needs the width; a long text, or one whose characters
// at half the font's average width already pass it, is likely to wrap and gets it at once.
constexpr size_t unwrapped_trial_bytes = 512;

bool TextLayout::may_fit_unwrapped() const {
  if (ellipsized_ || align_ != Align::left || byte_of_.back() > static_cast<int>(unwrapped_trial_bytes)) return false;
  TEXTMETRIC metrics;
  return !GetTextMetrics(font_, &metrics) || units(static_cast<double>(length()) * metrics.tmAveCharWidth / 2) <= wrap_width_;
}

void TextLayout::settle() const {
  if (settled_) return;
  settled_ = true;
  if (wrap_width_ >= 0 || split_) settle_wrapping();
}

void TextLayout::settle_wrapping() const {
  if ((ellipsized_ ? -1 : wrap_width_) != split_width_) split_long_words();
  if (wrap_width_ < 0) return;
  if (may_fit_unwrapped()) {
    int width = 0;
    pango_layout_get_size(layout_, &width, nullptr);
    bool fits = width <= wrap_width_;
    for (GSList* line = pango_layout_get_lines_readonly(layout_); fits && line; line = line->next)
      fits = static_cast<PangoLayoutLine*>(line->data)->resolved_dir == PANGO_DIRECTION_LTR;
    if (fits) return;
  }
  pango_layout_set_width(layout_, wrap_width_);
  // A word broken across rows is broken between two of its characters and nothing more:
  // Pango ends such a row with a hyphen that is not in the text, which misreads hashes,
  // identifiers and encoded data as the system's own text drawing never does. The attribute
  // that keeps hyphens out makes every layout cost more (a fifth for a short text), so only
  // a text that broke inside a word is laid out again with it.
  if (!bare_breaks_ && breaks_inside_word()) {
    keep_hyphens_out();
    hand_over_attributes();
  }
}

void TextLayout::keep_hyphens_out() const {
  bare_breaks_ = true;
  PangoAttribute* no_hyphens = pango_attr_insert_hyphens_new(FALSE);
  no_hyphens->start_index = 0;
  no_hyphens->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
  pango_attr_list_insert(attributes_, no_hyphens);
}

// Pango breaks a row inside a word only when no break between words fits, and its search
// for one shapes the rest of the word at every row: a word of n characters costs in the
// order of n squared over the row's length (2.5 s for 16,000 characters in a 300-pixel
// area). A part with no break longer than a few rows at the font's average width (a hash,
// encoded data, a long identifier) is therefore cut where each of its rows is foreseen to
// start, by the characters' advances summed from the part's start (which starts a row, as
// the part is longer than one): an attribute that changes nothing else starts at each cut,
// so that Pango itemizes the rows apart, finds that each fits whole and ends it there.
// Where kerning or other fonts make the foresight miss, Pango breaks within a piece after
// the last character that fits, as before, and only the two characters beside a cut inside
// a row lose their kerning. A text so cut breaks inside a word: it gets the attribute that
// keeps hyphens out at once.
constexpr size_t shortest_cut_piece = 32;

void TextLayout::split_long_words() const {
  const int width = ellipsized_ ? -1 : wrap_width_;
  split_width_ = width;
  if (!split_ && length() <= shortest_cut_piece) return;
  const bool were_split = split_;
  if (split_) {
    PangoAttrList* cuts = pango_attr_list_filter(
        attributes_, [](PangoAttribute* a, gpointer) -> gboolean { return a->klass->type == PANGO_ATTR_FALLBACK; },
        nullptr);
    if (cuts) pango_attr_list_unref(cuts);
    split_ = false;
  }
  std::vector<int> cuts;  // byte offsets
  const auto font = fonts().find(font_description(font_) ? font_ : default_font());
  if (width >= 0 && length() > shortest_cut_piece && font != fonts().end()) {
    TEXTMETRIC metrics;
    GetTextMetrics(font->first, &metrics);
    const double row = pixels(width);
    const size_t piece =
        std::max(shortest_cut_piece, static_cast<size_t>(std::min(4 * row / std::max<LONG>(metrics.tmAveCharWidth, 1), 1e9)));
    const char* text = pango_layout_get_text(layout_);
    PangoLanguage* language = pango_context_get_language(pango_layout_get_context(layout_));
    std::vector<PangoLogAttr> breaks;
    // Stretches of characters other than ASCII white space, found cheaply, are asked of
    // Pango's rules for the breaks they hold (after a slash or a hyphen, between ideographs).
    for (size_t from = 0, i = 0; i <= length(); ++i) {
      const char c = i < length() ? text[byte_of_[i]] : ' ';
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') continue;
      const size_t count = i - from;
      if (count > piece) {
        breaks.resize(count + 1);
        pango_get_log_attrs(text + byte_of_[from], byte_of_[i] - byte_of_[from], -1, language, breaks.data(),
                            static_cast<int>(count + 1));
        // Within a part with no break longer than a piece, a cut at each row foreseen (or,
        // where advances foresee none, after two pieces), from the part's start.
        size_t unbroken = 0, part_start = 0, part_end = 0;
        double filled = 0;
        for (size_t k = 0; k < count; ++k, ++unbroken) {
          if (k == part_end || breaks[k].is_line_break) {
            for (part_start = k, part_end = k + 1; part_end < count && !breaks[part_end].is_line_break;) ++part_end;
            unbroken = 0, filled = 0;
          }
          if (part_end - part_start <= piece) continue;
          const size_t at = from + k;
          const double advance = advance_of(font, g_utf8_get_char(text + byte_of_[at]),
                                            std::string_view(text + byte_of_[at], static_cast<size_t>(byte_of_[at + 1] - byte_of_[at])));
          const bool row_starts = breaks[k].is_char_break && filled > 0 && filled + advance > row;
          if (row_starts) filled = 0;
          if (row_starts || (unbroken >= 2 * piece && breaks[k].is_char_break)) {
            cuts.push_back(byte_of_[at]);
            unbroken = 0;
          }
          filled += advance;
        }
      }
      from = i + 1;
    }
  }
  // Each piece after a cut is covered up to the next cut (the last to the end): the
  // attributes change at the cuts and nowhere else. Fallback to other fonts is on already.
  for (size_t k = 0; k < cuts.size(); ++k) {
    PangoAttribute* cut = pango_attr_fallback_new(TRUE);
    cut->start_index = static_cast<guint>(cuts[k]);
    cut->end_index = k + 1 < cuts.size() ? static_cast<guint>(cuts[k + 1]) : PANGO_ATTR_INDEX_TO_TEXT_END;
    pango_attr_list_insert(attributes_, cut);
  }
  split_ = !cuts.empty();
  if (split_ && !bare_breaks_) keep_hyphens_out();
  if (split_ || were_split) hand_over_attributes();
}

bool TextLayout::breaks_inside_word() const {
  int count = 0;
  const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout_, &count);
  for (GSList* row = pango_layout_get_lines_readonly(layout_); row; row = row->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(row->data);
    if (line->is_paragraph_start) continue;
    const size_t at = character_index(line->start_index);
    if (at < static_cast<size_t>(count) && (attributes[at].break_inserts_hyphen || attributes[at].break_removes_preceding))
      return true;
  }
  return false;
}

void TextLayout::unsettle() {
  settled_ = false;
  pango_layout_set_width(layout_, ellipsized_ ? wrap_width_ : -1);
}

void TextLayout::set_width(double px) {
  // A width beyond what Pango counts (DrawText's widest boxes) is no limit.
  const bool limited = px > 0 && px * PANGO_SCALE < std::numeric_limits<int>::max();
  wrap_width_ = limited ? units(px) : -1;
  unsettle();
}

void TextLayout::set_wrap(Wrap wrap) {
  if (wrap == Wrap::none) {
    wrap_width_ = -1;
    unsettle();
    return;
  }
  pango_layout_set_wrap(layout_, wrap == Wrap::word ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_CHAR);
  unsettle();
}

void TextLayout::set_alignment(Align align) {
  unsettle();
  align_ = align;
  pango_layout_set_justify(layout_, align == Align::justify);
  pango_layout_set_alignment(layout_, align == Align::center  ? PANGO_ALIGN_CENTER
                                      : align == Align::right ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT);
}

void TextLayout::set_end_ellipsis(double px) {
  pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  ellipsized_ = true;
  wrap_width_ = units(std::max(px, 0.0));
  unsettle();
}

void TextLayout::set_tabs(const std::vector<double>& stops) {
  PangoTabArray* tabs = pango_tab_array_new(static_cast<int>(stops.size()), FALSE);
  for (size_t i = 0; i < stops.size(); ++i) pango_tab_array_set_tab(tabs, static_cast<int>(i), PANGO_TAB_LEFT, units(stops[i]));
  pango_layout_set_tabs(layout_, tabs);
  pango_tab_array_free(tabs);
  unsettle();
}

void TextLayout::set_line_spacing(double px) {
  PangoAttribute* a = pango_attr_line_height_new_absolute(px > 0 ? units(px) : 0);
  if (px <= 0) {
    pango_attribute_destroy(a);
    a = pango_attr_line_height_new(0);
  }
  a->start_index = 0;
  a->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
  pango_attr_list_change(attributes_, a);
  apply();
}

void TextLayout::set_box(double width, double height, Vertical vertical) {
  box_width_ = width;
  box_height_ = height;
  vertical_ = vertical;
}

TextLayout::Offset TextLayout::offset() const {
  settle();
  const bool across = box_width_ > 0 && wrap_width_ < 0 && align_ != Align::left && align_ != Align::justify;
  const bool down = box_height_ > 0 && vertical_ != Vertical::top;
  if (!across && !down) return {};
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  Offset at;
  if (across) at.x = (box_width_ - pixels(logical.width)) * (align_ == Align::center ? 0.5 : 1);
  if (down) at.y = (box_height_ - pixels(logical.height)) * (vertical_ == Vertical::center ? 0.5 : 1);
  return at;
}

void TextLayout::add_run(const Run& run) {
  guint start = static_cast<guint>(byte_index(run.start));
  guint end = static_cast<guint>(byte_index(std::max(run.start, run.end)));
  auto add = [&](PangoAttribute* a) {
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_change(attributes_, a);
  };
  auto channel = [](uint32_t c, int shift) { return static_cast<guint16>(((c >> shift) & 0xFF) * 257); };
  if (run.color) {
    add(pango_attr_foreground_new(channel(*run.color, 16), channel(*run.color, 8), channel(*run.color, 0)));
    add(pango_attr_foreground_alpha_new(std::max<guint16>(channel(*run.color, 24), 1)));
  }
  if (run.background) {
    add(pango_attr_background_new(channel(*run.background, 16), channel(*run.background, 8), channel(*run.background, 0)));
    add(pango_attr_background_alpha_new(std::max<guint16>(channel(*run.background, 24), 1)));
  }
  if (run.bold) add(pango_attr_weight_new(*run.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
  if (run.italic) add(pango_attr_style_new(*run.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
  if (run.underline) add(pango_attr_underline_new(*run.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE));
  if (run.strike) add(pango_attr_strikethrough_new(*run.strike));
  if (run.family) add(pango_attr_family_new(run.family->c_str()));
  // A size is capped as a font's height is; one that is no number above 0 is left out.
  if (run.size && *run.size > 0)
    add(pango_attr_size_new_absolute(units(std::min(*run.size, static_cast<double>(font_height_limit)))));
  apply();
}

TextLayout::Box TextLayout::extent() const {
  settle();
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  const Offset at = offset();
  return {pixels(logical.x) + at.x, pixels(logical.y) + at.y, pixels(logical.width), pixels(logical.height)};
}

TextLayout::Hit TextLayout::hit_test_point(double x, double y) const {
  settle();
  int byte = 0, trailing = 0;
  const Offset at = offset();
  bool inside = pango_layout_xy_to_index(layout_, units(x - at.x), units(y - at.y), &byte, &trailing);
  size_t index = character_index(byte);
  // Pango counts the trailing half in characters (graphemes): we answer per character.
  Hit hit{index, trailing > 0, inside};
  if (hit.index >= length()) hit = {length(), false, inside};
  return hit;
}

TextLayout::Caret TextLayout::caret_position(size_t index, bool trailing) const {
  settle();
  size_t at = std::min(index + (trailing ? 1 : 0), length());
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout_, byte_index(at), &strong, nullptr);
  const Offset shift = offset();
  return {pixels(strong.x) + shift.x, pixels(strong.y) + shift.y, pixels(strong.height)};
}

std::vector<TextLayout::Box> TextLayout::range_boxes(size_t start, size_t count) const {
  settle();
  std::vector<Box> boxes;
  size_t end = std::min(start + count, length());
  if (start >= end) return boxes;
  int from = byte_index(start), to = byte_index(end);
  const Offset at = offset();
  PangoLayoutIter* it = pango_layout_get_iter(layout_);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    int line_end = line->start_index + line->length;
    if (line_end < from || line->start_index > to) continue;
    int* ranges = nullptr;
    int n = 0;
    pango_layout_line_get_x_ranges(line, std::max(from, line->start_index), std::min(to, line_end), &ranges, &n);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    for (int i = 0; i < n; ++i)
      if (ranges[2 * i + 1] > ranges[2 * i])
        boxes.push_back({pixels(ranges[2 * i]) + at.x, pixels(logical.y) + at.y,
                         pixels(ranges[2 * i + 1] - ranges[2 * i]), pixels(logical.height)});
    g_free(ranges);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return boxes;
}

std::vector<TextLayout::Line> TextLayout::lines() const {
  settle();
  std::vector<Line> out;
  const double top = offset().y;
  PangoLayoutIter* it = pango_layout_get_iter(layout_);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    size_t first = character_index(line->start_index);
    PangoLayoutIter* next = pango_layout_iter_copy(it);
    int next_start = pango_layout_iter_next_line(next) ? pango_layout_iter_get_line_readonly(next)->start_index
                                                       : byte_of_.back();
    pango_layout_iter_free(next);
    size_t last = character_index(next_start);
    if (next_start >= byte_of_.back()) last = length();
    out.push_back({first, last - first, pixels(logical.y) + top,
                   pixels(pango_layout_iter_get_baseline(it)) + top, pixels(logical.height),
                   pixels(logical.width)});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return out;
}

void TextLayout::draw(cairo_t* cr, double x, double y) const {
  settle();
  cairo_save(cr);
  const Offset at = offset();
  cairo_move_to(cr, x + at.x, y + at.y);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

}  // namespace zel::display
