// `field` and `area` faces typed into on the headless display, through the event loop: the
// text the face holds, the `enter` a Return raises, `no-sync` and `update-text`, and
// Ctrl+A in an area. Each step of input runs when the loop would wait for more.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "tests/support/feeding-view.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/views/window-classes.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

class ViewFields : public FeedingViewTest {
protected:
    // Shows a window of one face (given as the words of a face! spec) named `it`, focused.
    void show_one(const std::string& spec) {
        show("entered: 0 win: make face! [type: 'window size: 300x200 offset: 100x100 pane: reduce [it: make face! [" +
             spec + " offset: 10x10]]] view/no-wait win set-focus it");
    }
};

TEST_F(ViewFields, ALoneFieldTakesItsTextAndRunsItsEnterActor) {
    show_one("type: 'field size: 100x23 flags: 'focusable actors: object [on-enter: func [f e] [entered: entered + 1]]");
    feeder->type(U"1");
    feeder->tap(VK_RETURN);
    feeder->tap(VK_TAB);
    feeder->type(U"2");
    pump();
    EXPECT_EQ(run("it/text"), "\"12\"");
    EXPECT_EQ(run("entered"), "1");
    EXPECT_EQ(run("it/data"), "12");
}

TEST_F(ViewFields, ANoSyncFieldKeepsItsTextUntilUpdateText) {
    show_one("type: 'field size: 100x23 text: \"\" flags: [no-sync focusable]");
    feeder->type(U"ab");
    pump();
    EXPECT_EQ(run("it/text"), "\"\"");
    EXPECT_EQ(run("system/view/platform/update-text it it/text"), "\"ab\"");
}

TEST_F(ViewFields, CtrlAThenATypedCharacterReplaceAllOfAnArea) {
    show_one("type: 'area size: 150x100 text: \"one^/two\"");
    feeder->key_down(VK_CONTROL);
    feeder->tap('A');
    feeder->key_up(VK_CONTROL);
    feeder->type(U"x");
    pump();
    EXPECT_EQ(run("it/text"), "\"x\"");
}

TEST_F(ViewFields, AnAreaHoldsItsLinesWithLineFeedsAndReportsChanges) {
    show_one("type: 'area size: 150x100 text: \"\" actors: object [on-change: func [f e] [entered: entered + 1]]");
    feeder->type(U"a");
    feeder->tap(VK_RETURN);
    feeder->type(U"b");
    pump();
    EXPECT_EQ(run("it/text"), "\"a^/b\"");
    EXPECT_EQ(run("entered"), "3");
}

// An area's bars come and go with its lines as they measure in its font: a line of wide
// letters needs the horizontal bar although as many spaces would not, a wrapping area
// needs none, and the vertical bar comes once the lines fill the area.
TEST_F(ViewFields, AnAreasBarsFollowTheWidthsItsLinesReallyTake) {
    const struct {
        const char* what;
        const char* spec;
        LONG width, height;  // of the client area, each bar taking 17
    } cases[] = {
        {"empty", "text: \"\"", 146, 96},
        {"narrow letters", "text: \"iiiiiiiiiiiiiiii\"", 146, 96},
        {"wide letters", "text: \"WWWWWWWWWWWWWWWW\"", 146, 79},
        {"wide letters, wrapped", "text: \"WWWWWWWWWWWWWWWW\" para: make para! [wrap?: true]", 146, 96},
        {"many lines", "text: append/dup copy {} \"line^/\" 10", 129, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_one(std::string("type: 'area size: 150x100 ") + c.spec);
        RECT client;
        GetClientRect(gui::get_face_handle(value_of("it")), &client);
        EXPECT_EQ(client.width(), c.width);
        EXPECT_EQ(client.height(), c.height);
        run("unview/all");
        pump();
    }
}

}  // namespace
}  // namespace zel::test
