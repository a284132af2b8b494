#include "platform/display/headless/headless.h"

#include <algorithm>
#include <charconv>

#include "platform/display/compositor.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"

namespace zel::display {

Headless::Headless(LONG width, LONG height, UINT dpi)
    : monitors_{Monitor{{0, 0, width, height}, {0, 0, width, height}, dpi, true}} {}

Headless::Headless(std::vector<Monitor> monitors) : monitors_(completed(std::move(monitors))) {}

std::vector<Monitor> Headless::completed(std::vector<Monitor> monitors) {
  if (monitors.empty()) monitors.push_back(Monitor{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96, true});
  if (std::none_of(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; }))
    monitors.front().primary = true;
  return monitors;
}

void Headless::set_monitors(std::vector<Monitor> monitors) {
  monitors_ = completed(std::move(monitors));
  monitors_changed();
}

bool Headless::wait(int64_t deadline) {
  if (thread_sources_live()) {
    // Another thread may post: time goes by in steps, each giving it up to a millisecond
    // of real time (while its first post is awaited, what is left of the patience for it);
    // with no deadline the wait is for its post.
    // A step is taken even when a post is waiting already, so that a caller that waits
    // without taking the posts still reaches its deadline.
    if (deadline < 0) return wait_thread_post(-1);
    while (clock_ < deadline) {
      const bool posted = wait_thread_post(std::max(1, first_post_patience_left()));
      clock_ = std::min(clock_ + thread_step, deadline);
      if (posted) return true;
    }
    return true;
  }
  if (deadline < 0) return false;
  if (deadline > clock_) clock_ = deadline;
  return true;
}

void Headless::click(int x, int y, input::Button b) {
  move(x, y);
  press(b);
  release(b);
}

POINT Headless::pointer() {
  POINT p;
  GetCursorPos(&p);
  return p;
}

bool Headless::snapshot(HWND id, const std::string& path) {
  flush_presentation();
  cairo_surface_t* picture = compose_picture(id);
  bool written = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(picture);
  return written;
}

namespace {

// A decimal number from the start of `text` within [low, high], the text moved past it.
bool take_number(std::string_view& text, long low, long high, long& n) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end == text.data() || n < low || n > high) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<std::vector<Monitor>> headless_monitors(std::string_view choice) {
  constexpr std::string_view name = "headless";
  if (choice == name) return std::vector<Monitor>{Monitor{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96, true}};
  if (choice.substr(0, name.size() + 1) != "headless:") return std::nullopt;
  std::string_view text = choice.substr(name.size() + 1);
  std::vector<Monitor> monitors;
  LONG left = 0;
  do {
    long width, height, dpi;
    if (monitors.size() == 16 || !take_number(text, 1, 32767, width) || !take(text, 'x') ||
        !take_number(text, 1, 32767, height) || !take(text, '@') || !take_number(text, 1, 3840, dpi))
      return std::nullopt;
    const RECT area{left, 0, left + static_cast<LONG>(width), static_cast<LONG>(height)};
    monitors.push_back(Monitor{area, area, static_cast<UINT>(dpi), monitors.empty()});
    left = area.right;
  } while (take(text, ','));
  if (!text.empty()) return std::nullopt;
  return monitors;
}

}  // namespace zel::display
