// Events of a shown window on a real X server (run by ctest under xvfb-run, ZEL_X11_TESTS
// set; skipped elsewhere): what a second client sends the window (a click, the window
// manager's close request, a new geometry) reaches the face's actors through the backend's
// loop. The program holds the backend itself and starts it in place of the module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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

constexpr const char* logging_window = R"(
log: copy []
win: make face! [
    type: 'window size: 200x150 offset: 50x50 text: "x11 events" flags: [resize]
    actors: object [
        on-down: func [f e] [append log reduce ['down e/offset]]
        on-resize: func [f e] [append log reduce ['resize f/size]]
    ]
]
view/no-wait win
)";

class ViewX11Events : public X11ViewTest {
protected:
    std::string script() const override { return logging_window; }
    void send(XEvent& event, long mask) {
        XSendEvent(other, xid, False, mask, &event);
        XFlush(other);
    }
};

TEST_F(ViewX11Events, AClickSentToTheWindowReachesOnDown) {
    ASSERT_TRUE(pump_until("true"));
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(other, xid, DefaultRootWindow(other), 20, 30, &x, &y, &child);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = xid;
    press.xbutton.root = DefaultRootWindow(other);
    press.xbutton.x = 20;
    press.xbutton.y = 30;
    press.xbutton.x_root = x;
    press.xbutton.y_root = y;
    press.xbutton.button = 1;
    press.xbutton.same_screen = True;
    send(press, ButtonPressMask);
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    send(release, ButtonReleaseMask);
    EXPECT_TRUE(pump_until("not none? find log 'down")) << run("log");
    EXPECT_EQ(run("select log 'down"), "(20, 30)");
}

TEST_F(ViewX11Events, TheWindowManagersCloseRequestEndsView) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    send(close, NoEventMask);
    // The waiting loop that view runs ends once the window has gone.
    EXPECT_EQ(run("do-events win/state"), "none");
}

TEST_F(ViewX11Events, AnotherClientsNewGeometryGivesResize) {
    ASSERT_TRUE(pump_until("true"));
    XMoveResizeWindow(other, xid, 80, 90, 260, 170);
    XFlush(other);
    EXPECT_TRUE(pump_until("not none? find log 'resize")) << run("log");
    EXPECT_EQ(run("last log"), "260x170");
}

// What the server shows of a window is its picture as `to image!` gives it.
TEST_F(ViewX11Events, TheServersPixelsOfAShownWindowAreItsImage) {
    run("pic: make face! [type: 'window size: 90x50 offset: 300x50 color: 250.250.250 pane: reduce ["
        "make face! [type: 'base size: 30x30 offset: 5x5 color: 255.0.0]"
        "make face! [type: 'base size: 40x40 offset: 45x5 color: 0.0.255 draw: [pen off fill-pen 0.200.0 "
        "circle 20x20 12]]"
        "make face! [type: 'base size: 20x20 offset: 20x25 color: 255.255.255.100]]]");
    EXPECT_EQ(server_differs_from_picture("pic", 90, 50), 0);
    run("unview/only pic");
}

}  // namespace
}  // namespace zel::test
