// Menus of faces on the headless display: a window's bar built from its `menu` block, the
// context menu a right press opens on a face, and the `menu` event that the chosen item
// raises, with its word and the press's point. A tracked menu takes its input from the
// display's wait, which runs the test's next step each time the menu would block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/display/compositor.h"
#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/menu.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "runtime/datatypes/word.h"
#include "tests/support/feeding-view.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/controls/menu.h"
#include "view/backend/views/window-classes.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

// A window with a bar and two base faces, one with a context menu; the actors log the
// events that matter here, each after the type of the face that heard it (a face's event
// goes on to its window).
constexpr const char* menu_window = R"(
log: copy []
heard: func [f e] [
    repend log [f/type e/type]
    if e/type = 'menu [repend log [e/picked e/offset]]
]
on-both: object [on-menu: :heard on-alt-down: :heard on-resize: :heard]
win: make face! [
    type: 'window size: 300x200 offset: 100x100 text: "menus"
    menu: ["File" ["Open" open --- "Quit" quit] "---" x]
    actors: on-both
    pane: reduce [
        make face! [type: 'base size: 100x100 offset: 10x10 color: white actors: on-both
            menu: ["Copy" copy "Paste"]]
        make face! [type: 'base size: 100x100 offset: 150x10 color: white actors: on-both]
    ]
]
view/no-wait win
clear log
)";

class ViewMenus : public FeedingViewTest {
protected:
    void SetUp() override {
        show(menu_window);
        run("clear log");
    }
    static HWND window() { return gui::get_face_handle(value_of("win")); }
    // A point of the window's client area on the screen.
    static POINT inside(int x, int y) {
        POINT p{x, y};
        ClientToScreen(window(), &p);
        return p;
    }
    // A point `down` pixels below the top of the open pop-up, near its left end.
    static POINT in_popup(int down) {
        RECT r{};
        for (HWND w : ChildWindows(0))
            if (GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) GetWindowRect(w, &r);
        return {r.left + 30, r.top + down};
    }
    void then_click(std::function<POINT()> where) {
        feeder->steps.push_back([this, where] {
            const POINT p = where();
            feeder->click(p.x, p.y);
        });
    }
};

std::u16string caption(HMENU menu, UINT position, HMENU* sub = nullptr, u32* data = nullptr) {
    MENUITEMINFO info;
    info.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_DATA | MIIM_FTYPE;
    EXPECT_TRUE(GetMenuItemInfo(menu, position, 1, &info));
    if (sub) *sub = info.hSubMenu;
    if (data) *data = static_cast<u32>(info.dwItemData);
    return info.fType & MFT_SEPARATOR ? u"---" : info.dwTypeData;
}

TEST_F(ViewMenus, AWindowsMenuBlockBecomesItsBarAboveAnUnchangedClientArea) {
    const HMENU bar = GetMenu(window());
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = 0;
    u32 data = 0;
    EXPECT_EQ(caption(bar, 0, &file), u"File");
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(caption(file, 0, nullptr, &data), u"Open");
    EXPECT_TRUE(word::is_named(gui::menu::item_word(data), "open"));
    EXPECT_EQ(caption(file, 1), u"---");
    EXPECT_EQ(caption(file, 2, nullptr, &data), u"Quit");
    EXPECT_TRUE(word::is_named(gui::menu::item_word(data), "quit"));
    // The string "---" is an ordinary caption.
    EXPECT_EQ(caption(bar, 1, nullptr, &data), u"---");
    EXPECT_TRUE(word::is_named(gui::menu::item_word(data), "x"));
    EXPECT_EQ(run("win/size"), "300x200");
    const SIZE picture = picture_size(window());
    EXPECT_EQ(picture.cx, 300);
    EXPECT_EQ(picture.cy, 220);
}

TEST_F(ViewMenus, TheChosenContextItemReachesTheFaceAsOneMenuEvent) {
    const struct {
        const char* what;
        int x;
        std::function<POINT()> item;  // none: no menu may open
        const char* log;
    } cases[] = {
        {"Copy", 20, [] { return in_popup(3 + 10); },
         "[base alt-down window alt-down base menu copy (10, 20) window menu copy (10, 20)]"},
        {"Paste, without a word", 40, [] { return in_popup(3 + 20 + 10); },
         "[base alt-down window alt-down base menu none (30, 20) window menu none (30, 20)]"},
        {"a click outside", 20, [] { return POINT{1000, 900}; }, "[base alt-down window alt-down]"},
        {"a face without a menu", 160, nullptr, "[base alt-down window alt-down]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("clear log");
        if (c.item) then_click(c.item);
        feeder->steps.push_back([] {});  // left for a menu that should not have opened
        const POINT p = inside(c.x, 30);
        feeder->click(p.x, p.y, input::right);
        pump();
        EXPECT_EQ(run("log"), c.log);
        EXPECT_EQ(feeder->steps.size(), 1u);
        feeder->steps.clear();
    }
}

TEST_F(ViewMenus, ACommandOfTheBarRaisesMenuForTheWindow) {
    then_click([] { return in_popup(3 + 20 + 9 + 10); });  // Quit
    const POINT file = inside(10, -10);
    feeder->click(file.x, file.y);
    pump();
    EXPECT_EQ(run("log"), "[window menu quit none]");
}

TEST_F(ViewMenus, RebuildingTheBarForAnEmptyBlockGivesItsRowToTheClientArea) {
    run("system/view/auto-sync?: false win/menu: [popup \"Copy\" copy]");
    gui::menu::update_bar(window(), value_of("win"));
    pump();
    EXPECT_EQ(GetMenu(window()), 0u);
    EXPECT_EQ(run("win/size"), "300x220");
    EXPECT_EQ(run("log"), "[window resize]");
    run("clear log win/menu: [\"Edit\" []]");
    gui::menu::update_bar(window(), value_of("win"));
    pump();
    EXPECT_EQ(caption(GetMenu(window()), 0), u"Edit");
    EXPECT_EQ(run("win/size system/view/auto-sync?: true win/size"), "300x200");
}

}  // namespace
}  // namespace zel::test
