// For the backend's tests on a real X server (run by ctest under xvfb-run, ZEL_X11_TESTS
// set; skipped elsewhere): a fixture that shows the window `win` a script makes, with a
// second client's connection to the server; waiting until a window of the program is on the
// screen; and comparing what the server shows of it with a picture.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/display/x11/x11.h"
#include "runtime/datatypes/image-record.h"
#include "tests/support/gui-backend.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/windows/window-data.h"

// After everything else: Xlib's macros (None, Bool) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zel::test {

// Runs the loop until the server shows the window (at most 5 s); whether it does.
inline bool pump_until_viewable(::Display* other, unsigned long window) {
    XWindowAttributes attributes{};
    for (int i = 0; i < 500 && attributes.map_state != IsViewable; ++i) {
        while (gui::loop::do_events(true)) {}
        XGetWindowAttributes(other, window, &attributes);
        usleep(10000);
    }
    return attributes.map_state == IsViewable;
}

// The channels of the window's top-left width x height pixels on the server that differ by
// more than 2 from the picture's (B G R A rows of `width`); -1 when the server gives none.
inline int differing_channels(::Display* other, unsigned long window, const uint8_t* picture, int width, int height) {
    XImage* server = XGetImage(other, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               AllPlanes, ZPixmap);
    if (!server) return -1;
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long got = XGetPixel(server, x, y);
            const uint8_t* want = picture + (y * width + x) * 4;
            const int channels[3][2] = {{static_cast<int>((got >> 16) & 0xFF), want[2]},
                                        {static_cast<int>((got >> 8) & 0xFF), want[1]},
                                        {static_cast<int>(got & 0xFF), want[0]}};
            for (const auto& c : channels) differing += std::abs(c[0] - c[1]) > 2;
        }
    XDestroyImage(server);
    return differing;
}

class X11ViewTest : public ::testing::Test {
protected:
    // The script that makes the window `win` and shows it.
    virtual std::string script() const = 0;
    void SetUp() override {
        if (!std::getenv("ZEL_X11_TESTS")) GTEST_SKIP() << "runs under xvfb-run (ZEL_X11_TESTS)";
        static const bool started = [] {
            unsetenv("ZEL_DISPLAY");
            return start_gui_backend();
        }();
        ASSERT_TRUE(started);
        ASSERT_EQ(run(script() + " 'shown"), "shown");
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        x11 = dynamic_cast<display::X11Display*>(&display::current_display());
        ASSERT_NE(x11, nullptr);
        xid = x11->x_window(gui::get_face_handle(value_of("win")));
        ASSERT_NE(xid, 0u);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (other) XCloseDisplay(other);
        other = nullptr;
        run("unview/all");
        while (gui::loop::do_events(true)) {}
    }
    // Runs the loop, one message at a time, until the condition holds (true) or 5 s pass.
    static bool pump_until(std::string_view condition) {
        for (int i = 0; i < 500; ++i) {
            while (gui::loop::do_events(true)) {}
            if (run(condition) == "true") return true;
            usleep(10000);
        }
        return false;
    }

    // Shows the face the word names (made by the caller), waits until the server shows its
    // window, takes `to image!` of it into `picture` and gives the channels in which the
    // server's pixels differ from it; -1 when the window never shows or has no pixels.
    int server_differs_from_picture(const std::string& face, int width, int height) {
        if (run("view/no-wait " + face + " 'shown") != "shown") return -1;
        const unsigned long shown = x11->x_window(gui::get_face_handle(value_of(face.c_str())));
        if (!shown || !pump_until_viewable(other, shown)) return -1;
        if (run("picture: to image! " + face + " picture/size") != std::to_string(width) + "x" + std::to_string(height))
            return -1;
        display::flush_presentation();
        XSync(x11->connection(), False);
        XSync(other, False);
        return differing_channels(other, shown, imaging::pixels(as_series(value_of("picture")).node), width, height);
    }

    ::Display* other = nullptr;
    display::X11Display* x11 = nullptr;
    unsigned long xid = 0;
};

}  // namespace zel::test
