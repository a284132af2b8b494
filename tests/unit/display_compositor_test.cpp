// The compositor presents only what changed: the rectangles a change damaged, clipped to each
// window, composed into the top-level's shown picture, which stays equal to a picture of the
// whole window composed afresh; while the display's last upload is on its way, changes gather
// into the next one.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display/window-table.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

// A headless display that notes the parts it was given to show and keeps what each window
// shows, as a server does, and says it is still uploading while `busy`.
struct RecordingDisplay : Headless {
  cairo_region_t* presented = cairo_region_create();
  int presents = 0;
  bool busy = false;
  std::map<HWND, cairo_surface_t*> shown;
  ~RecordingDisplay() override {
    cairo_region_destroy(presented);
    for (auto& [hwnd, picture] : shown) cairo_surface_destroy(picture);
  }
  void present(HWND hwnd, cairo_surface_t* picture, POINT origin, const cairo_region_t* changed) override {
    cairo_region_union(presented, changed);
    ++presents;
    const SIZE size = picture_size(hwnd);
    cairo_surface_t*& kept = shown[hwnd];
    if (!kept || cairo_image_surface_get_width(kept) != size.cx || cairo_image_surface_get_height(kept) != size.cy) {
      if (kept) cairo_surface_destroy(kept);
      kept = create_surface(size.cx, size.cy);
    }
    cairo_t* cr = cairo_create(kept);
    clip_to(cr, changed);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, origin.x, origin.y);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  bool presenting() override { return busy; }
  static void clip_to(cairo_t* cr, const cairo_region_t* region) {
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
  }
};

// The bytes of memory the process holds resident.
int64_t resident_bytes() {
  int64_t pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The most the process has held resident since the last reset_peak_resident().
int64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Children paint themselves in the colour their user data holds.
bool paint_in_user_colour(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  const auto colour = static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  set_source_colour(dc, colour);
  cairo_paint(dc);
  EndPaint(hwnd, &ps);
  result = 0;
  return true;
}

// A child turned black and painted again, whole or the part given (its client coordinates).
void repaint_black(HWND w, const RECT* part = nullptr) {
  SetWindowLongPtr(w, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 0, 0)));
  InvalidateRect(w, part, 1);
}

// A top-level of 200x150 holding three children side by side, a grandchild that reaches
// beyond its parent's right edge, and below them a child with a sunken client edge.
struct Scene {
  HWND top, a, b, c, inner, edged;
};

class Compositor : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    auto owned = std::make_unique<RecordingDisplay>();
    recorder = owned.get();
    screen = recorder;
    install_display(std::move(owned));
    register_classes();
    handler = paint_in_user_colour;
  }

  HWND coloured(HWND parent, int x, int y, int width, int height, COLORREF colour, DWORD ex_style = 0) {
    HWND w = CreateWindowEx(ex_style, u"Recorder", u"", WS_CHILD, x, y, width, height, parent, 0, nullptr);
    SetWindowLongPtr(w, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    ShowWindow(w, SW_SHOW);
    return w;
  }

  Scene scene() {
    Scene s;
    s.top = CreateWindowEx(0, u"Recorder", u"top", WS_POPUP, 100, 100, 200, 150, 0, 0, nullptr);
    SetWindowLongPtr(s.top, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(255, 255, 255)));
    s.a = coloured(s.top, 10, 10, 40, 30, RGB(255, 0, 0));
    s.b = coloured(s.top, 60, 10, 40, 30, RGB(0, 160, 0));
    s.c = coloured(s.top, 110, 10, 40, 30, RGB(0, 0, 255));
    s.inner = coloured(s.c, 30, 20, 20, 20, RGB(200, 200, 0));
    s.edged = coloured(s.top, 10, 100, 60, 40, RGB(0, 200, 200), WS_EX_CLIENTEDGE);
    ShowWindow(s.top, SW_SHOWNA);
    settle();
    return s;
  }

  // Runs the queue and presents; what was presented since the last call is taken.
  void settle() {
    pump();
    flush_presentation();
  }
  cairo_region_t* take_presented() {
    cairo_region_t* taken = recorder->presented;
    recorder->presented = cairo_region_create();
    recorder->presents = 0;
    return taken;
  }

  // Whether the shown picture is, pixel for pixel, the window composed afresh over black.
  bool shown_is_fresh(HWND top) {
    cairo_surface_t* shown = recorder->shown[top];
    if (!shown) return false;
    cairo_surface_t* fresh = compose_picture(top);
    const int width = cairo_image_surface_get_width(fresh), height = cairo_image_surface_get_height(fresh);
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, fresh, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(flat);
    cairo_surface_flush(shown);
    bool same = cairo_image_surface_get_width(shown) == width && cairo_image_surface_get_height(shown) == height;
    for (int y = 0; same && y < height; ++y)
      same = std::memcmp(cairo_image_surface_get_data(shown) + y * cairo_image_surface_get_stride(shown),
                         cairo_image_surface_get_data(flat) + y * cairo_image_surface_get_stride(flat),
                         static_cast<size_t>(width) * 4) == 0;
    cairo_surface_destroy(flat);
    cairo_surface_destroy(fresh);
    return same;
  }

  static cairo_region_t* region_of(std::initializer_list<RECT> rects) {
    cairo_region_t* region = cairo_region_create();
    for (const RECT& r : rects) {
      const cairo_rectangle_int_t box{r.left, r.top, r.width(), r.height()};
      cairo_region_union_rectangle(region, &box);
    }
    return region;
  }

  static std::string text_of(const cairo_region_t* region) {
    std::string out;
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      out += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
             std::to_string(r.height) + ")";
    }
    return out;
  }

  // What was presented since the last call is the given rectangles, and the shown picture is
  // the window composed afresh.
  void expect_presented(HWND top, std::initializer_list<RECT> rects) {
    cairo_region_t* expected = region_of(rects);
    cairo_region_t* presented = take_presented();
    EXPECT_EQ(text_of(presented), text_of(expected));
    EXPECT_TRUE(shown_is_fresh(top));
    cairo_region_destroy(expected);
    cairo_region_destroy(presented);
  }

  // Each case on a scene of its own (S holds its top-level in `top`), made anew by `make`.
  template <typename S, typename Cases>
  void expect_changes(const std::function<S()>& make, const Cases& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      S s = make();
      cairo_region_destroy(take_presented());
      c.change(s);
      settle();
      expect_presented(s.top, c.damaged);
      DestroyWindow(s.top);
      settle();
      cairo_region_destroy(take_presented());
    }
  }

  RecordingDisplay* recorder = nullptr;
};

TEST_F(Compositor, TheFirstPresentationIsTheWholePicture) {
  Scene s = scene();
  expect_presented(s.top, {{0, 0, 200, 150}});
}

// Each change presents the parts it damaged and no more, and the picture shown afterwards is
// the whole window composed afresh: a part left out would still show the old pixels.
template <typename S>
struct ChangeCase {
  const char* name;
  std::function<void(const S&)> change;
  std::initializer_list<RECT> damaged;  // in the top-level's picture
};

TEST_F(Compositor, AChangePresentsOnlyWhatItDamaged) {
  const ChangeCase<Scene> cases[] = {
      {"one child painted anew",
       [](const Scene& s) { repaint_black(s.a); },
       {{10, 10, 50, 40}}},
      {"a part of one child",
       [](const Scene& s) {
         const RECT part{5, 5, 15, 12};
         repaint_black(s.b, &part);
       },
       {{65, 15, 75, 22}}},
      {"two children far apart",
       [](const Scene& s) {
         InvalidateRect(s.a, nullptr, 1);
         InvalidateRect(s.c, nullptr, 1);
       },
       {{10, 10, 50, 40}, {110, 10, 150, 40}}},
      {"a grandchild clipped to its parent",
       [](const Scene& s) { repaint_black(s.inner); },
       {{140, 30, 150, 40}}},
      {"a child moved", [](const Scene& s) { SetWindowPos(s.b, 0, 70, 90, 40, 30, SWP_NOZORDER | SWP_NOACTIVATE); },
       {{60, 10, 100, 40}, {70, 90, 110, 120}}},
      {"a child moved over a sibling",
       [](const Scene& s) { SetWindowPos(s.b, HWND_TOP, 30, 20, 40, 30, SWP_NOACTIVATE); },
       {{60, 10, 100, 40}, {30, 20, 70, 50}}},
      {"a child hidden", [](const Scene& s) { ShowWindow(s.c, SW_HIDE); }, {{110, 10, 150, 40}}},
      {"a child destroyed", [](const Scene& s) { DestroyWindow(s.a); }, {{10, 10, 50, 40}}},
      {"a child grown", [](const Scene& s) { SetWindowPos(s.a, 0, 10, 10, 45, 60, SWP_NOZORDER | SWP_NOACTIVATE); },
       {{10, 10, 55, 70}}},
      {"the client area within an edge painted anew",
       [](const Scene& s) { repaint_black(s.edged); },
       {{12, 102, 68, 138}}},
      {"a part within an edge",
       [](const Scene& s) {
         const RECT part{0, 0, 10, 6};
         repaint_black(s.edged, &part);
       },
       {{12, 102, 22, 108}}},
      {"a child with an edge moved",
       [](const Scene& s) { SetWindowPos(s.edged, 0, 80, 95, 60, 40, SWP_NOZORDER | SWP_NOACTIVATE); },
       {{10, 100, 70, 140}, {80, 95, 140, 135}}},
  };
  expect_changes<Scene>([&] { return scene(); }, cases);
}

TEST_F(Compositor, ChangesWhileAnUploadIsOnItsWayGoTogetherIntoTheNext) {
  Scene s = scene();
  cairo_region_destroy(take_presented());
  recorder->busy = true;
  repaint_black(s.a);
  settle();
  SetWindowPos(s.b, 0, 60, 60, 40, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  settle();
  EXPECT_EQ(recorder->presents, 0);
  recorder->busy = false;
  flush_presentation();
  EXPECT_EQ(recorder->presents, 1);
  expect_presented(s.top, {{10, 10, 50, 40}, {60, 10, 100, 40}, {60, 60, 100, 90}});
}

TEST_F(Compositor, AWindowShownAgainOrResizedIsPresentedWhole) {
  Scene s = scene();
  ShowWindow(s.top, SW_HIDE);
  repaint_black(s.a);
  settle();
  cairo_region_destroy(take_presented());
  ShowWindow(s.top, SW_SHOWNA);
  settle();
  expect_presented(s.top, {{0, 0, 200, 150}});
  SetWindowPos(s.top, 0, 0, 0, 120, 90, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  settle();
  expect_presented(s.top, {{0, 0, 120, 90}});
}

// A window of many children (a form) finds those under a changed part by where they lie,
// which follows every move, raise, hiding and destruction: a child left out, or one drawn
// where it was, would leave the picture shown unlike the window composed afresh.
TEST_F(Compositor, AChangeAmongManyChildrenDrawsThoseItCovers) {
  struct Many {
    HWND top, tall;
    std::vector<HWND> cells;  // 8 a row, 30x20, from 10x10 every 40x30
  };
  const auto many = [&] {
    Many m;
    m.top = CreateWindowEx(0, u"Recorder", u"top", WS_POPUP, 100, 100, 400, 300, 0, 0, nullptr);
    SetWindowLongPtr(m.top, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(255, 255, 255)));
    for (int i = 0; i < 40; ++i)
      m.cells.push_back(coloured(m.top, 10 + 40 * (i % 8), 10 + 30 * (i / 8), 30, 20,
                                 RGB(6 * i, 255 - 6 * i, 128)));
    m.tall = coloured(m.top, 300, 20, 50, 120, RGB(90, 40, 10));
    ShowWindow(m.top, SW_SHOWNA);
    settle();
    return m;
  };
  const ChangeCase<Many> cases[] = {
      {"one painted anew",
       [](const Many& m) { repaint_black(m.cells[20]); },
       {{170, 70, 200, 90}}},
      {"one moved under the tall one",
       [](const Many& m) { SetWindowPos(m.cells[0], 0, 305, 100, 30, 20, SWP_NOZORDER | SWP_NOACTIVATE); },
       {{10, 10, 40, 30}, {305, 100, 335, 120}}},
      {"one moved and raised over the tall one",
       [](const Many& m) { SetWindowPos(m.cells[0], HWND_TOP, 305, 100, 30, 20, SWP_NOACTIVATE); },
       {{10, 10, 40, 30}, {305, 100, 335, 120}}},
      {"the tall one hidden", [](const Many& m) { ShowWindow(m.tall, SW_HIDE); }, {{300, 20, 350, 140}}},
      {"one under the tall one destroyed", [](const Many& m) { DestroyWindow(m.cells[39]); }, {{290, 130, 320, 150}}},
      {"one painted anew after another was destroyed",
       [](const Many& m) {
         DestroyWindow(m.cells[0]);
         repaint_black(m.cells[39]);
       },
       {{10, 10, 40, 30}, {290, 130, 320, 150}}},
  };
  expect_changes<Many>(many, cases);
}

// The pictures of a window resized back and forth go back to the system as they are
// replaced: the process holds no more than at the first size. A picture held twice would
// add at least the smallest one's 1.6 MB (700 by 600 pixels); under the sanitizers, whose
// allocator keeps freed memory a while, the rest of the process was seen to add up to 1.3 MB.
TEST_F(Compositor, AWindowResizedAgainAndAgainHoldsNoMoreThanItsPictures) {
  HWND top = CreateWindowEx(0, u"Recorder", u"top", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, 0, 0, nullptr);
  SetWindowLongPtr(top, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(255, 255, 255)));
  settle();
  auto resize = [&](int width, int height) {
    SetWindowPos(top, 0, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    settle();
  };
  resize(700, 600);
  resize(1200, 1000);
  const int64_t before = resident_bytes();
  for (int i = 0; i < 10; ++i) {
    resize(700 + 20 * i, 600);
    resize(1200, 1000);
  }
  EXPECT_LT(resident_bytes() - before, 3 << 19);
  EXPECT_TRUE(shown_is_fresh(top));
}

// A large window's picture is resized where it lies, keeping what it showed at its top left:
// the process never holds the pictures of both sizes.
TEST_F(Compositor, AResizedPictureIsNeverHeldTwice) {
  HWND top = CreateWindowEx(0, u"Recorder", u"top", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, 0, 0, nullptr);
  SetWindowLongPtr(top, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(255, 255, 255)));
  settle();
  const int64_t picture = int64_t{1200} * 1000 * 4;
  int shown_width = 1200, shown_height = 1000;
  for (auto [width, height] : {std::pair{1100, 900}, std::pair{1200, 1000}, std::pair{1000, 1000}}) {
    reset_peak_resident();
    const int64_t before = resident_bytes();
    SetWindowPos(top, 0, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    EXPECT_LT(peak_resident_bytes() - before, picture / 4) << width << "x" << height;
    // Until painted again: white where both sizes overlap, transparent beyond.
    cairo_surface_t* resized = window_of(top)->surface;
    ASSERT_EQ(cairo_image_surface_get_width(resized), width);
    ASSERT_EQ(cairo_image_surface_get_height(resized), height);
    const auto* pixels = cairo_image_surface_get_data(resized);
    const int stride = cairo_image_surface_get_stride(resized);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + y * stride + x * 4, 4);
        wrong += pixel != (x < shown_width && y < shown_height ? 0xFFFFFFFFu : 0u);
      }
    EXPECT_EQ(wrong, 0) << width << "x" << height;
    shown_width = width, shown_height = height;
    settle();
    EXPECT_TRUE(shown_is_fresh(top)) << width << "x" << height;
  }
}

// The colour of the 100-pixel cell a point of a client area lies in: red from its column,
// green from its row.
uint32_t cell_colour(int64_t x, int64_t y) {
  return 0xFF0000C8u | static_cast<uint32_t>((x / 100) % 256) << 16 | static_cast<uint32_t>((y / 100) % 256) << 8;
}

// Windows paint each cell of their invalid part in its colour, opaque, and say so.
bool paint_cells(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  for (LONG y = ps.rcPaint.top / 100 * 100; y < ps.rcPaint.bottom; y += 100)
    for (LONG x = ps.rcPaint.left / 100 * 100; x < ps.rcPaint.right; x += 100) {
      const uint32_t c = cell_colour(x, y);
      cairo_set_source_rgb(dc, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0);
      cairo_rectangle(dc, x, y, 100, 100);
      cairo_fill(dc);
    }
  EndPaint(hwnd, &ps);
  mark_opaque(hwnd);
  result = 0;
  return true;
}

uint32_t pixel_of(cairo_surface_t* picture, int x, int y) {
  cairo_surface_flush(picture);
  uint32_t pixel;
  std::memcpy(&pixel, cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture) + x * 4, 4);
  return pixel;
}

// A child of 20000x20000 in a panel keeps in its surface only the part its panel and window
// show, whether it moves, its panel moves, or the window grows: what comes into view is
// painted and presented, and the process never holds a picture of the child's size.
TEST_F(Compositor, AChildFarLargerThanItsWindowKeepsThePartInView) {
  handler = paint_cells;
  reset_peak_resident();
  const int64_t before = resident_bytes();
  HWND top = CreateWindowEx(0, u"Recorder", u"top", WS_POPUP, 0, 0, 300, 200, 0, 0, nullptr);
  HWND panel = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, top, 0, nullptr);
  HWND large = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 20000, 20000, panel, 0, nullptr);
  ShowWindow(top, SW_SHOWNA);
  settle();
  // where the child's client origin lies in the window, and the part of the window it covers
  struct Case {
    const char* what;
    std::function<void()> change;
    POINT origin;
    RECT in_view;
  };
  const Case cases[] = {
      {"shown", [] {}, {0, 0}, {0, 0, 300, 200}},
      {"moved up and left", [&] { SetWindowPos(large, 0, -10050, -5050, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       {-10050, -5050}, {0, 0, 300, 200}},
      {"its panel moved", [&] { SetWindowPos(panel, 0, 120, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       {-9930, -4980}, {120, 70, 300, 200}},
      {"the window and panel grown",
       [&] {
         SetWindowPos(top, 0, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
         SetWindowPos(panel, 0, 0, 0, 600, 450, SWP_NOMOVE | SWP_NOZORDER);
       },
       {-9930, -4980}, {120, 70, 700, 500}},
      {"moved to its far end", [&] { SetWindowPos(large, 0, -19900, -19950, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       {-19780, -19880}, {120, 70, 220, 120}},
  };
  for (const Case& c : cases) {
    c.change();
    settle();
    cairo_surface_t* kept = window_of(large)->surface;
    EXPECT_LE(int64_t{cairo_image_surface_get_width(kept)} * cairo_image_surface_get_height(kept),
              int64_t{c.in_view.right - c.in_view.left} * (c.in_view.bottom - c.in_view.top))
        << c.what;
    EXPECT_TRUE(shown_is_fresh(top)) << c.what;
    cairo_surface_t* shown = recorder->shown[top];
    ASSERT_TRUE(shown) << c.what;
    for (POINT p : {POINT{c.in_view.left + 5, c.in_view.top + 5}, POINT{c.in_view.right - 5, c.in_view.bottom - 5}})
      EXPECT_EQ(pixel_of(shown, p.x, p.y), cell_colour(p.x - c.origin.x, p.y - c.origin.y))
          << c.what << " at " << p.x << "," << p.y;
  }
  // a picture of the child's size would be 1.6 GB
  EXPECT_LT(peak_resident_bytes() - before, int64_t{64} << 20);
}

}  // namespace
}  // namespace zel::display::testing
