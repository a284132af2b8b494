// `tab-panel` and `calendar` faces shown on the feeding headless display: a click on a tab
// asks the face, whose `select` actor may keep the tab, and shows the new tab's page; the
// tabs follow changes made inside `data` one item at a time, for the strings alone; a click
// on a day of a calendar takes it into `data` with a `change`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/controls/tab-control.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "tests/support/feeding-view.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

constexpr const char* tabs_window = R"(
log: copy []
refuse: false
win: make face! [
    type: 'window size: 560x300 offset: 100x100 text: "tabs"
    pane: reduce [
        tabs: make face! [
            type: 'tab-panel size: 300x200 offset: 10x10 data: ["a" "a second tab with a long title"]
            pane: reduce [one: make face! [type: 'panel] two: make face! [type: 'panel]]
            actors: object [
                on-select: func [f e] [append log reduce ['select e/picked]  either refuse ['stop] ['done]]
                on-change: func [f e] [append log reduce ['change e/picked f/selected]]
            ]
        ]
        cal: make face! [
            type: 'calendar size: 224x210 offset: 320x10 data: 29-Feb-2024
            actors: object [on-change: func [f e] [append log f/data]]
        ]
    ]
]
view/no-wait win
clear log
)";

// The tab messages the control of the face under test got, with their index.
struct TabMessage {
    UINT message;
    WPARAM index;
    bool operator==(const TabMessage&) const = default;
};
std::vector<TabMessage> tab_messages;
WNDPROC tab_procedure = nullptr;
LRESULT recording_tab_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == TCM_INSERTITEMW || message == TCM_DELETEITEM || message == TCM_DELETEALLITEMS)
        tab_messages.push_back({message, message == TCM_DELETEALLITEMS ? 0 : wp});
    return CallWindowProc(tab_procedure, w, message, wp, lp);
}

class ViewTabs : public FeedingViewTest {
protected:
    void SetUp() override { show(tabs_window); }
};

TEST_F(ViewTabs, ASelectActorAnsweringStopKeepsTheTabAndItsPage) {
    const HWND tabs = handle_of("tabs");
    EXPECT_EQ(run("reduce [one/visible? two/visible?]"), "[true false]");
    run("refuse: true");
    // A point in the middle of the row of tabs is on the long second tab.
    click("tabs", 150, 8);
    EXPECT_EQ(run("log"), "[select 1]");
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(run("reduce [tabs/selected one/visible? two/visible?]"), "[1 true false]");

    run("refuse: false clear log");
    click("tabs", 150, 8);
    // The actor of `change` sees the tab it leaves in `selected`, the new one in `picked`.
    EXPECT_EQ(run("log"), "[select 1 change 2 1]");
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(run("reduce [tabs/selected one/visible? two/visible?]"), "[2 false true]");
    EXPECT_TRUE(IsWindowVisible(handle_of("two")));
    EXPECT_FALSE(IsWindowVisible(handle_of("one")));
}

TEST_F(ViewTabs, APageFillsTheDisplayAreaOfItsTabPanel) {
    RECT area{0, 0, 300, 200};
    SendMessage(handle_of("tabs"), TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
    const std::string expected = "[(" + std::to_string(area.left) + ", " + std::to_string(area.top) + ") (" +
                                 std::to_string(area.width()) + ", " + std::to_string(area.height()) + ")]";
    EXPECT_EQ(run("reduce [two/offset two/size]"), expected);
    run("tabs/size: 320x240");
    area = {0, 0, 320, 240};
    SendMessage(handle_of("tabs"), TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
    RECT page;
    GetClientRect(handle_of("one"), &page);
    EXPECT_EQ(page.width(), area.width());
    EXPECT_EQ(page.height(), area.height());
}

TEST_F(ViewTabs, TheTabsFollowEachChangeOfTheStringsInData) {
    const HWND tabs = handle_of("tabs");
    tab_procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtr(tabs, GWLP_WNDPROC));
    SetWindowLongPtr(tabs, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_tab_proc));
    run(R"(tabs/data: ["a" 10 "b"])");
    // A change inside one of the strings makes every tab anew, once.
    tab_messages.clear();
    run(R"(append tabs/data/1 "x")");
    EXPECT_EQ(tab_messages, (std::vector<TabMessage>{{TCM_DELETEALLITEMS, 0}, {TCM_INSERTITEMW, 0}, {TCM_INSERTITEMW, 1}}));
    struct Case {
        const char* change;
        std::vector<TabMessage> messages;
        int tabs;
    };
    const Case cases[] = {
        {R"(insert at tabs/data 3 "c")", {{TCM_INSERTITEMW, 1}}, 3},  // between 10 and "b"
        {R"(append tabs/data "d")", {{TCM_INSERTITEMW, 3}}, 4},
        {R"(poke tabs/data 1 "z")", {{TCM_DELETEITEM, 0}, {TCM_INSERTITEMW, 0}}, 4},
        {R"(poke tabs/data 2 "y")", {{TCM_INSERTITEMW, 1}}, 5},  // the integer had no tab
        {R"(poke tabs/data 2 20)", {{TCM_DELETEITEM, 1}}, 4},
        {R"(remove at tabs/data 2)", {}, 4},
        {R"(remove tabs/data)", {{TCM_DELETEITEM, 0}}, 3},
        {R"(take/last tabs/data)", {{TCM_DELETEITEM, 2}}, 2},
        {R"(change tabs/data "e")", {{TCM_DELETEITEM, 0}, {TCM_INSERTITEMW, 0}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        tab_messages.clear();
        run(c.change);
        EXPECT_EQ(tab_messages, c.messages);
        EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), c.tabs);
    }
    // Nothing is left pending for the next update to refill.
    tab_messages.clear();
    run("show tabs");
    EXPECT_TRUE(tab_messages.empty());
}

// A press on a page dragged elsewhere and let go, its input handled as it comes or come in
// all together before the program reads it: the next click on a tab still picks that tab.
TEST_F(ViewTabs, AClickOnATabAfterADragFromAPagePicksIt) {
    RECT page, tabs;
    GetWindowRect(handle_of("one"), &page);
    GetWindowRect(handle_of("tabs"), &tabs);
    const struct {
        const char* name;
        POINT end;
        bool handled_as_it_comes;
    } cases[] = {
        {"within the page", {page.left + 90, page.top + 70}, true},
        {"onto the row of tabs", {tabs.left + 20, tabs.top + 8}, true},
        {"out of the window", {tabs.left + 700, tabs.top + 400}, true},
        {"within the page, read together", {page.left + 90, page.top + 70}, false},
        {"onto the row of tabs, read together", {tabs.left + 20, tabs.top + 8}, false},
        {"out of the window, read together", {tabs.left + 700, tabs.top + 400}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run("tabs/selected: 1");
        feeder->advance(1000);
        feeder->move(page.left + 50, page.top + 50);
        feeder->press();
        if (c.handled_as_it_comes) pump();
        feeder->move((page.left + 50 + c.end.x) / 2, (page.top + 50 + c.end.y) / 2);
        if (c.handled_as_it_comes) pump();
        feeder->move(c.end.x, c.end.y);
        feeder->release();
        pump();
        click("tabs", 150, 8);
        EXPECT_EQ(run("reduce [tabs/selected one/visible? two/visible?]"), "[2 false true]");
        EXPECT_EQ(GetCapture(), 0u);
    }
}

TEST_F(ViewTabs, AClickOnADayTakesItIntoTheCalendarsDataWithAChange) {
    // Down the Thursday column (weeks start on Sunday here): the first day met is the 1st.
    RECT r;
    GetClientRect(handle_of("cal"), &r);
    for (int y = 1; y < r.bottom && run("log") == "[]"; y += 2) click("cal", r.right * 9 / 14, y);
    EXPECT_EQ(run("log"), "[1-Feb-2024]");
    EXPECT_EQ(run("cal/data"), "1-Feb-2024");
    EXPECT_EQ(GetFocus(), handle_of("cal"));
}

}  // namespace
}  // namespace zel::test
