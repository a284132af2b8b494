// The screen behind the window layer: one interface, two implementations (headless/ for
// tests and machines without a screen, x11/ for a real server). The core keeps the windows,
// the queue and every surface; a display only shows top-level windows, keeps the clock,
// waits for input and hands the input it reads to input.h's entry points.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display/types.h"

namespace zel::display {

struct Monitor {
  RECT area, work;
  UINT dpi = 96;
  bool primary = false;
};

class Display {
 public:
  virtual ~Display() = default;
  // Milliseconds on this display's clock (virtual in headless mode).
  virtual int64_t now() = 0;
  // Reads input until some arrived or the clock reaches the deadline (-1: none). False when
  // nothing can ever arrive (a headless display with no deadline), so a loop does not hang.
  virtual bool wait(int64_t deadline) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  // Top-level windows; `picture` is the part the layer draws: the client area with the
  // window's own scroll bars (the frame and caption are the display's).
  virtual void create_window(HWND, const RECT& /*picture*/, DWORD /*style*/, DWORD /*ex_style*/) {}
  virtual void destroy_window(HWND) {}
  virtual void place_window(HWND, const RECT& /*picture*/) {}
  virtual void show_window(HWND, bool /*shown*/) {}
  virtual void set_title(HWND, std::u16string_view) {}
  virtual void focus_window(HWND) {}
  // While a menu is open, the pointer and the keyboard stay with the program, so that a press
  // outside its windows reaches it (and closes the menu).
  virtual void grab_input(HWND, bool /*grab*/) {}
  // The parts `changed` (picture coordinates) of the window's composited picture are new.
  // `picture` holds them, opaque, premultiplied ARGB, its first pixel being the point `origin`
  // of the window's picture. The layer draws into `picture` again only once the display has
  // read it: after finish_reading(), or once presenting() has turned false.
  virtual void present(HWND, cairo_surface_t* /*picture*/, POINT /*origin*/, const cairo_region_t* /*changed*/) {}
  // Returns once the display has read every picture presented before.
  virtual void finish_reading() {}
  // The last upload has not reached the server yet: the layer gathers what changes meanwhile
  // and presents it once this turns false, so that uploads never outrun the server.
  virtual bool presenting() { return false; }
  // A surface for the pictures present() is given; its pixels may lie where the display
  // reads them best.
  virtual cairo_surface_t* create_picture(HWND, int width, int height);
  virtual void set_cursor(HCURSOR) {}
  // The program's clipboard changed: offer it to other programs.
  virtual void own_clipboard() {}
  // Another program's clipboard, in Windows' formats, read within bounds; empty when the
  // program holds it itself or no other program does.
  virtual std::vector<std::pair<UINT, std::string>> foreign_clipboard() { return {}; }
  // Whether the layer's dialogs take scripted answers instead of being shown (no one can
  // answer them on a display without a screen).
  virtual bool scripted_dialogs() { return false; }
};

// The display in use; a headless one is made on first use when none was installed.
Display& current_display();
void install_display(std::unique_ptr<Display>);
// Destroys every window, timer and queued message and drops the display (tests start afresh).
void reset_display();

}  // namespace zel::display
