#include "platform/display/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "platform/display/controls/theme.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/display.h"
#include "platform/display/menu.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"
#include "platform/posix/pages.h"

namespace zel::display {
namespace {

constexpr HBRUSH brush_tag = 0x01000000, system_brush_tag = 0x02000000;

// The top-levels with damage not presented yet.
std::set<HWND>& changed_top_levels() {
  static std::set<HWND> changed;
  return changed;
}

// Bytes of pictures handed to the display, written to standard error at exit when
// ZEL_PRESENT_STATS is set: how much a change costs the server.
struct PresentStats {
  int64_t frames = 0, bytes = 0;
  ~PresentStats() {
    if (std::getenv("ZEL_PRESENT_STATS"))
      std::fprintf(stderr, "presented: %lld frames, %lld bytes\n", static_cast<long long>(frames),
                   static_cast<long long>(bytes));
  }
};
PresentStats present_stats;

// The box around a context's clip in its user space, and whether a rectangle meets it: what
// lies wholly outside is not drawn at all, so that a small damaged part composes only what
// covers it.
struct ClipBox {
  double x1, y1, x2, y2;
  explicit ClipBox(cairo_t* cr) { cairo_clip_extents(cr, &x1, &y1, &x2, &y2); }
  explicit ClipBox(const RECT& r) : x1(r.left), y1(r.top), x2(r.right), y2(r.bottom) {}
  bool meets(const RECT& r) const { return r.left < x2 && r.right > x1 && r.top < y2 && r.bottom > y1; }
  bool within(const RECT& r) const { return x1 >= r.left && y1 >= r.top && x2 <= r.right && y2 <= r.bottom; }
};
bool meets_clip(cairo_t* cr, const RECT& r) { return ClipBox(cr).meets(r); }

// Draws the client area `w` keeps (the layered content it was given, or its surface) with
// its origin at the context's origin; `replace` copies an opaque surface over what is there,
// which blending would give too, at less cost.
void paint_content(cairo_t* cr, const Window& w, bool replace = false) {
  cairo_surface_t* content = w.layered ? w.layered : w.surface;
  if (!content) return;
  cairo_set_source_surface(cr, content, 0, 0);
  if (w.layered && w.layered_alpha != 255) {
    cairo_paint_with_alpha(cr, w.layered_alpha / 255.0);
  } else if (replace) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  } else {
    cairo_paint(cr);
  }
}

// A window of this many children or more finds those under a part through its bands.
constexpr size_t banded_from = 32;
// Bands are at least this many rows high, and no more than this many.
constexpr LONG band_rows = 32;
constexpr int64_t most_bands = 1024;

// Lays a window's children out in bands of rows (Window::ChildBands).
void band_children(const Window& w) {
  Window::ChildBands& b = w.child_bands;
  b = {};
  b.stale = false;
  LONG top = std::numeric_limits<LONG>::max(), bottom = std::numeric_limits<LONG>::min();
  for (HWND id : w.children)
    if (const Window* child = window_of(id); child && child->rect.top < child->rect.bottom) {
      top = std::min(top, child->rect.top);
      bottom = std::max(bottom, child->rect.bottom);
    }
  if (bottom <= top) return;
  const int64_t span = int64_t{bottom} - top;
  b.top = top;
  b.rows = static_cast<LONG>(std::max<int64_t>(band_rows, (span + most_bands - 1) / most_bands));
  b.bands.resize(static_cast<size_t>((span + b.rows - 1) / b.rows));
  for (uint32_t i = 0; i < w.children.size(); ++i)
    if (const Window* child = window_of(w.children[i]); child && child->rect.top < child->rect.bottom)
      for (int64_t band = (int64_t{child->rect.top} - top) / b.rows; band <= (int64_t{child->rect.bottom} - 1 - top) / b.rows;
           ++band)
        b.bands[static_cast<size_t>(band)].push_back(i);
}

// The places in `w.children`, bottom first, of the children that may meet the box: those of
// the bands it covers.
void children_under(const Window& w, double y1, double y2, std::vector<uint32_t>& out) {
  if (w.child_bands.stale) band_children(w);
  const Window::ChildBands& b = w.child_bands;
  if (b.bands.empty() || y2 <= b.top || y1 >= b.top + static_cast<double>(b.rows) * static_cast<double>(b.bands.size()))
    return;
  const auto band_of = [&](double y) {
    return static_cast<size_t>(std::clamp<double>(std::floor((y - b.top) / b.rows), 0, static_cast<double>(b.bands.size() - 1)));
  };
  const size_t first = band_of(y1), last = band_of(std::nextafter(y2, y1));
  for (size_t band = first; band <= last; ++band) out.insert(out.end(), b.bands[band].begin(), b.bands[band].end());
  if (first != last) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

// Calls `visit` with each child of `w` that may meet the rows y1 to y2, bottom first, or
// top first when `top_first`, until it answers true: every child of a window of few, those
// of the bands the rows cover in a window of many.
template <class Visit>
void each_child_under(const Window& w, double y1, double y2, bool top_first, Visit visit) {
  const auto each = [&](size_t count, auto child_at) {
    for (size_t k = 0; k < count; ++k)
      if (visit(window_of(child_at(top_first ? count - 1 - k : k)))) return;
  };
  if (w.children.size() < banded_from) {
    each(w.children.size(), [&](size_t k) { return w.children[k]; });
    return;
  }
  std::vector<uint32_t> under;
  children_under(w, y1, y2, under);
  each(under.size(), [&](size_t k) { return w.children[under[k]]; });
}

// How a window's own content goes under its children when it is composed.
enum class Content { blend, replace, drawn };

// Draws `w` with its client origin at the context's origin: its content blended over what is
// there, or replacing it (an opaque window), or left as drawn already.
void compose_into(cairo_t* cr, const Window& w, Content content = Content::blend) {
  if (content != Content::drawn) paint_content(cr, w, content == Content::replace);
  scroll_bar::draw_own_bars(cr, w);
  RECT c = w.client_rect();
  // each child restores the clip it narrows: the box is read once for them all
  const ClipBox clip(cr);
  // The edge is a frame of its width along the rectangle's sides: a part changed inside the
  // frame (a control's text) is drawn without stroking it.
  if (const LONG e = w.edge()) {
    const RECT edge{-e, -e, c.width() + w.drawn_insets.right, c.height() + w.drawn_insets.bottom};
    if (!clip.within({edge.left + e, edge.top + e, edge.right - e, edge.bottom - e})) controls::draw_client_edge(cr, edge);
  }
  // A child's composing changes no window: the children found stay valid through them all.
  each_child_under(w, clip.y1, clip.y2, false, [&](const Window* child) {
    if (!child || !child->visible() || !clip.meets(child->rect)) return false;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, c.width(), c.height());
    cairo_clip(cr);
    RECT cc = child->client_rect();
    cairo_translate(cr, cc.left, cc.top);
    compose_into(cr, *child);
    cairo_restore(cr);
    return false;
  });
}

// Draws a window's picture from the context's origin: what the layer draws around the client
// area (a top-level's menu bar above it, its own scroll bars beside it), the client area and
// its children. Where nothing is drawn of a child's frame (the parts of its rectangle
// outside its client area and bars), its parent's client area shows, as on the screen.
void compose_with_frame(cairo_t* cr, const Window& w) {
  const RECT picture = w.picture_rect(), client = w.client_rect();
  if (const Window* parent = w.top_level() ? nullptr : window_of(w.parent)) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, picture.width(), picture.height());
    cairo_rectangle(cr, client.left - w.drawn_insets.left - picture.left, client.top - w.drawn_insets.top - picture.top,
                    client.width() + w.drawn_insets.left + w.drawn_insets.right,
                    client.height() + w.drawn_insets.top + w.drawn_insets.bottom);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_translate(cr, -picture.left, -picture.top);
    paint_content(cr, *parent);
    cairo_restore(cr);
  }
  if (meets_clip(cr, {0, 0, picture.width(), client.top - picture.top})) draw_menu_bar(cr, w, picture.width());
  cairo_save(cr);
  cairo_translate(cr, client.left - picture.left, client.top - picture.top);
  compose_into(cr, w);
  cairo_restore(cr);
}

// The window a part of a top-level's picture (within its client area) is composed from
// alone: the deepest window that paints its client area opaque, down the path of the
// topmost children that hold the part whole within their client areas (the windows beneath
// it, and its edge, are hidden there). `at` becomes its client origin in the picture, and
// `alone` tells whether none of its children meets the part. Null when no window on that
// path paints opaque.
const Window* opaque_cover(const Window& top, const cairo_rectangle_int_t& part, POINT& at, bool& alone) {
  const RECT picture = top.picture_rect(), client = top.client_rect();
  LONG x = client.left - picture.left, y = client.top - picture.top;
  RECT in{part.x - x, part.y - y, part.x + part.width - x, part.y + part.height - y};
  if (in.left < 0 || in.top < 0 || in.right > client.width() || in.bottom > client.height()) return nullptr;
  const Window* cover = nullptr;
  for (const Window* w = &top;;) {
    const ClipBox box(in);
    const Window* topmost = nullptr;
    each_child_under(*w, box.y1, box.y2, true, [&](const Window* child) {
      if (child && child->visible() && box.meets(child->rect)) topmost = child;
      return topmost != nullptr;
    });
    if (topmost && w == cover) alone = false;
    if (!topmost) break;
    const RECT c = topmost->client_rect();
    if (!box.within(c)) break;
    x += c.left, y += c.top;
    in = {in.left - c.left, in.top - c.top, in.right - c.left, in.bottom - c.top};
    w = topmost;
    if (w->opaque && !w->layered) {
      cover = w;
      at = {x, y};
      alone = true;
    }
  }
  return cover;
}

// Beyond this many separate rectangles, the damage is composed as the one rectangle around
// them: each rectangle walks the window tree once.
constexpr int most_damage_rectangles = 8;

// The picture every damaged part is composed into on its way to the display, a slice of rows
// at a time: a window is never held twice, whatever its size.
constexpr int64_t band_pixels = 128 * 1024;
struct Band {
  cairo_surface_t* picture = nullptr;
  // Drawing on the picture, kept with it: a context made for each presentation cost more
  // than composing a field's change.
  cairo_t* context = nullptr;
  bool unread = false;  // presented, and perhaps not yet read by the display
};
Band band;

// The most rows or columns an image surface takes; a larger one fails with no pixels.
constexpr int64_t most_surface_side = 32767;

// The band, at least `width` pixels wide; null when no such picture can be made.
cairo_surface_t* band_for(int width) {
  if (band.picture && cairo_image_surface_get_width(band.picture) >= width) return band.picture;
  release_band();
  const int rows = static_cast<int>(std::clamp<int64_t>(band_pixels / width, 1, most_surface_side));
  band.picture = current_display().create_picture(0, width, rows);
  if (cairo_surface_status(band.picture) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_height(band.picture) <= 0)
    release_band();
  return band.picture;
}

// Copies the part of an opaque window's surface that a part of the picture shows (the window's
// client origin at `at` in the picture) into the band, whose origin lies at `around`, row by
// row: the cheapest way its pixels get there. False, nothing copied, when the surface does not
// hold the whole part.
bool copy_rows(const Window& w, const cairo_rectangle_int_t& part, POINT at, const cairo_rectangle_int_t& around) {
  cairo_surface_t* from = w.surface;
  if (!from || cairo_image_surface_get_format(from) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_format(band.picture) != CAIRO_FORMAT_ARGB32)
    return false;
  // the surface's pixels start at the part of the client area it keeps
  double kept_x, kept_y;
  cairo_surface_get_device_offset(from, &kept_x, &kept_y);
  const int x = part.x - at.x + static_cast<int>(kept_x), y = part.y - at.y + static_cast<int>(kept_y);
  if (x < 0 || y < 0 || x + part.width > cairo_image_surface_get_width(from) ||
      y + part.height > cairo_image_surface_get_height(from))
    return false;
  cairo_surface_flush(from);
  cairo_surface_flush(band.picture);
  const int from_stride = cairo_image_surface_get_stride(from), to_stride = cairo_image_surface_get_stride(band.picture);
  const unsigned char* source = cairo_image_surface_get_data(from) + static_cast<ptrdiff_t>(y) * from_stride + x * 4;
  const int band_x = part.x - around.x, band_y = part.y - around.y;
  unsigned char* target =
      cairo_image_surface_get_data(band.picture) + static_cast<ptrdiff_t>(band_y) * to_stride + band_x * 4;
  for (int row = 0; row < part.height; ++row)
    std::memcpy(target + static_cast<ptrdiff_t>(row) * to_stride, source + static_cast<ptrdiff_t>(row) * from_stride,
                static_cast<size_t>(part.width) * 4);
  cairo_surface_mark_dirty_rectangle(band.picture, band_x, band_y, part.width, part.height);
  return true;
}

// Composes the parts `changed` of a top-level's picture, which lie within `around`, into the
// band (over black, as the screen shows what is transparent) and hands them to the display.
void present_parts(Window& w, const cairo_region_t* changed, const cairo_rectangle_int_t& around) {
  if (band.unread) current_display().finish_reading();
  if (!band.context) band.context = cairo_create(band.picture);
  cairo_t* cr = band.context;
  cairo_save(cr);
  cairo_translate(cr, -around.x, -around.y);
  const int n = cairo_region_num_rectangles(changed);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(changed, i, &part);
    present_stats.bytes += int64_t{part.width} * part.height * 4;
    POINT at;
    bool alone = false;
    const Window* cover = opaque_cover(w, part, at, alone);
    const bool copied = cover && copy_rows(*cover, part, at, around);
    // The copy is the whole of a part no child of the control meets.
    if (copied && alone) continue;
    cairo_save(cr);
    cairo_rectangle(cr, part.x, part.y, part.width, part.height);
    cairo_clip(cr);
    if (cover) {
      cairo_translate(cr, at.x, at.y);
      compose_into(cr, *cover, copied ? Content::drawn : Content::replace);
    } else {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_paint(cr);
      compose_with_frame(cr, w);
    }
    cairo_restore(cr);
  }
  cairo_restore(cr);
  cairo_surface_flush(band.picture);
  current_display().present(w.id, band.picture, {around.x, around.y}, changed);
  band.unread = true;
}

// Presents the damaged parts of a shown top-level; a top-level hidden, minimized or made a
// child drops them (showing it again damages it whole), one whose picture changed size is
// presented whole.
void present_damage(Window& w) {
  cairo_region_t* damage = std::exchange(w.damage, nullptr);
  const SIZE size = picture_size(w.id);
  if (!damage || !w.top_level() || !w.visible() || w.minimized || size.cx <= 0 || size.cy <= 0) {
    if (damage) cairo_region_destroy(damage);
    return;
  }
  if (w.presented.cx != size.cx || w.presented.cy != size.cy) {
    w.presented = size;
    const cairo_rectangle_int_t all{0, 0, size.cx, size.cy};
    cairo_region_union_rectangle(damage, &all);
  }
  const cairo_rectangle_int_t bounds{0, 0, size.cx, size.cy};
  cairo_region_intersect_rectangle(damage, &bounds);
  if (cairo_region_num_rectangles(damage) > most_damage_rectangles) {
    cairo_rectangle_int_t around;
    cairo_region_get_extents(damage, &around);
    cairo_region_destroy(damage);
    damage = cairo_region_create_rectangle(&around);
  }
  const int n = cairo_region_num_rectangles(damage);
  if (n) {
    cairo_surface_t* picture = band_for(size.cx);
    // Without a band the damage is dropped: the slices below would never advance.
    if (!picture) {
      cairo_region_destroy(damage);
      return;
    }
    ++present_stats.frames;
    const int rows = cairo_image_surface_get_height(picture);
    cairo_rectangle_int_t around;
    cairo_region_get_extents(damage, &around);
    // The damage goes as one picture when the band holds it, else a slice of rows at a time.
    if (around.height <= rows) {
      present_parts(w, damage, around);
    } else {
      for (int y = around.y; y < around.y + around.height; y += rows) {
        const cairo_rectangle_int_t slice{around.x, y, around.width, std::min(rows, around.y + around.height - y)};
        cairo_region_t* part = cairo_region_copy(damage);
        cairo_region_intersect_rectangle(part, &slice);
        if (!cairo_region_is_empty(part)) {
          cairo_rectangle_int_t in;
          cairo_region_get_extents(part, &in);
          present_parts(w, part, in);
        }
        cairo_region_destroy(part);
      }
    }
  }
  cairo_region_destroy(damage);
}

// Surfaces of this many bytes or more take pages of their own.
constexpr size_t own_pages_from = 64 * 1024;

struct OwnPages {
  void* pixels;
  size_t bytes;
};
const cairo_user_data_key_t own_pages_key{};

void free_own_pages(void* data) {
  auto* pages = static_cast<OwnPages*>(data);
  if (pages->pixels) platform::free_pages(pages->pixels, pages->bytes);
  delete pages;
}

cairo_surface_t* surface_on_pages(void* pixels, size_t bytes, int width, int height, int stride) {
  cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_set_user_data(surface, &own_pages_key, new OwnPages{pixels, bytes}, free_own_pages) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    platform::free_pages(pixels, bytes);
    return nullptr;
  }
  return surface;
}

// A picture in pages of its own that nothing else holds, resized where it lies: its rows
// move to the new stride within its pages, which grow or shrink in place or move whole, so
// that a large window resized never holds its pictures of both sizes. What lies beyond the
// old picture reads as transparent, as in a new one. Null, the picture untouched, when it
// cannot be (small pictures, or pages refused).
cairo_surface_t* resized_in_place(cairo_surface_t* old, int width, int height) {
  auto* pages = static_cast<OwnPages*>(cairo_surface_get_user_data(old, &own_pages_key));
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (!pages || bytes < own_pages_from || cairo_surface_get_reference_count(old) != 1) return nullptr;
  cairo_surface_flush(old);
  auto* pixels = static_cast<unsigned char*>(pages->pixels);
  if (bytes > pages->bytes) {
    pixels = static_cast<unsigned char*>(platform::resize_pages(pixels, pages->bytes, bytes));
    if (!pixels) return nullptr;
  }
  const size_t old_stride = static_cast<size_t>(cairo_image_surface_get_stride(old));
  const int rows = std::min(height, cairo_image_surface_get_height(old));
  const size_t kept = static_cast<size_t>(std::min(width, cairo_image_surface_get_width(old))) * 4;
  const size_t new_stride = static_cast<size_t>(stride);
  // Rows go down the pages when they widen, up when they narrow: each lands where no row
  // still to move lies.
  auto move_row = [&](int y) {
    unsigned char* to = pixels + static_cast<size_t>(y) * new_stride;
    std::memmove(to, pixels + static_cast<size_t>(y) * old_stride, kept);
    std::memset(to + kept, 0, new_stride - kept);
  };
  if (new_stride > old_stride) {
    for (int y = rows; y-- > 0;) move_row(y);
  } else {
    for (int y = 0; y < rows; ++y) move_row(y);
  }
  std::memset(pixels + static_cast<size_t>(rows) * new_stride, 0, static_cast<size_t>(height - rows) * new_stride);
  size_t held = std::max(bytes, pages->bytes);
  if (bytes < pages->bytes)
    if (void* less = platform::resize_pages(pixels, pages->bytes, bytes)) pixels = static_cast<unsigned char*>(less), held = bytes;
  // The old picture lets go of the pages without giving them back.
  pages->pixels = nullptr;
  cairo_surface_destroy(old);
  cairo_surface_t* moved = surface_on_pages(pixels, held, width, height, stride);
  return moved ? moved : create_surface(width, height);
}

// The windows with large set: while there are none, nothing below a window moved needs
// another part of its client area kept.
int64_t large_windows = 0;
// While a picture of this window is taken, the windows below it keep what the picture shows
// of them, not only what the screen shows.
HWND picture_of = 0;

// The part of the client area a surface holds, in client coordinates.
RECT kept_by(cairo_surface_t* surface) {
  if (!surface) return {};
  double x, y;
  cairo_surface_get_device_offset(surface, &x, &y);
  const LONG left = -static_cast<LONG>(std::lround(x)), top = -static_cast<LONG>(std::lround(y));
  return {left, top, left + cairo_image_surface_get_width(surface), top + cairo_image_surface_get_height(surface)};
}

// Places a new surface at a part of a client area, to be drawn on in client coordinates (a
// new surface lies at the origin already).
cairo_surface_t* placed_at(cairo_surface_t* surface, const RECT& part) {
  if (part.left || part.top) cairo_surface_set_device_offset(surface, -part.left, -part.top);
  return surface;
}

// A new transparent surface for a part of a client area, drawn on in client coordinates.
cairo_surface_t* surface_for(const RECT& part) { return placed_at(create_surface(part.width(), part.height()), part); }

// The part of the client area a window's surface is to keep: all of it, but for a large
// window only what each ancestor's client area shows of it, up to its top-level (or to the
// window a picture is taken of); empty when that is nothing or beyond surface_pixel_limit.
RECT part_to_keep(const Window& w) {
  const RECT c = w.client_rect();
  int64_t left = 0, top = 0, right = std::max<LONG>(c.width(), 0), bottom = std::max<LONG>(c.height(), 0);
  if (w.large) {
    int64_t x = 0, y = 0;  // the window's client origin in the client area of `at`'s parent
    for (const Window* at = &w; !at->top_level() && at->id != picture_of;) {
      const RECT placed = at->client_rect();
      x += placed.left, y += placed.top;
      const Window* parent = window_of(at->parent);
      if (!parent) break;
      const RECT shown = parent->client_rect();
      left = std::max(left, -x), top = std::max(top, -y);
      right = std::min(right, shown.width() - x), bottom = std::min(bottom, shown.height() - y);
      at = parent;
    }
  }
  if (right <= left || bottom <= top || (right - left) * (bottom - top) > surface_pixel_limit) return {};
  return {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

// A surface for `part` of the client area in place of `old`, with the pixels `old` held of
// it; what it did not hold reads as transparent. `old` goes.
cairo_surface_t* moved_to(cairo_surface_t* old, const RECT& part) {
  const RECT was = kept_by(old);
  cairo_surface_t* fresh =
      old && was.left == part.left && was.top == part.top ? resized_in_place(old, part.width(), part.height()) : nullptr;
  if (fresh) return placed_at(fresh, part);
  fresh = surface_for(part);
  if (old) {
    cairo_t* cr = cairo_create(fresh);
    cairo_set_source_surface(cr, old, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(old);
  }
  return fresh;
}

// The window's surface keeps the part of its client area it is to keep now; what was not
// kept before is invalid, to be painted (a layered window's procedure gives its content
// again).
void keep_part_in_view(Window& w) {
  if (!w.surface) return;
  const RECT was = kept_by(w.surface), keep = part_to_keep(w);
  if (keep == was) return;
  w.surface = moved_to(w.surface, keep);
  const cairo_rectangle_int_t kept{was.left, was.top, was.width(), was.height()},
      now{keep.left, keep.top, keep.width(), keep.height()};
  cairo_region_t* fresh = cairo_region_create_rectangle(&now);
  cairo_region_subtract_rectangle(fresh, &kept);
  if (!cairo_region_is_empty(fresh)) {
    if (w.update)
      cairo_region_union(w.update, fresh);
    else
      w.update = cairo_region_copy(fresh);
    w.erase = true;
    w.opaque = false;
    note_invalid(w);
  }
  cairo_region_destroy(fresh);
}

void keep_parts_below(const Window& w) {
  if (!large_windows) return;
  for (HWND id : w.children)
    if (Window* child = window_of(id)) {
      if (child->large) keep_part_in_view(*child);
      keep_parts_below(*child);
    }
}

void set_large(Window& w, bool large) {
  if (w.large == large) return;
  w.large = large;
  large_windows += large ? 1 : -1;
}

// Whether the window is a child whose client area is too large to be kept whole.
bool too_large_to_keep(const Window& w) {
  const RECT c = w.client_rect();
  const int64_t width = std::max<LONG>(c.width(), 0), height = std::max<LONG>(c.height(), 0);
  return !w.top_level() &&
         (width * height > whole_surface_pixels || width > whole_surface_side || height > whole_surface_side);
}

cairo_t* context_on(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context holds it
  return cr;
}

}  // namespace

cairo_surface_t* create_surface(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  void* pixels = bytes >= own_pages_from ? platform::alloc_pages(bytes) : nullptr;
  cairo_surface_t* surface = pixels ? surface_on_pages(pixels, bytes, width, height, stride) : nullptr;
  return surface ? surface : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

void set_source_colour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void damage_window(HWND id, const RECT* part) {
  const Window* w = window_of(id);
  if (!w) return;
  if (!part) {
    if (w->top_level()) {
      const SIZE size = picture_size(id);
      damage_picture(id, {0, 0, size.cx, size.cy});
    } else {
      damage_window(w->parent, &w->rect);
    }
    return;
  }
  // Up the tree: each window shows its children within its client area only.
  RECT r = *part;
  for (;;) {
    const RECT c = w->client_rect();
    r = {std::max(r.left, LONG{0}), std::max(r.top, LONG{0}), std::min(r.right, c.width()),
         std::min(r.bottom, c.height())};
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (w->top_level()) {
      const RECT picture = w->picture_rect();
      const LONG dx = c.left - picture.left, dy = c.top - picture.top;
      damage_picture(w->id, {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
      return;
    }
    r = {r.left + c.left, r.top + c.top, r.right + c.left, r.bottom + c.top};
    if (!(w = window_of(w->parent))) return;
  }
}

void damage_picture(HWND id, const RECT& part) {
  Window* w = window_of(id);
  if (!w || !w->top_level() || part.left >= part.right || part.top >= part.bottom) return;
  const cairo_rectangle_int_t r{part.left, part.top, part.width(), part.height()};
  if (!w->damage)
    w->damage = cairo_region_create_rectangle(&r);
  else
    cairo_region_union_rectangle(w->damage, &r);
  changed_top_levels().insert(id);
}

void mark_opaque(HWND id) {
  if (Window* w = window_of(id)) w->opaque = true;
}

void flush_presentation() {
  // While the server has not taken the last upload, changes gather for the next one.
  if (changed_top_levels().empty() || current_display().presenting()) return;
  band.unread = false;
  std::set<HWND> changed;
  changed.swap(changed_top_levels());
  for (HWND top : changed)
    if (Window* w = window_of(top)) present_damage(*w);
}

void release_band() {
  if (band.context) cairo_destroy(band.context);
  if (band.picture) cairo_surface_destroy(band.picture);
  band = Band();
}

Window::~Window() { release_surfaces(*this); }

void release_surfaces(Window& w) {
  if (w.surface) cairo_surface_destroy(w.surface);
  if (w.layered) cairo_surface_destroy(w.layered);
  if (w.update) cairo_region_destroy(w.update);
  if (w.damage) cairo_region_destroy(w.damage);
  w.surface = w.layered = nullptr;
  w.opaque = false;
  set_large(w, false);
  w.update = w.damage = nullptr;
}

void forget_painting(HWND id) {
  changed_top_levels().erase(id);
  layer().invalid.erase(id);
}

void resize_surface(Window& w) {
  set_large(w, too_large_to_keep(w));
  const RECT keep = part_to_keep(w);
  w.surface = moved_to(w.surface, keep);
  w.opaque = false;
  if (w.update) cairo_region_destroy(w.update);
  const cairo_rectangle_int_t all{keep.left, keep.top, keep.width(), keep.height()};
  w.update = cairo_region_create_rectangle(&all);
  w.erase = true;
  w.paint_not_before = 0;
  note_invalid(w);
  keep_parts_below(w);
}

void moved_in_parent(Window& w) {
  if (w.top_level()) {
    // A child made a top-level (a face's window taken out of its pane, hidden) keeps what it
    // had, not the whole of a large client area, until it is a child again.
    set_large(w, false);
  } else {
    const bool was_large = w.large;
    set_large(w, too_large_to_keep(w));
    if (was_large || w.large) keep_part_in_view(w);
  }
  keep_parts_below(w);
}

HDC create_kept_dc(HWND id) {
  const Window* w = window_of(id);
  return w ? context_on(surface_for(kept_by(w->surface))) : nullptr;
}

HWND keep_for_picture(HWND id) {
  const HWND before = std::exchange(picture_of, id);
  if (large_windows)
    for (auto& [_, w] : layer().windows)
      if (w->large && !w->destroyed) keep_part_in_view(*w);
  return before;
}

cairo_surface_t* compose_picture(HWND id) {
  if (!id) {
    RECT screen{};
    for (const Monitor& m : current_display().monitors()) {
      screen.right = std::max(screen.right, m.area.right);
      screen.bottom = std::max(screen.bottom, m.area.bottom);
    }
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, screen.right, screen.bottom);
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (HWND top : layer().top_levels) {
      const Window* w = window_of(top);
      if (!w || !w->visible() || w->minimized) continue;
      const RECT drawn = w->picture_rect();
      cairo_save(cr);
      cairo_translate(cr, drawn.left, drawn.top);
      compose_with_frame(cr, *w);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    return picture;
  }
  const Window* w = window_of(id);
  if (!w) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
  const SIZE size = picture_size(id);
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
  cairo_t* cr = cairo_create(picture);
  compose_with_frame(cr, *w);
  cairo_destroy(cr);
  cairo_surface_flush(picture);
  return picture;
}

SIZE picture_size(HWND id) {
  const Window* w = window_of(id);
  if (!w) return {};
  const RECT area = w->picture_rect();
  return {std::max(area.width(), LONG{0}), std::max(area.height(), LONG{0})};
}

HDC GetDC(HWND id) {
  if (!id) return context_on(compose_picture(0));
  Window* w = window_of(id);
  return w && w->surface ? cairo_create(w->surface) : nullptr;
}

int ReleaseDC(HWND id, HDC dc) {
  if (!dc) return 0;
  cairo_surface_flush(cairo_get_target(dc));
  cairo_destroy(dc);
  if (id) damage_window(id);
  return 1;
}

HDC CreateCompatibleDC(int width, int height) {
  return context_on(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0)));
}

HDC CreateDCForPixels(uint32_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  return context_on(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                        CAIRO_FORMAT_ARGB32, width, height, stride));
}

BOOL DeleteDC(HDC dc) {
  if (!dc) return 0;
  cairo_surface_flush(cairo_get_target(dc));
  cairo_destroy(dc);
  return 1;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD) {
  if (!dest || !source) return 0;
  cairo_surface_t* from = cairo_get_target(source);
  cairo_surface_flush(from);
  cairo_save(dest);
  cairo_identity_matrix(dest);
  cairo_set_operator(dest, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(dest, x, y, width, height);
  cairo_clip(dest);
  cairo_set_source_surface(dest, from, x - source_x, y - source_y);
  cairo_paint(dest);
  cairo_restore(dest);
  return 1;
}

BOOL PrintWindow(HWND id, HDC dest, UINT) {
  if (!dest || !window_of(id)) return 0;
  cairo_surface_t* picture = compose_picture(id);
  cairo_save(dest);
  cairo_set_source_surface(dest, picture, 0, 0);
  cairo_paint(dest);
  cairo_restore(dest);
  cairo_surface_destroy(picture);
  return 1;
}

BOOL UpdateLayeredWindow(HWND id, HDC, const POINT* position, const SIZE* size, HDC source, const POINT* source_at,
                         COLORREF, const BLENDFUNCTION* blend, DWORD) {
  Window* w = window_of(id);
  if (!w || !(w->ex_style & WS_EX_LAYERED)) return 0;
  if (position || size) {
    RECT r = w->rect;
    if (!w->top_level()) {
      SetWindowPos(id, 0, position ? position->x : r.left, position ? position->y : r.top,
                   size ? size->cx : r.width(), size ? size->cy : r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      POINT at = position ? *position : POINT{r.left, r.top};
      SetWindowPos(id, 0, at.x, at.y, size ? size->cx : r.width(), size ? size->cy : r.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!(w = window_of(id))) return 0;
  }
  if (source) {
    cairo_surface_t* copy = surface_for(kept_by(w->surface));
    cairo_t* cr = cairo_create(copy);
    cairo_surface_t* from = cairo_get_target(source);
    cairo_surface_flush(from);
    cairo_set_source_surface(cr, from, source_at ? -source_at->x : 0, source_at ? -source_at->y : 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (w->layered) cairo_surface_destroy(w->layered);
    w->layered = copy;
  }
  if (blend) w->layered_alpha = blend->SourceConstantAlpha;
  damage_window(id);
  return 1;
}

BOOL SetLayeredWindowAttributes(HWND id, COLORREF, BYTE alpha, DWORD flags) {
  Window* w = window_of(id);
  if (!w || !(w->ex_style & WS_EX_LAYERED)) return 0;
  if (flags & LWA_ALPHA) w->layered_alpha = alpha;
  damage_window(id);
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF c) { return brush_tag | (c & 0xFFFFFF); }
HBRUSH GetSysColorBrush(int index) { return system_brush_tag | static_cast<HBRUSH>(index & 0xFF); }
BOOL DeleteObject(uint32_t object) {
  if (font_description(object)) return DeleteFont(object);
  return object ? 1 : 0;  // brushes hold nothing
}

COLORREF brush_colour(HDC dc, HBRUSH brush) {
  if (brush == dc_brush) return GetDCBrushColor(dc);
  // A system colour index plus one also stands for its brush, as class backgrounds give it.
  return brush <= COLOR_HOTLIGHT + 1  ? GetSysColor(static_cast<int>(brush) - 1)
         : (brush & system_brush_tag) ? GetSysColor(static_cast<int>(brush & 0xFF))
                                      : (brush & 0xFFFFFF);
}

BOOL FillRect(HDC dc, const RECT* r, HBRUSH brush) {
  if (!dc || !r || !brush) return 0;
  const COLORREF c = brush_colour(dc, brush);
  cairo_save(dc);
  set_source_colour(dc, c);
  cairo_rectangle(dc, r->left, r->top, r->width(), r->height());
  cairo_fill(dc);
  cairo_restore(dc);
  return 1;
}

}  // namespace zel::display
