#include "platform/display/controls/edit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/clipboard.h"
#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

// The text stands this far in from the client area's left, right and top.
constexpr int margin_x = 2, margin_top = 1;
// What a user may type before EM_LIMITTEXT says otherwise, and what EM_LIMITTEXT 0 gives.
constexpr size_t default_limit = 32767, largest_limit = 0x7FFFFFFE;
// The character a password shows in place of each of its own.
constexpr char16_t default_password = u'\u25CF';
constexpr int default_tab_units = 32;
// The laid-out lines kept for their text: one for each line and a few more (for the texts a
// line held a moment ago), and never past cache_room; past that the layouts start afresh.
// Measures are kept for twice the lines and as many more.
constexpr size_t cache_room = 4096, spare_layouts = 16;

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code points before UTF-16 position `units` of a text, and back.
size_t points_of(std::u16string_view s, size_t units) {
  size_t n = 0;
  for (size_t i = 0; i < units && i < s.size(); ++i)
    if (!is_low(s[i]) || i == 0 || !is_high(s[i - 1])) ++n;
  return n;
}
size_t units_of(std::u16string_view s, size_t points) {
  size_t i = 0;
  for (size_t n = 0; n < points && i < s.size(); ++n) i += (is_high(s[i]) && i + 1 < s.size() && is_low(s[i + 1])) ? 2u : 1u;
  return i;
}

// One line of the text: where it starts and its length, its line end (CR LF) left out.
struct Line {
  size_t start = 0, length = 0;
};

// A line's measures: its width and the rows it takes (more than one when wrapped).
struct Measure {
  double width = 0;
  size_t rows = 1;
};
// A line laid out, valid until the next line is.
struct Laid {
  const TextLayout* layout;
  double width;
  size_t rows;
};

struct Edit {
  HWND hwnd = 0;
  std::u16string text;
  size_t anchor = 0, caret = 0;
  size_t limit = default_limit;
  char16_t password = 0;
  std::u16string cue;
  bool cue_when_focused = false;
  std::vector<int> tab_units{default_tab_units};
  HFONT font = 0;
  bool focused = false, dragging = false;
  // While a drag from a double click goes on, the word it took, which the selection keeps
  // as it grows by whole words.
  bool by_words = false;
  size_t word_from = 0, word_to = 0;
  char16_t high = 0;  // a high surrogate typed, waiting for its low half
  double scroll_x = 0;
  size_t top_row = 0;
  std::vector<Line> lines;
  std::unordered_map<std::u16string, std::unique_ptr<TextLayout>> layouts;
  std::unordered_map<std::u16string, Measure> measures;
  double cache_width = -1;  // the wrapping width they were laid out for

  DWORD style() const { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
  bool multiline() const { return style() & ES_MULTILINE; }
  bool wraps() const { return multiline() && !(style() & ES_AUTOHSCROLL); }
  HFONT shown_font() const { return font ? font : GetStockFont(); }
  RECT client() const {
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
  }
  double avail() const { return std::max<double>(client().width() - 2 * margin_x, 1); }
  int row_height() const {
    TEXTMETRIC tm;
    GetTextMetrics(shown_font(), &tm);
    return std::max<LONG>(tm.tmHeight, 1);
  }
  int visible_rows() const { return std::max(1, static_cast<int>((client().height() - margin_top) / row_height())); }
  size_t start() const { return std::min(anchor, caret); }
  size_t end() const { return std::max(anchor, caret); }
};

std::unordered_map<HWND, std::unique_ptr<Edit>>& edits() {
  static std::unordered_map<HWND, std::unique_ptr<Edit>> table;
  return table;
}

Edit* edit_of(HWND hwnd) {
  auto found = edits().find(hwnd);
  return found == edits().end() ? nullptr : found->second.get();
}

void split_lines(Edit& e) {
  e.lines.clear();
  if (!e.multiline()) {
    e.lines.push_back({0, e.text.size()});
    return;
  }
  size_t from = 0;
  for (size_t i = 0; i < e.text.size(); ++i)
    if (e.text[i] == u'\r' && i + 1 < e.text.size() && e.text[i + 1] == u'\n') {
      e.lines.push_back({from, i - from});
      from = ++i + 1;
    }
  e.lines.push_back({from, e.text.size() - from});
}

std::u16string_view line_text(const Edit& e, const Line& l) { return std::u16string_view(e.text).substr(l.start, l.length); }

// What a line shows: its text, or a password's characters in its place.
// A lone CR or LF (only a pair ends a line) shows as a space.
std::u16string shown(const Edit& e, std::u16string_view s) {
  if (e.password) return std::u16string(points_of(s, s.size()), e.password);
  std::u16string out(s);
  std::replace_if(out.begin(), out.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
  return out;
}

std::unique_ptr<TextLayout> lay_out(Edit& e, std::u16string_view s, double width) {
  const std::u16string text = shown(e, s);
  auto layout = std::make_unique<TextLayout>(utf8_of(text), e.shown_font());
  // only a line holding a tab needs the stops, which are dear to set
  if (text.find(u'\t') != std::u16string::npos) {
    TEXTMETRIC tm;
    GetTextMetrics(e.shown_font(), &tm);
    const double tab = std::max(1.0, e.tab_units.back() * tm.tmAveCharWidth / 4.0);
    std::vector<double> stops;
    for (int u : e.tab_units) stops.push_back(u * tm.tmAveCharWidth / 4.0);
    // One stop a tab beyond the last: the stops after it follow at that same distance.
    stops.push_back(stops.back() + tab);
    layout->set_tabs(stops);
  }
  if (width > 0) {
    layout->set_wrap(TextLayout::Wrap::word);
    layout->set_width(width);
    layout->set_line_spacing(e.row_height());
  } else {
    layout->set_wrap(TextLayout::Wrap::none);
  }
  return layout;
}

size_t layout_room(const Edit& e) { return std::min(cache_room, e.lines.size() + spare_layouts); }

// A line's measures, laid out once for its text.
Measure measure(Edit& e, std::u16string_view s) {
  const double width = e.wraps() ? e.avail() : 0;
  if (width != e.cache_width || e.measures.size() > 2 * e.lines.size() + layout_room(e)) {
    e.layouts.clear();
    e.measures.clear();
    e.cache_width = width;
  }
  std::u16string key(s);
  auto found = e.measures.find(key);
  if (found != e.measures.end()) return found->second;
  auto layout = lay_out(e, s, width);
  Measure m{layout->extent().width, width > 0 ? std::max<size_t>(layout->lines().size(), 1) : 1};
  // The text just measured is the likeliest to be drawn next: its layout is kept, the kept
  // ones starting afresh when full, as laid() does, rather than made again when drawn.
  if (e.layouts.size() >= layout_room(e)) e.layouts.clear();
  e.layouts.emplace(key, std::move(layout));
  e.measures.emplace(std::move(key), m);
  return m;
}

// A line laid out (its layout kept while there is room).
Laid laid(Edit& e, std::u16string_view s) {
  const Measure m = measure(e, s);
  std::u16string key(s);
  auto found = e.layouts.find(key);
  if (found == e.layouts.end()) {
    if (e.layouts.size() >= layout_room(e)) e.layouts.clear();
    found = e.layouts.emplace(std::move(key), lay_out(e, s, e.cache_width)).first;
  }
  return {found->second.get(), m.width, m.rows};
}

size_t line_of(const Edit& e, size_t pos) {
  auto at = std::upper_bound(e.lines.begin(), e.lines.end(), pos, [](size_t p, const Line& l) { return p < l.start; });
  return static_cast<size_t>(std::max<ptrdiff_t>(at - e.lines.begin() - 1, 0));
}

// The first row of a line, counted from the text's first.
size_t row_of_line(Edit& e, size_t line) {
  if (!e.wraps()) return line;
  size_t row = 0;
  for (size_t i = 0; i < line; ++i) row += measure(e, line_text(e, e.lines[i])).rows;
  return row;
}

size_t total_rows(Edit& e) { return row_of_line(e, e.lines.size() - 1) + measure(e, line_text(e, e.lines.back())).rows; }

// Where a line's text starts across the client area: its alignment, less the scrolling.
double line_x(Edit& e, double width) {
  const DWORD s = e.style();
  double x = margin_x;
  if (width < e.avail()) {
    if (s & ES_CENTER) x += (e.avail() - width) / 2;
    else if (s & ES_RIGHT) x += e.avail() - width;
  }
  return x - e.scroll_x;
}

double line_y(Edit& e, size_t line) {
  return margin_top + (static_cast<double>(row_of_line(e, line)) - static_cast<double>(e.top_row)) * e.row_height();
}

// The caret's place in client coordinates.
TextLayout::Caret caret_at(Edit& e, size_t pos) {
  const size_t line = line_of(e, pos);
  const std::u16string_view s = line_text(e, e.lines[line]);
  const Laid l = laid(e, s);
  TextLayout::Caret c = l.layout->caret_position(points_of(s, pos - e.lines[line].start));
  c.x += line_x(e, l.width);
  c.y += line_y(e, line);
  return c;
}

// The position nearest a point of the client area.
// The caret place nearest the point; with `character`, the place before the character under
// it (a point past the end of its line still takes the line's end).
size_t position_at(Edit& e, double x, double y, bool character = false) {
  size_t line = 0;
  if (e.multiline()) {
    const double row = std::floor((y - margin_top) / e.row_height()) + static_cast<double>(e.top_row);
    size_t want = row < 0 ? 0 : static_cast<size_t>(row), first = 0;
    for (line = 0; line + 1 < e.lines.size(); ++line) {
      const size_t rows = measure(e, line_text(e, e.lines[line])).rows;
      if (want < first + rows) break;
      first += rows;
    }
  }
  const std::u16string_view s = line_text(e, e.lines[line]);
  const Laid l = laid(e, s);
  const TextLayout::Hit hit = l.layout->hit_test_point(x - line_x(e, l.width), y - line_y(e, line));
  return e.lines[line].start + units_of(s, hit.index + (hit.trailing && !(character && hit.inside) ? 1 : 0));
}

void update_scroll_bars(Edit& e) {
  const DWORD s = e.style();
  if (s & WS_VSCROLL) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = static_cast<int>(total_rows(e)) - 1;
    info.nPage = static_cast<UINT>(e.visible_rows());
    info.nPos = static_cast<int>(e.top_row);
    SetScrollInfo(e.hwnd, SB_VERT, &info, 1);
  }
  if (s & WS_HSCROLL) {
    double widest = 0;
    if (!e.wraps())
      for (const Line& l : e.lines) widest = std::max(widest, measure(e, line_text(e, l)).width);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = static_cast<int>(std::ceil(widest));
    info.nPage = static_cast<UINT>(e.avail());
    info.nPos = static_cast<int>(e.scroll_x);
    SetScrollInfo(e.hwnd, SB_HORZ, &info, 1);
  }
}

// Scrolls so that the caret shows.
void show_caret(Edit& e) {
  if (!e.wraps()) {
    const TextLayout::Caret c = caret_at(e, e.caret);
    const double x = c.x + e.scroll_x - margin_x;
    if (x < e.scroll_x) e.scroll_x = std::max(0.0, x - e.avail() / 4);
    else if (x > e.scroll_x + e.avail() - 1) e.scroll_x = x - e.avail() + 1 + (e.multiline() ? 0 : e.avail() / 4);
  }
  if (e.multiline()) {
    const TextLayout::Caret c = caret_at(e, e.caret);
    const double row = std::floor((c.y - margin_top) / e.row_height() + 0.01) + static_cast<double>(e.top_row);
    const size_t r = row < 0 ? 0 : static_cast<size_t>(row);
    const size_t visible = static_cast<size_t>(e.visible_rows());
    if (r < e.top_row) e.top_row = r;
    else if (r >= e.top_row + visible) e.top_row = r - visible + 1;
  }
  update_scroll_bars(e);
}

void notify(Edit& e, WORD code) {
  const HWND parent = GetParent(e.hwnd);
  if (!parent || !(e.style() & WS_CHILD)) return;
  const WPARAM id = static_cast<WPARAM>(GetWindowLongPtr(e.hwnd, GWLP_ID)) & 0xFFFF;
  SendMessage(parent, WM_COMMAND, (static_cast<WPARAM>(code) << 16) | id, static_cast<LPARAM>(e.hwnd));
}

// A position moved off the middle of a line end or of a surrogate pair, towards `forward`.
size_t boundary(const Edit& e, size_t pos, bool forward) {
  pos = std::min(pos, e.text.size());
  if (pos > 0 && pos < e.text.size() &&
      ((e.text[pos - 1] == u'\r' && e.text[pos] == u'\n') || (is_high(e.text[pos - 1]) && is_low(e.text[pos]))))
    return forward ? pos + 1 : pos - 1;
  return pos;
}

size_t next_position(const Edit& e, size_t pos) { return pos >= e.text.size() ? pos : boundary(e, pos + 1, true); }
size_t previous_position(const Edit& e, size_t pos) { return pos == 0 ? 0 : boundary(e, pos - 1, false); }

// Characters of the same kind make a word: letters and digits, spaces, others.
int kind_of(char16_t c) {
  if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') return 0;
  if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80)
    return 1;
  return 2;
}

size_t word_right(const Edit& e, size_t pos) {
  if (e.password) return e.text.size();
  const size_t n = e.text.size();
  if (pos < n && kind_of(e.text[pos]) != 0)
    for (const int k = kind_of(e.text[pos]); pos < n && kind_of(e.text[pos]) == k;) ++pos;
  while (pos < n && kind_of(e.text[pos]) == 0) ++pos;
  return boundary(e, pos, true);
}

size_t word_left(const Edit& e, size_t pos) {
  if (e.password) return 0;
  while (pos > 0 && kind_of(e.text[pos - 1]) == 0) --pos;
  if (pos > 0)
    for (const int k = kind_of(e.text[pos - 1]); pos > 0 && kind_of(e.text[pos - 1]) == k;) --pos;
  return boundary(e, pos, false);
}

// The word a double click at `at` takes: the run of characters of one kind there (within its
// line), the whole text of a password.
std::pair<size_t, size_t> word_at(const Edit& e, size_t at) {
  if (e.password) return {0, e.text.size()};
  if (e.text.empty()) return {at, at};
  const size_t probe = at < e.text.size() ? at : at - 1;
  const int k = kind_of(e.text[probe]);
  size_t from = probe, to = probe;
  while (from > 0 && kind_of(e.text[from - 1]) == k && e.text[from - 1] != u'\n') --from;
  while (to < e.text.size() && kind_of(e.text[to]) == k && e.text[to] != u'\r') ++to;
  return {from, to};
}

void changed_view(Edit& e) {
  show_caret(e);
  InvalidateRect(e.hwnd, nullptr, 0);
}

void set_selection(Edit& e, size_t anchor, size_t caret) {
  e.anchor = boundary(e, anchor, false);
  e.caret = boundary(e, caret, false);
  changed_view(e);
}

// Whether the text fits where a style forbids scrolling it.
bool fits(Edit& e) {
  const DWORD s = e.style();
  if (!e.multiline()) return (s & ES_AUTOHSCROLL) || measure(e, line_text(e, e.lines[0])).width <= e.avail();
  return (s & ES_AUTOVSCROLL) || total_rows(e) <= static_cast<size_t>(e.visible_rows());
}

// The text as the control keeps it when typed or pasted in: each line end as CR LF in a
// multi-line control, and in a single-line one nothing from the first line end on.
std::u16string as_stored(std::u16string_view given, bool multiline) {
  std::u16string s;
  for (size_t i = 0; i < given.size(); ++i) {
    const char16_t c = given[i];
    if (c == u'\r' || c == u'\n') {
      if (!multiline) break;
      s += u"\r\n";
      if (c == u'\r' && i + 1 < given.size() && given[i + 1] == u'\n') ++i;
    } else {
      s += c;
    }
  }
  return s;
}

// Puts `s` in place of the selection. Typed or pasted text (`typed`) keeps within the limit
// and the room the styles give, and the parent hears EN_MAXTEXT when it was cut or refused
// so; the parent hears EN_CHANGE when the text changed.
void replace_selection(Edit& e, std::u16string_view given, bool typed) {
  std::u16string s = as_stored(given, e.multiline());
  const size_t from = e.start(), to = e.end();
  if (typed) {
    const size_t kept = e.text.size() - (to - from);
    const size_t room = e.limit > kept ? e.limit - kept : 0;
    if (s.size() > room) {
      size_t cut = room;
      if (cut > 0 && cut < s.size() && ((s[cut - 1] == u'\r' && s[cut] == u'\n') || is_high(s[cut - 1]))) --cut;
      s.resize(cut);
      notify(e, EN_MAXTEXT);
    }
  }
  if (s.empty() && from == to) return;
  const std::u16string before = e.text;
  e.text.replace(from, to - from, s);
  split_lines(e);
  if (typed && !fits(e)) {
    e.text = before;
    split_lines(e);
    notify(e, EN_MAXTEXT);
    return;
  }
  e.anchor = e.caret = from + s.size();
  changed_view(e);
  notify(e, EN_CHANGE);
}

void copy(Edit& e) {
  if (e.password || e.start() == e.end()) return;
  if (!OpenClipboard(e.hwnd)) return;
  EmptyClipboard();
  std::string bytes = bytes_of(std::u16string_view(e.text).substr(e.start(), e.end() - e.start()));
  bytes.append(2, '\0');
  SetClipboardData(CF_UNICODETEXT, std::move(bytes));
  CloseClipboard();
}

void paste(Edit& e) {
  if (!OpenClipboard(e.hwnd)) return;
  const std::optional<std::string> bytes = GetClipboardData(CF_UNICODETEXT);
  CloseClipboard();
  if (bytes) replace_selection(e, utf16_of_bytes(*bytes), true);
}

// The colours of the background and the text: the parent's answer to WM_CTLCOLOREDIT
// (WM_CTLCOLORSTATIC while disabled), else the system's.
controls::Colours ask_colours(Edit& e, HDC dc) {
  return controls::ctl_colors(e.hwnd, IsWindowEnabled(e.hwnd) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, dc);
}

void paint(Edit& e) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(e.hwnd, &ps);
  if (!dc) return;
  const RECT r = e.client();
  const controls::Colours colours = ask_colours(e, dc);
  // The surface is the client area: it bounds the drawing, and painting it fills the area.
  set_source_colour(dc, colours.fill);
  cairo_paint(dc);
  mark_opaque(e.hwnd);
  cairo_save(dc);
  if (e.text.empty() && !e.cue.empty() && (!e.focused || e.cue_when_focused)) {
    TextLayout cue(utf8_of(e.cue), e.shown_font());
    set_source_colour(dc, GetSysColor(COLOR_GRAYTEXT));
    cue.draw(dc, line_x(e, cue.extent().width), margin_top);
  }
  const bool selection = e.start() != e.end() && (e.focused || (e.style() & ES_NOHIDESEL));
  const int height = e.row_height();
  // Without wrapping a line is a row: the lines above the first shown are skipped at once.
  size_t row = e.wraps() ? 0 : std::min(e.top_row, e.lines.size());
  for (size_t i = row; i < e.lines.size(); ++i) {
    const Line& line = e.lines[i];
    const std::u16string_view s = line_text(e, line);
    const Laid l = laid(e, s);
    const size_t first = row;
    row += l.rows;
    if (row <= e.top_row) continue;
    const double y = margin_top + (static_cast<double>(first) - static_cast<double>(e.top_row)) * height;
    if (y > r.height()) break;
    const double x = line_x(e, l.width);
    set_source_colour(dc, colours.text);
    l.layout->draw(dc, x, y);
    if (!selection || e.end() < line.start || e.start() > line.start + line.length) continue;
    const size_t from = std::max(e.start(), line.start) - line.start;
    const size_t to = std::min(e.end(), line.start + line.length) - line.start;
    const size_t point = points_of(s, from);
    cairo_save(dc);
    for (const TextLayout::Box& b : l.layout->range_boxes(point, points_of(s, to) - point))
      cairo_rectangle(dc, x + b.x, y + b.y, b.width, b.height);
    cairo_clip(dc);
    set_source_colour(dc, GetSysColor(COLOR_HIGHLIGHT));
    cairo_paint(dc);
    set_source_colour(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    l.layout->draw(dc, x, y);
    cairo_restore(dc);
  }
  if (e.focused && e.start() == e.end() && IsWindowEnabled(e.hwnd)) {
    const TextLayout::Caret c = caret_at(e, e.caret);
    set_source_colour(dc, colours.text);
    cairo_rectangle(dc, std::floor(c.x), c.y, 1, c.height);
    cairo_fill(dc);
  }
  cairo_restore(dc);
  EndPaint(e.hwnd, &ps);
}

// The caret moved by a key; with Shift the anchor stays.
void move(Edit& e, size_t to, bool extend) {
  if (extend) set_selection(e, e.anchor, to);
  else set_selection(e, to, to);
}

size_t vertical(Edit& e, int rows) {
  const TextLayout::Caret c = caret_at(e, e.caret);
  const double y = c.y + c.height / 2 + rows * e.row_height();
  if (y < margin_top) {
    const size_t up = static_cast<size_t>(std::ceil((margin_top - y) / e.row_height()));
    e.top_row = e.top_row > up ? e.top_row - up : 0;
  }
  return position_at(e, c.x, std::max<double>(y, margin_top + 0.5));
}

void key_down(Edit& e, WPARAM vk) {
  const bool shift = GetKeyState(VK_SHIFT) & 0x8000, control = GetKeyState(VK_CONTROL) & 0x8000;
  const bool selected = e.start() != e.end();
  switch (vk) {
    case VK_LEFT:
      move(e, control ? word_left(e, e.caret) : (selected && !shift) ? e.start() : previous_position(e, e.caret), shift);
      break;
    case VK_RIGHT:
      move(e, control ? word_right(e, e.caret) : (selected && !shift) ? e.end() : next_position(e, e.caret), shift);
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      if (e.multiline()) {
        const int page = std::max(e.visible_rows() - 1, 1);
        const int rows = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -page : page;
        move(e, vertical(e, rows), shift);
      } else {
        move(e, vk == VK_UP || vk == VK_PRIOR ? previous_position(e, e.caret) : next_position(e, e.caret), shift);
      }
      break;
    case VK_HOME:
    case VK_END: {
      size_t to = vk == VK_HOME ? 0 : e.text.size();
      if (!control) {
        const TextLayout::Caret c = caret_at(e, e.caret);
        to = position_at(e, vk == VK_HOME ? -1e9 : 1e9, c.y + c.height / 2);
      }
      move(e, to, shift);
      break;
    }
    case VK_DELETE:
      if (shift) {
        SendMessage(e.hwnd, WM_CUT, 0, 0);
      } else {
        if (!selected) e.anchor = next_position(e, e.caret);
        replace_selection(e, u"", true);
      }
      break;
    case VK_INSERT:
      if (control) SendMessage(e.hwnd, WM_COPY, 0, 0);
      else if (shift) SendMessage(e.hwnd, WM_PASTE, 0, 0);
      break;
    default: break;
  }
}

void character(Edit& e, char16_t c) {
  switch (c) {
    case 1: set_selection(e, 0, e.text.size()); return;
    case 3: SendMessage(e.hwnd, WM_COPY, 0, 0); return;
    case 0x16: SendMessage(e.hwnd, WM_PASTE, 0, 0); return;
    case 0x18: SendMessage(e.hwnd, WM_CUT, 0, 0); return;
    case 8:
      if (e.start() == e.end()) e.anchor = previous_position(e, e.caret);
      replace_selection(e, u"", true);
      return;
    case u'\r':
    case u'\n':
      if (e.multiline()) replace_selection(e, u"\r\n", true);
      return;
    case u'\t':
      if (e.multiline()) replace_selection(e, u"\t", true);
      return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return;
  if (is_high(c)) {
    e.high = c;
    return;
  }
  if (is_low(c)) {
    if (!e.high) return;
    const char16_t pair[] = {e.high, c};
    e.high = 0;
    replace_selection(e, std::u16string_view(pair, 2), true);
    return;
  }
  e.high = 0;
  replace_selection(e, std::u16string_view(&c, 1), true);
}

void scroll(Edit& e, int bar, WPARAM wp) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollInfo(e.hwnd, bar, &info);
  TEXTMETRIC tm;
  GetTextMetrics(e.shown_font(), &tm);
  const int line = bar == SB_VERT ? 1 : std::max<LONG>(tm.tmAveCharWidth, 1);
  const int page = bar == SB_VERT ? std::max(e.visible_rows() - 1, 1) : static_cast<int>(e.avail());
  const std::optional<int> moved =
      scrolled_position(wp, bar == SB_VERT ? static_cast<int>(e.top_row) : static_cast<int>(e.scroll_x), line, page, info);
  if (!moved) return;
  int pos = *moved;
  const int last = std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
  pos = std::clamp(pos, 0, last);
  if (bar == SB_VERT) e.top_row = static_cast<size_t>(pos);
  else e.scroll_x = pos;
  update_scroll_bars(e);
  InvalidateRect(e.hwnd, nullptr, 0);
}

void forget_layouts(Edit& e) {
  e.layouts.clear();
  e.measures.clear();
  e.cache_width = -1;
}

LRESULT edit_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    auto made = std::make_unique<Edit>();
    made->hwnd = hwnd;
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lp);
    if (create) made->text = std::u16string(create->lpszName);
    if (create && (create->style & ES_PASSWORD)) made->password = default_password;
    edits()[hwnd] = std::move(made);
    split_lines(*edits()[hwnd]);
    return DefWindowProc(hwnd, message, wp, lp);
  }
  if (message == WM_NCDESTROY) {
    edits().erase(hwnd);
    return 0;
  }
  Edit* found = edit_of(hwnd);
  if (!found) return DefWindowProc(hwnd, message, wp, lp);
  Edit& e = *found;
  switch (message) {
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e.text.size());
    case WM_GETTEXT: {
      if (!wp || !lp) return 0;
      const size_t n = std::min(e.text.size(), static_cast<size_t>(wp) - 1);
      auto* out = reinterpret_cast<char16_t*>(lp);
      std::copy_n(e.text.data(), n, out);
      out[n] = u'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT:
      e.text = lp ? std::u16string(reinterpret_cast<const char16_t*>(lp)) : std::u16string();
      split_lines(e);
      e.anchor = e.caret = 0;
      e.scroll_x = 0;
      e.top_row = 0;
      changed_view(e);
      // As the system's control does, a multi-line one keeps quiet about text set this way.
      if (!e.multiline()) notify(e, EN_CHANGE);
      return 1;
    case WM_SETFONT:
      e.font = static_cast<HFONT>(wp);
      forget_layouts(e);
      if (lp) changed_view(e);
      return 0;
    case WM_GETFONT: return e.font;
    case EM_GETSEL:
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(e.start());
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(e.end());
      return static_cast<LRESULT>(std::min<size_t>(e.start(), 0xFFFF) | (std::min<size_t>(e.end(), 0xFFFF) << 16));
    case EM_SETSEL: {
      const auto start = static_cast<int64_t>(static_cast<int32_t>(wp)), stop = static_cast<int64_t>(static_cast<int32_t>(lp));
      const size_t n = e.text.size();
      if (start < 0) {
        set_selection(e, e.caret, e.caret);
        return 1;
      }
      const size_t to = stop < 0 ? n : std::min<size_t>(static_cast<size_t>(stop), n);
      set_selection(e, std::min<size_t>(static_cast<size_t>(start), n), to);
      return 1;
    }
    case EM_LIMITTEXT: e.limit = wp ? static_cast<size_t>(wp) : largest_limit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e.limit);
    case EM_SETPASSWORDCHAR: {
      e.password = static_cast<char16_t>(wp);
      const DWORD style = e.style();
      SetWindowLongPtr(hwnd, GWL_STYLE, e.password ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
      forget_layouts(e);
      changed_view(e);
      return 0;
    }
    case EM_SETCUEBANNER:
      e.cue = lp ? std::u16string(reinterpret_cast<const char16_t*>(lp)) : std::u16string();
      e.cue_when_focused = wp != 0;
      InvalidateRect(hwnd, nullptr, 0);
      return 1;
    case EM_SETTABSTOPS: {
      const auto* stops = reinterpret_cast<const int*>(lp);
      if (wp && !stops) return 0;
      std::vector<int> units(stops, stops + wp);
      if (units.empty()) units.push_back(default_tab_units);
      for (int u : units)
        if (u <= 0) return 0;
      e.tab_units = units;
      forget_layouts(e);
      changed_view(e);
      return 1;
    }
    case WM_CUT:
      if (e.password) return 0;
      copy(e);
      replace_selection(e, u"", true);
      return 0;
    case WM_COPY: copy(e); return 0;
    case WM_PASTE: paste(e); return 0;
    case WM_KEYDOWN: key_down(e, wp); return 0;
    case WM_CHAR: character(e, static_cast<char16_t>(wp)); return 0;
    case WM_SETFOCUS:
      e.focused = true;
      InvalidateRect(hwnd, nullptr, 0);
      notify(e, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e.focused = false;
      e.dragging = false;
      InvalidateRect(hwnd, nullptr, 0);
      notify(e, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, 0); return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      Edit* again = edit_of(hwnd);
      if (!again) return 0;
      const size_t at = position_at(*again, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      set_selection(*again, (wp & MK_SHIFT) ? again->anchor : at, at);
      again->dragging = true;
      again->by_words = false;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!e.dragging) return 0;
      if (!e.by_words) {
        set_selection(e, e.anchor, position_at(e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
        return 0;
      }
      // From the word first taken to the far end of the word under the pointer.
      const auto [from, to] = word_at(e, position_at(e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), true));
      if (from < e.word_from) set_selection(e, e.word_to, from);
      else if (to > e.word_to) set_selection(e, e.word_from, to);
      else set_selection(e, e.word_from, e.word_to);
      return 0;
    }
    case WM_LBUTTONUP:
      if (e.dragging) {
        e.dragging = e.by_words = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: e.dragging = e.by_words = false; return 0;
    case WM_LBUTTONDBLCLK: {
      const auto [from, to] = word_at(e, position_at(e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), true));
      set_selection(e, from, to);
      e.word_from = from, e.word_to = to;
      e.dragging = e.by_words = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (e.multiline()) {
        const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
        for (int i = 0; i < std::abs(notches) * 3; ++i) scroll(e, SB_VERT, notches > 0 ? SB_LINEUP : SB_LINEDOWN);
      }
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: scroll(e, message == WM_VSCROLL ? SB_VERT : SB_HORZ, wp); return 0;
    case WM_SIZE:
      if (e.wraps()) forget_layouts(e);
      changed_view(e);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(e); return 0;
    default: return DefWindowProc(hwnd, message, wp, lp);
  }
}

}  // namespace

void register_edit_class() { register_control_class(u"EDIT", edit_proc, IDC_IBEAM); }

size_t stored_length(std::u16string_view text, bool multiline) { return as_stored(text, multiline).size(); }

}  // namespace zel::display::controls
