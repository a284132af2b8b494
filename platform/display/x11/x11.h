// The display on an X server through Xlib. Top-level windows become X windows (decorated by
// the window manager according to their style); their composited pictures are drawn into
// them; key, mouse, focus and configure events become the layer's input; waiting polls the
// connection until the next deadline. Keys are read through the X input method (the locale's
// compose sequences and dead keys, or an input method server), which gives every layout's
// text; without one, through the core keyboard mapping. The CLIPBOARD selection is served from the loop
// (UTF8_STRING, text/uri-list, image/png, large transfers in INCR steps) and read from other
// owners within a size and time bound.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/display/display.h"

struct _XDisplay;
struct _XIM;
struct _XIC;
struct _XGC;

namespace zel::display {

class X11Display : public Display {
 public:
  // Connects to the server named by `name` (DISPLAY when null); null when none answers.
  static std::unique_ptr<X11Display> open(const char* name = nullptr);
  ~X11Display() override;

  int64_t now() override;
  bool wait(int64_t deadline) override;
  std::vector<Monitor> monitors() override;
  void create_window(HWND, const RECT& picture, DWORD style, DWORD ex_style) override;
  void destroy_window(HWND) override;
  void place_window(HWND, const RECT& picture) override;
  void show_window(HWND, bool shown) override;
  void set_title(HWND, std::u16string_view) override;
  void focus_window(HWND) override;
  void grab_input(HWND, bool grab) override;
  void present(HWND, cairo_surface_t* picture, POINT origin, const cairo_region_t* changed) override;
  void finish_reading() override;
  bool presenting() override;
  // In shared memory where the server can read it.
  cairo_surface_t* create_picture(HWND, int width, int height) override;
  void set_cursor(HCURSOR) override;
  void own_clipboard() override;
  std::vector<std::pair<UINT, std::string>> foreign_clipboard() override;

  _XDisplay* connection() const { return x_; }
  unsigned long x_window(HWND) const;

  // Largest clipboard content read from another program, and how long to wait for it.
  static constexpr size_t clipboard_read_limit = 64 << 20;
  static constexpr int64_t clipboard_read_timeout = 2000;

 private:
  struct Transfer;
  explicit X11Display(_XDisplay*);
  void handle(void* event);
  void open_input_method();
  void start_input_context(unsigned long x_window);
  static void input_method_gone(_XIM*, char* self, char*);
  void key_event(void* event);
  void answer_selection_request(void* event);
  void continue_transfer(unsigned long requestor, unsigned long property);
  std::string selection_bytes(unsigned long target, unsigned long* type);
  bool read_selection(unsigned long target, std::string* out);
  HWND hwnd_of(unsigned long x_window) const;
  void forget_window(HWND);
  void set_size_hints(HWND, unsigned long x_window, const RECT& picture);
  void set_motif_hints(unsigned long x_window, DWORD style);
  void check_monitors();
  void follow_focus();
  unsigned long image_cursor(HCURSOR);
  struct SharedPicture;
  bool shared_memory_usable();
  cairo_surface_t* shared_picture(int width, int height);
  static void release_shared(void*);

  _XDisplay* x_;
  unsigned long helper_ = 0;  // owns the selection, receives what others send
  // The monitors as last read, kept until the server says they changed: a window's DPI is
  // asked for at every turn, and each reading would be a round trip.
  std::vector<Monitor> monitors_;
  int randr_events_ = -1;  // the RandR extension's first event code, -1 without it
  int64_t monitors_read_ = 0;
  static constexpr int64_t monitors_recheck = 1000;  // milliseconds
  std::map<HWND, unsigned long> windows_;
  std::set<HWND> fixed_size_;  // windows without a sizing frame
  std::map<HWND, unsigned long> placed_at_;  // the request serial of each window's last placement
  bool input_method_tried_ = false;
  _XIM* input_method_ = nullptr;
  unsigned long input_style_ = 0;
  std::map<unsigned long, _XIC*> input_contexts_;  // by X window
  std::map<unsigned long, unsigned long> cursors_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  HCURSOR cursor_ = 0;
  bool focus_moved_ = false;
  // Uploads of pictures: the last one sent, the last one the server answered, when it was
  // sent, and how long an answer is awaited before the next upload goes anyway.
  long uploads_ = 0, upload_done_ = 0;
  int64_t upload_sent_ = 0;
  static constexpr int64_t upload_patience = 1000;
  unsigned long presented_ = 0;  // the helper's property whose change marks an upload's end
  _XGC* gc_ = nullptr;
  int shared_memory_ = -1;  // whether pictures go through shared memory; -1 not asked yet
  std::set<SharedPicture*> shared_;  // the pictures in shared memory, told when the display goes  // focus events were read: the focus is asked for after them
};

}  // namespace zel::display
