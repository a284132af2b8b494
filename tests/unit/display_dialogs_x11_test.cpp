// The open dialog on a real X server (run by ctest under xvfb-run, ZEL_X11_TESTS set;
// skipped elsewhere): while its loop runs, another client finds its window by its title and
// sends it key presses, which the dialog takes as the user's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/controls/dialogs.h"
#include "platform/display/display.h"
#include "platform/display/utf16.h"
#include "platform/display/x11/x11.h"

// After everything else: Xlib's macros (None, Bool) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace zel::display {
namespace {

namespace fs = std::filesystem;

constexpr char title[] = "Choose a file to read";

// The shown top-level window of that title among the root's children, else 0.
::Window find_shown(::Display* c) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(c, DefaultRootWindow(c), &root, &parent, &children, &count)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(c, children[i], &name) && name && std::string(name) == title &&
        XGetWindowAttributes(c, children[i], &attributes) && attributes.map_state == IsViewable)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// Another client: waits (5 s at most) for the dialog to show, then presses and releases
// each key in turn on it.
void press_keys_on_dialog(std::vector<KeySym> keys) {
  ::Display* c = XOpenDisplay(nullptr);
  if (!c) return;
  ::Window dialog = 0;
  for (int i = 0; i < 500 && !(dialog = find_shown(c)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (KeySym sym : keys) {
    if (!dialog) break;
    for (int type : {KeyPress, KeyRelease}) {
      XKeyEvent key{};
      key.type = type;
      key.display = c;
      key.window = dialog;
      key.root = DefaultRootWindow(c);
      key.keycode = XKeysymToKeycode(c, sym);
      key.same_screen = True;
      XSendEvent(c, dialog, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    }
    XFlush(c);
  }
  XCloseDisplay(c);
}

class DialogsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("ZEL_X11_TESTS")) GTEST_SKIP() << "runs under xvfb-run (ZEL_X11_TESTS)";
    auto x = X11Display::open();
    ASSERT_TRUE(x);
    install_display(std::move(x));
    char pattern[] = "/tmp/zel-dialogs-x11-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    std::ofstream(folder / "b.txt") << "b";
  }
  void TearDown() override {
    if (IsSkipped()) return;
    fs::remove_all(folder);
    reset_display();
  }
  // Opens the dialog while the keys are sent to it.
  BOOL open_with_keys(std::vector<KeySym> keys) {
    record.lpstrInitialDir = utf16_of(folder.string());
    record.lpstrTitle = utf16_of(title);
    std::thread sender(press_keys_on_dialog, std::move(keys));
    const BOOL chosen = GetOpenFileName(&record);
    sender.join();
    return chosen;
  }
  fs::path folder;
  OPENFILENAME record;
};

TEST_F(DialogsX11, KeysTypedReturnTheName) {
  ASSERT_TRUE(open_with_keys({XK_b, XK_period, XK_t, XK_x, XK_t, XK_Return}));
  EXPECT_EQ(record.lpstrFile, std::vector<std::u16string>{utf16_of((folder / "b.txt").string())});
}

TEST_F(DialogsX11, EscapeCancels) {
  EXPECT_FALSE(open_with_keys({XK_b, XK_Escape}));
}

}  // namespace
}  // namespace zel::display
