// Faces that are the display layer's controls, clicked and typed at on the headless display:
// a tri-state `check` steps through its states with a `change` each, and `alert` blocks in
// its own loop until a key closes it, the window behind it disabled meanwhile. The display's
// wait runs the test's next step each time a loop would block.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/window.h"
#include "tests/support/feeding-view.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

constexpr const char* controls_window = R"(
log: copy []
win: make face! [
    type: 'window size: 300x200 offset: 100x100 text: "controls"
    pane: reduce [
        tri: make face! [type: 'check text: "three" size: 120x24 offset: 10x10 flags: [tri-state] data: false
            actors: object [on-change: func [f e] [append log f/data]]]
    ]
]
view/no-wait win
)";

class ViewControls : public FeedingViewTest {
protected:
    void SetUp() override { show(controls_window); }
};

TEST_F(ViewControls, ATriStateCheckGoesIndeterminateCheckedUnchecked) {
    for (int i = 0; i < 3; ++i) click("tri");
    EXPECT_EQ(run("log"), "[none true false]");
    EXPECT_EQ(run("tri/data"), "false");
}

TEST_F(ViewControls, AnAlertBlocksUntilAKeyClosesItTheWindowBehindDisabled) {
    for (BYTE key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
        SCOPED_TRACE(key);
        const HWND behind = handle_of("win");
        bool open_and_behind_disabled = false;
        feeder->steps.push_back([&] {
            const std::vector<HWND> tops = ChildWindows(0);
            open_and_behind_disabled = tops.size() == 2 && IsWindowVisible(tops.back()) && !IsWindowEnabled(behind);
        });
        feeder->steps.push_back([&] { feeder->tap(key); });
        EXPECT_EQ(run("alert \"x\" 'returned"), "returned");
        EXPECT_TRUE(open_and_behind_disabled);
        EXPECT_TRUE(feeder->steps.empty());
        EXPECT_EQ(ChildWindows(0).size(), 1u);
        EXPECT_TRUE(IsWindowEnabled(behind));
    }
}

}  // namespace
}  // namespace zel::test
