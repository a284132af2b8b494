// A test of faces shown on a feeding headless display (feeding-headless.h) with the backend
// started: each test gets a fresh display, the backend's classes and the window its source
// shows; the windows are closed after it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/feeding-headless.h"
#include "tests/support/gui-backend.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/windows/window-data.h"
#include "view/backend/views/window-classes.h"

namespace zel::test {

class FeedingViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        setenv("ZEL_HEADLESS_LIMIT", "600000", 1);
        ASSERT_TRUE(start_gui_backend());
    }
    // A fresh display, on which the source shows the test's window.
    void show(const std::string& source) {
        auto owned = std::make_unique<FeedingHeadless>();
        feeder = owned.get();
        display::install_display(std::move(owned));
        gui::register_window_classes();
        ASSERT_EQ(run(source + " 'shown"), "shown");
        pump();
    }
    void TearDown() override {
        feeder->steps.clear();
        run("unview/all");
        pump();
    }
    // Handles what is pending, without waiting.
    static void pump() {
        while (gui::loop::do_events(true)) {}
    }
    // The window of the face that a word holds.
    static display::HWND handle_of(const char* word) { return gui::get_face_handle(value_of(word)); }
    // Clicks a point of a face's window (its middle when none is given), far enough in time
    // from the click before not to make a double one.
    void click(const char* word, int x = -1, int y = -1) {
        display::RECT r;
        display::GetWindowRect(handle_of(word), &r);
        feeder->advance(1000);
        feeder->click(x < 0 ? (r.left + r.right) / 2 : r.left + x, y < 0 ? (r.top + r.bottom) / 2 : r.top + y);
        pump();
    }
    FeedingHeadless* feeder = nullptr;
};

}  // namespace zel::test
