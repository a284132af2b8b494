// Input reaching the actors of a shown window: keys, text, the mouse and an input method's
// composition injected into the headless display, run through the backend's message loop,
// and what the actors saw compared with what they should have seen. The program holds the
// backend itself and starts it in place of the module.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/io/print-hooks.h"
#include "runtime/text/string-utf8.h"
#include "tests/support/gui-backend.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

// A window whose actors log each event: its type, then its key (or `picked` for the wheel
// and the input method), then its flags when it has any. `stop-keys?` makes key-down answer
// `stop`; the key x makes the `key` actor fail.
constexpr const char* logging_window = R"(
log: copy []
stop-keys?: false
logged: func [e /local v] [
    append log e/type
    v: switch/default e/type [wheel ime [e/picked] over down up dbl-click [none]] [e/key]
    if v [append log v]
    unless empty? e/flags [append/only log copy e/flags]
]
win: make face! [
    type: 'window size: 300x200 offset: 100x100 text: "events" flags: [all-over]
    actors: object [
        on-key-down: func [f e] [logged e if stop-keys? ['stop]]
        on-key: func [f e] [logged e if e/key = #"x" [cause-error 'script 'invalid-arg [x]]]
        on-key-up: func [f e] [logged e]
        on-down: func [f e] [logged e]
        on-up: func [f e] [logged e]
        on-dbl-click: func [f e] [logged e]
        on-wheel: func [f e] [logged e]
        on-over: func [f e] [logged e]
        on-ime: func [f e] [logged e]
    ]
]
view/no-wait win
clear log
)";

class ViewEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        setenv("ZEL_HEADLESS_LIMIT", "600000", 1);
        ASSERT_TRUE(start_gui_backend());
    }
    void SetUp() override { ASSERT_EQ(run(std::string(logging_window) + " 'shown"), "shown"); }
    void TearDown() override {
        run("unview/all");
        pump();
    }
    static Headless& screen() { return static_cast<Headless&>(current_display()); }
    // Handles every message waiting.
    static void pump() {
        while (gui::loop::do_events(true)) {}
    }
    // Shows the window `held` with one base face, whose actors are the ones given.
    static void show_held(const std::string& actors) {
        run(R"(held: make face! [type: 'window size: 200x200 offset: 500x500 pane: reduce [
            make face! [type: 'base size: 50x50 offset: 10x10 actors: object [)" + actors + R"(]]
        ]]
        view/no-wait held
        clear log)");
    }
    static HWND held_base() { return gui::get_face_handle(value_of("held/pane/1")); }
    // Presses the left button at (20, 20) of the held base face, then releases it 400
    // pixels right and down, outside the face's window; each handled at once.
    static void press_held_base() {
        POINT in{20, 20};
        ClientToScreen(held_base(), &in);
        screen().move(in.x, in.y);
        screen().press();
        pump();
    }
    static void release_outside() {
        POINT in{420, 420};
        ClientToScreen(held_base(), &in);
        screen().move(in.x, in.y);
        screen().release();
        pump();
    }
    // A point of the window's client area on the screen.
    static POINT inside(int x = 50, int y = 50) {
        const Cell win = value_of("win");
        POINT p{x, y};
        ClientToScreen(gui::get_face_handle(win), &p);
        return p;
    }
};

struct InputCase {
    const char* what;
    std::function<void()> input;
    const char* log;
};

TEST_F(ViewEvents, InjectedInputReachesTheActorsAsItShould) {
    auto& s = screen();
    const InputCase cases[] = {
        {"a letter", [&] { s.tap('A'); }, R"([key-down #"A" key #"a" key-up #"A"])"},
        {"an arrow", [&] { s.tap(VK_LEFT); }, "[key-down left key left key-up left]"},
        {"Shift alone", [&] { s.tap(VK_SHIFT); }, "[key-down left-shift [shift] key-up left-shift]"},
        {"right Shift", [&] { s.tap(VK_RSHIFT); }, "[key-down right-shift [shift] key-up right-shift]"},
        {"a character beyond 16 bits", [&] { s.type(U"\U0001F600"); }, "[key #\"\U0001F600\"]"},
        {"Ctrl+C",
         [&] {
             s.key_down(VK_CONTROL);
             s.tap('C');
             s.key_up(VK_CONTROL);
         },
         R"([key-down left-control [control] key-down #"C" [control] key #"^C" [control] key-up #"C" [control] key-up left-control])"},
        {"a wheel notch", [&] { input::mouse_wheel(WHEEL_DELTA, false, inside()); }, "[over wheel 1.0]"},
        // The face hears every move (all-over), but not one to where the pointer is.
        {"a move that stays", [&] {
             input::mouse_move(inside(60, 60));
             PostMessage(gui::get_face_handle(value_of("win")), WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
         },
         "[over]"},
        {"a double click",
         [&] {
             const POINT p = inside();
             s.click(p.x, p.y);
             s.click(p.x, p.y);
         },
         "[over down [down] up down [down] dbl-click [down] up]"},
        {"a composition", [&] { input::composition(u"日本"); }, R"([ime "日本"])"},
        {"a composition ended", [&] {
             input::composition(u"日");
             input::composition(u"");
             s.tap('A');
         },
         R"([ime "日" key-down #"A" key #"a" key-up #"A"])"},
    };
    for (const InputCase& c : cases) {
        run("clear log");
        c.input();
        pump();
        EXPECT_EQ(run("log"), c.log) << c.what;
    }
}

TEST_F(ViewEvents, StopOnKeyDownKeepsTheCharacterFromComing) {
    run("stop-keys?: true");
    screen().tap('A');
    pump();
    EXPECT_EQ(run("log"), R"([key-down #"A" key-up #"A"])");
}

TEST_F(ViewEvents, AnActorsErrorIsPrintedAndTheLoopGoesOn) {
    static std::string printed;
    stdio::add_print_hook([](const Cell& text, bool) { printed += unicode::utf8_of(text); });
    screen().tap('X');
    screen().tap('Y');
    pump();
    EXPECT_NE(printed.find("Script Error"), std::string::npos) << printed;
    EXPECT_EQ(run("log"), R"([key-down #"X" key #"x" key-up #"X" key-down #"Y" key #"y" key-up #"Y"])");
}

TEST_F(ViewEvents, ABaseFaceHoldsTheMouseFromItsPressToTheRelease) {
    show_held(R"(
        on-down: func [f e] [append log reduce ['down e/offset]]
        on-up: func [f e] [append log reduce ['up e/offset]]
    )");
    press_held_base();
    // Released far outside the face (and its window): the face still hears it.
    release_outside();
    EXPECT_EQ(run("log"), "[down (20, 20) up (420, 420)]");
    EXPECT_EQ(GetCapture(), 0u);
}

// A requester takes the release of the press that a base face waits for, whether it opens
// from the press's own actor or while the face holds the mouse: the face then holds it no
// longer, and the release, outside the face, reaches nothing.
TEST_F(ViewEvents, ARequesterTakesTheReleaseABaseFaceWaitsFor) {
    for (const bool from_actor : {true, false}) {
        SCOPED_TRACE(from_actor ? "from the actor" : "while held");
        run(std::string("from-actor?: ") + (from_actor ? "true" : "false"));
        show_held(R"(
            on-down: func [f e] [append log 'down  if from-actor? [request-file]]
            on-up: func [f e] [append log 'up]
        )");
        press_held_base();
        if (!from_actor) {
            EXPECT_EQ(GetCapture(), held_base());
            run("request-file");
        }
        EXPECT_EQ(GetCapture(), 0u);
        release_outside();
        EXPECT_EQ(run("log"), "[down]");
        run("unview/all");
        pump();
    }
}

TEST_F(ViewEvents, NestedViewsEndInTurn) {
    // The outer window's first tick opens an inner window whose own tick closes it; the
    // outer actor then closes the outer window, and each view returns in turn.
    EXPECT_EQ(run(R"(
        outer: make face! [type: 'window size: 100x100 offset: 10x10 rate: 10 actors: object [
            n: 0
            on-time: func [f e] [
                n: n + 1
                if n = 1 [
                    append log 'open
                    view make face! [type: 'window size: 50x50 offset: 20x20 rate: 20 actors: object [
                        on-time: func [f e] [append log 'inner-tick unview]
                    ]]
                    append log 'inner-ended
                    unview/only outer
                ]
            ]
        ]]
        view outer
        append log 'outer-ended
    )"),
              "[open inner-tick inner-ended outer-ended]");
}

// A base of a transparent colour gets a layered window, whose picture shows what lies
// behind it; a base of an opaque colour stays a plain child window.
TEST_F(ViewEvents, OnlyABaseOfATransparentColourIsLayered) {
    ASSERT_EQ(run("lw: make face! [type: 'window size: 80x40 offset: 0x0 color: 255.0.0 pane: reduce ["
                  "see: make face! [type: 'base size: 30x30 offset: 0x0 color: 255.255.255.100]"
                  "solid: make face! [type: 'base size: 30x30 offset: 40x0 color: 255.255.255]]]"
                  " view/no-wait lw 'shown"),
              "shown");
    const auto layered = [](const char* name) {
        return (GetWindowLongPtr(gui::get_face_handle(value_of(name)), GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    };
    EXPECT_TRUE(layered("see"));
    EXPECT_FALSE(layered("solid"));
}

// A `scrollable` base whose vertical scroller has the range 0-100 and a page of 10: its bar
// (17 wide, over a client area of 183x183) holds arrows of 17 and a thumb of 14 at the top.
class ViewScrollBar : public ViewEvents {
protected:
    void SetUp() override {
        ViewEvents::SetUp();
        ASSERT_EQ(run(R"(
            sw: make face! [type: 'window size: 300x300 offset: 400x100 pane: reduce [
                sb: make face! [type: 'base size: 200x200 offset: 10x10 color: 255.0.0 flags: [scrollable]
                    actors: object [
                        on-scroll: func [f e] [append log reduce [e/key e/picked e/orientation]]
                        on-down: func [f e] [append log 'down]
                    ]
                ]
            ]]
            view/no-wait sw
            vs: get-scroller sb 'vertical
            vs/min-size: 0 vs/max-size: 100 vs/page-size: 10 vs/position: 0
            clear log
            'ready
        )"),
                  "ready");
        pump();
    }
    // A point of the base's client coordinates on the screen.
    static POINT on_base(int x, int y) {
        POINT p{x, y};
        ClientToScreen(gui::get_face_handle(value_of("sb")), &p);
        return p;
    }
    static uint32_t snapshot_pixel(int x, int y) {
        const std::string path = ::testing::TempDir() + "view-scroll-bar.png";
        EXPECT_TRUE(screen().snapshot(gui::get_face_handle(value_of("sw")), path));
        cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
        uint32_t pixel = 0;
        if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS)
            pixel = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(picture) +
                                                 y * cairo_image_surface_get_stride(picture) + x * 4);
        cairo_surface_destroy(picture);
        return pixel;
    }
};

TEST_F(ViewScrollBar, AClickOnTheTrackBelowTheThumbPagesDown) {
    const POINT p = on_base(190, 100);
    screen().click(p.x, p.y);
    pump();
    EXPECT_EQ(run("log"), "[page-down 0 vertical end 0 vertical]");
}

TEST_F(ViewScrollBar, TheDraggedThumbTracksThePointerThenEnds) {
    // Taken 3 pixels into the thumb, its start moved to 87 of a free run of 135 from 17:
    // 70 / 135 of the 91 positions; then past the end, the last. Released, the track
    // position is the position again, which the actors left where it was.
    const POINT from = on_base(190, 20);
    screen().move(from.x, from.y);
    screen().press();
    pump();
    for (const POINT p : {on_base(190, 90), on_base(190, 500)}) {
        screen().move(p.x, p.y);
        pump();
    }
    screen().release();
    pump();
    EXPECT_EQ(run("log"), "[track 0 vertical track 47 vertical track 91 vertical end 91 vertical end 0 vertical]");
}

TEST_F(ViewScrollBar, TheBarIsInTheWindowsSnapshotUntilItsScrollerHidesIt) {
    constexpr uint32_t track = 0xFFF0F0F0, red = 0xFFFF0000;
    // The base sits at 10x10 in the window.
    EXPECT_EQ(snapshot_pixel(10 + 190, 10 + 100), track);
    EXPECT_EQ(snapshot_pixel(10 + 100, 10 + 100), red);
    run("vs/visible?: false");
    pump();
    EXPECT_EQ(snapshot_pixel(10 + 190, 10 + 100), red);
    RECT client;
    GetClientRect(gui::get_face_handle(value_of("sb")), &client);
    EXPECT_EQ(client.right, 200);
}

TEST_F(ViewScrollBar, EachScrollerFieldReachesItsBar) {
    const HWND base = gui::get_face_handle(value_of("sb"));
    struct Case {
        const char* code;
        int bar, min, max;
        UINT page;
        int position;
    } const cases[] = {
        {"vs/position: 30", SB_VERT, 0, 100, 10, 30},
        // The range takes the minimum with the next page or maximum.
        {"vs/min-size: 20", SB_VERT, 0, 100, 10, 30},
        {"vs/max-size: 50", SB_VERT, 20, 50, 10, 30},
        {"vs/page-size: none", SB_VERT, 20, 50, 0, 30},
        {"hs: get-scroller sb 'horizontal hs/min-size: 0 hs/max-size: 60", SB_HORZ, 0, 60, 1, 0},
        {"hs/position: 200", SB_HORZ, 0, 60, 1, 60},
    };
    for (const Case& c : cases) {
        run(c.code);
        SCROLLINFO info{SIF_ALL};
        GetScrollInfo(base, c.bar, &info);
        EXPECT_EQ(std::vector<int>({info.nMin, info.nMax, static_cast<int>(info.nPage), info.nPos}),
                  std::vector<int>({c.min, c.max, static_cast<int>(c.page), c.position}))
            << c.code;
    }
    // A page covering the range leaves the bar shown; visible? hides and shows it.
    RECT client;
    const auto width = [&] {
        GetClientRect(base, &client);
        return client.right;
    };
    run("vs/page-size: 1000");
    EXPECT_EQ(width(), 183);
    run("vs/visible?: false");
    EXPECT_EQ(width(), 200);
    run("vs/visible?: true");
    EXPECT_EQ(width(), 183);
    // A scroller of no shown face changes nothing.
    EXPECT_EQ(run("system/view/platform/update-scroller make scroller! [position: 5] 0"), "none");
}

}  // namespace
}  // namespace zel::test
