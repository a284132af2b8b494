// `text-list`, `drop-down` and `drop-list` faces on the feeding headless display: a change
// of a shown list's `data` reaches the control item by item (the messages it gets are
// counted through a procedure put in front of the list's), clicks give `select` then
// `change` once per new item, a `select` actor answering `stop` keeps the selection, a double
// click names the item under it, and a drop-list chosen from by the keys reports its choice.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/display/controls/combo-box.h"
#include "platform/display/controls/controls.h"
#include "platform/display/compositor.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/text.h"
#include "platform/display/window.h"
#include "tests/support/feeding-view.h"
#include "tests/unit/golden-picture.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

constexpr const char* lists_window = R"(
log: copy []
answer: none
win: make face! [
    type: 'window size: 300x300 offset: 100x100 text: "lists"
    pane: reduce [
        list: make face! [type: 'text-list size: 120x200 offset: 10x10 data: ["a" "b" 7 "c"]
            actors: object [
                on-select: func [f e] [append log reduce ['select e/picked f/selected] answer]
                on-change: func [f e] [append log reduce ['change f/selected]]
                on-dbl-click: func [f e] [append log reduce ['dbl-click e/picked]]
                on-aux-down: func [f e] [append log reduce ['aux-down e/picked]]
            ]]
        drop: make face! [type: 'drop-list size: 100x23 offset: 150x10 data: ["x" "y" "z"] selected: 1
            actors: object [on-change: func [f e] [append log reduce ['drop f/selected f/text]]]]
        down: make face! [type: 'drop-down size: 100x23 offset: 150x50 data: ["p" "q"] text: "typed"
            actors: object [
                on-change: func [f e] [append log reduce ['typed copy f/text]]
                on-enter: func [f e] [append log reduce ['enter copy f/text]]
            ]]
    ]
]
view/no-wait win
)";

// The messages a list got since the test began counting, by message.
std::map<UINT, int> counted;
WNDPROC counted_base = nullptr;
LRESULT counting_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    ++counted[message];
    return CallWindowProc(counted_base, w, message, wp, lp);
}

class ViewLists : public FeedingViewTest {
protected:
    void SetUp() override { show(lists_window); }
    // Counts the messages the list gets from now on.
    void count_list_messages() {
        counted.clear();
        const HWND list = handle_of("list");
        counted_base = reinterpret_cast<WNDPROC>(GetWindowLongPtr(list, GWLP_WNDPROC));
        SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&counting_proc));
    }
    static std::u16string item(HWND list, int i) {
        std::u16string out(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
        out.resize(static_cast<size_t>(SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()))));
        return out;
    }
    static std::u16string items(HWND list) {
        std::u16string out;
        for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) out += (i ? u" " : u"") + item(list, i);
        return out;
    }
    // The screen point in the middle of row `row` (1-based) of the list.
    POINT row_point(int row) {
        RECT r;
        GetWindowRect(handle_of("list"), &r);
        TEXTMETRIC tm;
        GetTextMetrics(static_cast<HFONT>(SendMessage(handle_of("list"), WM_GETFONT, 0, 0)), &tm);
        return {r.left + 20, r.top + 2 + (row - 1) * tm.tmHeight + tm.tmHeight / 2};
    }
    void click_row(int row) {
        feeder->advance(1000);
        feeder->click(row_point(row).x, row_point(row).y);
        pump();
    }
};

TEST_F(ViewLists, TheItemsFollowEachChangeOfDataWithoutARefill) {
    const HWND list = handle_of("list");
    EXPECT_EQ(items(list), u"a b c");  // the integer is no item
    count_list_messages();
    struct Case {
        const char* change;
        const char16_t* items;
        std::map<UINT, int> messages;
    } cases[] = {
        // One item edited in place.
        {"append list/data/1 \"!\"", u"a! b c", {{LB_DELETESTRING, 1}, {LB_INSERTSTRING, 1}}},
        {"insert next list/data \"new\"", u"a! new b c", {{LB_INSERTSTRING, 1}}},
        {"append list/data \"end\"", u"a! new b c end", {{LB_ADDSTRING, 1}}},
        // A string put in after the face was made is heard like the first ones.
        {"append last list/data \"!\"", u"a! new b c end!", {{LB_DELETESTRING, 1}, {LB_ADDSTRING, 1}}},
        {"poke list/data 2 \"poked\"", u"a! poked b c end!", {{LB_DELETESTRING, 1}, {LB_INSERTSTRING, 1}}},
        {"append list/data/2 \"?\"", u"a! poked? b c end!", {{LB_DELETESTRING, 1}, {LB_INSERTSTRING, 1}}},
        {"remove at list/data 4", u"a! poked? b c end!", {}},  // the integer: no item goes
        {"remove list/data", u"poked? b c end!", {{LB_DELETESTRING, 1}}},
        {"change at list/data 2 [\"B\" \"C\"]", u"poked? B C end!", {{LB_DELETESTRING, 2}, {LB_INSERTSTRING, 2}}},
        {"clear at list/data 3", u"poked? B", {{LB_DELETESTRING, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        counted.clear();
        run(c.change);
        pump();
        EXPECT_EQ(items(list), c.items);
        for (UINT m : {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT}) {
            const auto expected = c.messages.find(m);
            EXPECT_EQ(counted[m], expected == c.messages.end() ? 0 : expected->second) << std::hex << m;
        }
    }
    // A new block is a new list, which keeps the selection.
    run("list/selected: 2 list/data: [\"one\" \"two\" \"three\"]");
    pump();
    EXPECT_EQ(items(list), u"one two three");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    run("list/selected: 3");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    // A list of strings only takes a value that is none among them, and goes on in step.
    for (const auto& [change, expected] : std::initializer_list<std::pair<const char*, const char16_t*>>{
             {"insert next list/data 5", u"one two three"},
             {"append list/data \"four\"", u"one two three four"},
             {"change next list/data [\"2\" \"3\"]", u"one 2 3 three four"},
             {"poke list/data 1 \"first\"", u"first 2 3 three four"}}) {
        SCOPED_TRACE(change);
        run(change);
        EXPECT_EQ(items(list), expected);
    }
}

TEST_F(ViewLists, AClickSelectsThenChangesOnceAndAStopKeepsTheSelection) {
    click_row(2);
    EXPECT_EQ(run("log"), "[select 2 none change 2]");
    click_row(2);
    EXPECT_EQ(run("log"), "[select 2 none change 2]");
    // A `stop` keeps the `change` from following; the selection is the list's.
    run("clear log answer: 'stop");
    click_row(3);
    EXPECT_EQ(run("log"), "[select 3 2]");
    EXPECT_EQ(run("list/selected"), "3");
    // A `select` actor that puts `selected` back keeps the list where it was.
    run("clear log answer: none list/actors/on-select: func [f e] [append log 'select f/selected: 1]");
    click_row(2);
    EXPECT_EQ(run("log"), "[select]");
    EXPECT_EQ(run("list/selected"), "1");
    EXPECT_EQ(SendMessage(handle_of("list"), LB_GETCURSEL, 0, 0), 0);
    // Leaving the list gives a `change` too.
    run("clear log");
    SetFocus(handle_of("win"));
    pump();
    EXPECT_EQ(run("log"), "[change 1]");
}

TEST_F(ViewLists, ADoubleClickOrAnExtraButtonNamesTheItemUnderIt) {
    feeder->advance(1000);
    feeder->click(row_point(3).x, row_point(3).y);
    feeder->click(row_point(3).x, row_point(3).y);
    pump();
    EXPECT_EQ(run("last log"), "3");
    EXPECT_EQ(run("pick tail log -2"), "dbl-click");
    // Below the last item there is none.
    run("clear log");
    feeder->advance(1000);
    feeder->click(row_point(8).x, row_point(8).y);
    feeder->click(row_point(8).x, row_point(8).y);
    pump();
    EXPECT_EQ(run("log"), "[dbl-click none]");
    // So does a press of an extra button.
    run("clear log");
    feeder->advance(1000);
    feeder->move(row_point(2).x, row_point(2).y);
    feeder->press(input::x1);
    feeder->release(input::x1);
    pump();
    EXPECT_EQ(run("log"), "[aux-down 2]");
}

TEST_F(ViewLists, ADropListTakesTheKeysChoiceAndADropDownKeepsItsText) {
    const HWND drop = handle_of("drop");
    EXPECT_EQ(SendMessage(drop, CB_GETCURSEL, 0, 0), 0);
    SetFocus(drop);
    feeder->tap(VK_F4);
    feeder->tap(VK_DOWN);
    feeder->tap(VK_RETURN);
    pump();
    EXPECT_EQ(run("log"), "[drop 2 \"y\"]");
    const HWND down = handle_of("down");
    EXPECT_EQ(GetWindowText(down), u"typed");
    run("down/data: [\"r\" \"s\" \"t\"]");
    pump();
    EXPECT_EQ(SendMessage(down, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(GetWindowText(down), u"typed");
    run("append down/data \"u\"");
    pump();
    EXPECT_EQ(SendMessage(down, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(GetWindowText(down), u"typed");
    // Typing in a drop-down's field changes its text; Return is its `enter`.
    run("clear log");
    RECT r;
    GetWindowRect(down, &r);
    feeder->advance(1000);
    feeder->click(r.left + 10, r.top + 10);
    pump();
    EXPECT_TRUE(IsChild(down, GetFocus()));  // its field
    feeder->tap(VK_END);
    feeder->type(U"!");
    feeder->tap(VK_RETURN);
    pump();
    EXPECT_EQ(run("log"), "[typed \"typed!\" enter \"typed!\"]");
}

constexpr const char* gallery_window = R"(
items: ["alpha" "beta" "gamma" "delta" "epsilon" "zeta" "eta" "theta"]
gallery: make face! [
    type: 'window size: 340x250 offset: 100x100 text: "gallery"
    pane: reduce [
        make face! [type: 'text-list size: 100x90 offset: 10x10 data: copy items selected: 2]
        focused: make face! [type: 'text-list size: 100x90 offset: 120x10 data: ["one" "two" "three"] selected: 1]
        make face! [type: 'text-list size: 100x90 offset: 230x10 data: copy items selected: 2 enabled?: false]
        make face! [type: 'drop-list size: 100x23 offset: 10x110 data: copy items selected: 1]
        make face! [type: 'drop-list size: 100x23 offset: 120x110 data: copy items]
        make face! [type: 'drop-list size: 100x23 offset: 230x110 data: copy items selected: 3 enabled?: false]
        make face! [type: 'drop-down size: 100x23 offset: 10x150 data: copy items text: "typed"]
        open: make face! [type: 'drop-down size: 100x23 offset: 120x150 data: ["red" "green" "blue"] selected: 2]
        make face! [type: 'drop-down size: 100x23 offset: 230x150 data: copy items text: "off" enabled?: false]
    ]
]
view/no-wait gallery
gallery/selected: focused
)";

class ListGallery : public FeedingViewTest {
protected:
    void SetUp() override { show(gallery_window); }
};

// Lists and drop-downs, normal, focused and disabled, and a drop-down open over the
// window, as the screen shows them.
TEST_F(ListGallery, SnapshotOfEveryKindInItsStates) {
    SendMessage(gui::get_face_handle(value_of("open")), CB_SHOWDROPDOWN, 1, 0);
    pump();
    RECT r;
    GetClientRect(gui::get_face_handle(value_of("gallery")), &r);
    POINT origin{0, 0};
    ClientToScreen(gui::get_face_handle(value_of("gallery")), &origin);
    cairo_surface_t* screen = compose_picture(0);
    cairo_surface_t* part = cropped(screen, {origin.x, origin.y, origin.x + r.right, origin.y + r.bottom});
    EXPECT_TRUE(matches_golden(part, std::string(LIST_SNAPSHOTS) + "/gallery.png"));
    cairo_surface_destroy(part);
    cairo_surface_destroy(screen);
}

}  // namespace
}  // namespace zel::test
