// Changes of shown faces on the headless display, where the virtual clock shows their pace:
// a layered face changed faster than its pictures can follow gets at most about 60 a second
// and still shows its last change, and a face that stands for a caret keeps the layer's
// caret where it is, for as long as it is shown. The program holds the backend itself.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/display/system.h"
#include "tests/support/gui-backend.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/views/painting.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

class ViewFacets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        setenv("ZEL_HEADLESS_LIMIT", "600000", 1);
        ASSERT_TRUE(start_gui_backend());
    }
    void TearDown() override {
        run("unview/all");
        pump();
    }
    // Handles every message waiting.
    static void pump() {
        while (gui::loop::do_events(true)) {}
    }
    // The ARGB pixel of a window's picture as the screen shows it (no paint run for it).
    static uint32_t shown_pixel(const char* face, int x, int y) {
        cairo_surface_t* picture = compose_picture(gui::get_face_handle(value_of(face)));
        cairo_surface_flush(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        const uint32_t pixel =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture) + y * stride)[x];
        cairo_surface_destroy(picture);
        return pixel;
    }
};

TEST_F(ViewFacets, ALayeredFaceChangedFasterThanItsPicturesFollowShowsItsLastChange) {
    ASSERT_EQ(run(R"(
        f: make face! [type: 'base size: 40x40 offset: 0x0 color: 0.0.0.1 draw: []]
        w: make face! [type: 'window size: 60x60 offset: 0x0 color: 255.255.255 pane: reduce [f]]
        view/no-wait w
        'shown)"),
              "shown");
    const u64 before = gui::paint::pictures_handed_over();
    const int64_t start = current_display().now();
    // a draw change every 10 ms, the last one blue
    run("repeat n 100 [f/draw: compose [pen off fill-pen (either n = 100 [blue] [as-color n 0 0]) box 0x0 40x40]"
        " wait 0.01]");
    EXPECT_LE(current_display().now() - start, 1000);
    const u64 pictures = gui::paint::pictures_handed_over() - before;
    EXPECT_LE(pictures, 60u);
    EXPECT_GE(pictures, 30u);  // changes coming slower than the pace are not held back

    run("wait 0.05");
    pump();
    EXPECT_EQ(shown_pixel("w", 20, 20), 0xFF0000FFu);
    // once shown, nothing repaints again by itself
    const u64 settled = gui::paint::pictures_handed_over();
    for (int i = 0; i < 20; ++i) {
        run("wait 0.05");
        pump();
    }
    EXPECT_EQ(gui::paint::pictures_handed_over(), settled);
}

TEST_F(ViewFacets, TheCaretFollowsItsFaceWhileTheFaceIsShownAndEnabled) {
    ASSERT_EQ(run(R"(
        b: make face! [type: 'base size: 100x50 offset: 0x0 color: 255.255.255]
        c: make face! [type: 'base size: 1x12 offset: 2x2 color: 0.0.0 options: reduce [to set-word! 'caret b]]
        w: make face! [type: 'window size: 100x50 offset: 0x0 pane: reduce [b c]]
        view/no-wait w
        'shown)"),
              "shown");
    POINT at{-1, -1};
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at, (POINT{2, 2}));
    run("c/offset: 5x7");
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at, (POINT{5, 7}));

    run("c/visible?: false");
    EXPECT_FALSE(GetCaretPos(&at));
    run("c/visible?: true");
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at, (POINT{5, 7}));
    run("c/enabled?: false");
    EXPECT_FALSE(GetCaretPos(&at));
    run("c/enabled?: true c/offset: 9x1");
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at, (POINT{9, 1}));

    // the caret goes with the window
    run("unview/all");
    pump();
    EXPECT_FALSE(GetCaretPos(&at));
}

TEST_F(ViewFacets, ANewOptionsBlockSetsTheCursorAgain) {
    ASSERT_EQ(run(R"(
        b: make face! [type: 'base size: 40x40 offset: 0x0 color: 255.255.255 options: [cursor: hand]]
        w: make face! [type: 'window size: 60x60 offset: 0x0 pane: reduce [b]]
        view/no-wait w
        'shown)"),
              "shown");
    const HWND window = gui::get_face_handle(value_of("b"));
    EXPECT_EQ(gui::window_record(window)->cursor, LoadCursor(IDC_HAND));
    run("b/options: [cursor: I-beam]");
    EXPECT_EQ(gui::window_record(window)->cursor, LoadCursor(IDC_IBEAM));
    run("b/options: none");
    EXPECT_EQ(gui::window_record(window)->cursor, HCURSOR{0});
}

}  // namespace
}  // namespace zel::test
