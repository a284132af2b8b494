// Menus on a real X server (run by ctest under xvfb-run, ZEL_X11_TESTS set; skipped
// elsewhere): a right click sent to a window opens its context menu as an override-redirect
// pop-up; a second client, watching the root window, clicks on an item or beside the menu
// once the pop-up is mapped; and the server's pixels of a window with a bar are its
// picture. The program holds the backend itself and starts it in place of the module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/window.h"
#include "platform/display/x11/x11.h"
#include "tests/support/gui-backend.h"
#include "tests/support/x11-view-test.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/windows/window-data.h"

// After everything else: Xlib's macros (None, Bool) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zel::test {
namespace {

constexpr const char* menu_window = R"(
log: copy []
pressed: false
win: make face! [
    type: 'window size: 200x150 offset: 50x50 text: "x11 menus"
    menu: [popup "Copy" copy "Paste" paste]
    actors: object [
        on-menu: func [f e] [append log e/picked]
        on-alt-down: func [f e] [pressed: true]
    ]
]
view/no-wait win
)";

class ViewX11Menus : public X11ViewTest {
protected:
    std::string script() const override { return menu_window; }
    // A press and release of a button at a point of the root window, sent to the window.
    void click(int button, int x_root, int y_root) {
        XEvent press{};
        press.xbutton.type = ButtonPress;
        press.xbutton.window = xid;
        press.xbutton.root = DefaultRootWindow(other);
        press.xbutton.x_root = x_root;
        press.xbutton.y_root = y_root;
        press.xbutton.button = static_cast<unsigned>(button);
        press.xbutton.same_screen = True;
        XSendEvent(other, xid, False, ButtonPressMask, &press);
        XEvent release = press;
        release.xbutton.type = ButtonRelease;
        XSendEvent(other, xid, False, ButtonReleaseMask, &release);
        XFlush(other);
    }
    // Right-clicks the window, then, from a thread of its own once an override-redirect
    // window is mapped, clicks `down` pixels below its top (or beside it for a negative
    // value). Whether such a pop-up was seen and the menu was answered: the right press
    // returns to the loop once the menu has closed.
    bool open_and_click(int down) {
        XSelectInput(other, DefaultRootWindow(other), SubstructureNotifyMask);
        XSync(other, False);
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(other, xid, DefaultRootWindow(other), 20, 30, &x, &y, &child);
        bool seen = false;
        std::thread watcher([&] {
            for (int i = 0; i < 500 && !seen; ++i) {
                while (XPending(other)) {
                    XEvent e;
                    XNextEvent(other, &e);
                    if (e.type != MapNotify || !e.xmap.override_redirect) continue;
                    XWindowAttributes a{};
                    XGetWindowAttributes(other, e.xmap.window, &a);
                    seen = true;
                    if (down >= 0)
                        click(1, a.x + 30, a.y + down);
                    else
                        click(1, a.x + a.width + 300, a.y + a.height + 300);
                    break;
                }
                if (!seen) usleep(10000);
            }
        });
        click(3, x, y);
        const bool answered = pump_until("pressed");
        watcher.join();
        XSelectInput(other, DefaultRootWindow(other), NoEventMask);
        return seen && answered;
    }

};

TEST_F(ViewX11Menus, AClickOnAnItemOfTheMappedPopUpGivesItsWord) {
    EXPECT_TRUE(open_and_click(3 + 20 + 10));
    EXPECT_EQ(run("log"), "[paste]");
}

TEST_F(ViewX11Menus, AClickBesideThePopUpClosesItAndNoItemIsChosen) {
    EXPECT_TRUE(open_and_click(-1));
    EXPECT_TRUE(pump_until("true"));
    EXPECT_EQ(run("log"), "[]");
    for (display::HWND w : display::ChildWindows(0))
        EXPECT_FALSE(display::GetWindowLongPtr(w, display::GWL_EXSTYLE) & display::WS_EX_TOOLWINDOW);
}

// What the server shows of a window with a bar is its picture: the bar on top.
TEST_F(ViewX11Menus, TheServersPixelsShowTheBarAsThePictureDoes) {
    run("bar: make face! [type: 'window size: 120x60 offset: 300x50 color: 250.250.250 "
        "menu: [\"&File\" [\"Quit\" quit] \"Help\" help]]");
    EXPECT_EQ(server_differs_from_picture("bar", 120, 80), 0);
    // The bar's colour, not the client's, fills its row.
    EXPECT_EQ(run("pick picture 115x5"), "240.240.240.0");
    run("unview/only bar");
}

}  // namespace
}  // namespace zel::test
