// `slider`, `progress` and `scroller` faces shown on the feeding headless display: their
// controls' positions from `data`, the moves of the mouse and the keys turned back into
// `data` with a `change`, a scroller's arrows and pages by its `steps` and `selected`; and
// a button's pictures from its `image`.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/controls/button.h"
#include "platform/display/controls/progress.h"
#include "platform/display/controls/trackbar.h"
#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "tests/support/feeding-view.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

constexpr const char* ranges_window = R"(
log: copy []
hear: func [f e] [append log f/data]
win: make face! [
    type: 'window size: 300x200 offset: 100x100 text: "ranges"
    pane: reduce [
        upright: make face! [type: 'slider size: 20x100 offset: 10x10 data: 25% actors: object [on-change: :hear]]
        across: make face! [type: 'slider size: 150x20 offset: 40x10 data: 0.5 actors: object [on-change: :hear]]
        bar: make face! [type: 'scroller size: 20x150 offset: 200x10 selected: 20% steps: 0.05
            actors: object [on-change: :hear]]
        meter: make face! [type: 'progress size: 100x20 offset: 40x50 data: 40%]
        tall: make face! [type: 'progress size: 20x100 offset: 250x10 data: 30%]
        pic: make face! [type: 'button text: "pic" size: 60x30 offset: 40x100
            image: reduce [make image! 10x10 make image! 12x12]]
        other: make face! [type: 'toggle text: "other" size: 60x30 offset: 110x100 image: make image! 5x5]
    ]
]
view/no-wait win
)";

class ViewRanges : public FeedingViewTest {
protected:
    void SetUp() override { show(ranges_window); }
    static int slider_position(const char* word) {
        return static_cast<int>(SendMessage(handle_of(word), TBM_GETPOS, 0, 0));
    }
};

TEST_F(ViewRanges, APositionFollowsDataAnUprightSliderCountingFromTheBottom) {
    EXPECT_EQ(slider_position("upright"), 75);
    EXPECT_EQ(slider_position("across"), 75);
    EXPECT_TRUE(GetWindowLongPtr(handle_of("upright"), GWL_STYLE) & TBS_VERT);
    run("upright/data: 60%  across/data: 0.2");
    pump();
    EXPECT_EQ(slider_position("upright"), 40);
    EXPECT_EQ(slider_position("across"), 30);
    // A new size is a new length: the same share lies elsewhere.
    run("across/size: 200x20");
    pump();
    EXPECT_EQ(slider_position("across"), 40);
    // A progress bar answers the position it had; an upright one fills from the bottom
    // itself, so its position is its share all the same.
    EXPECT_EQ(SendMessage(handle_of("meter"), PBM_SETPOS, 0, 0), 40);
    EXPECT_EQ(SendMessage(handle_of("tall"), PBM_SETPOS, 0, 0), 30);
    EXPECT_TRUE(GetWindowLongPtr(handle_of("tall"), GWL_STYLE) & PBS_VERTICAL);
}

TEST_F(ViewRanges, KeysAndTheMouseMoveASliderAndItsDataWithAChange) {
    SetFocus(handle_of("upright"));
    pump();
    feeder->tap(VK_DOWN);  // upright, Down lowers the position: the share grows
    pump();
    EXPECT_EQ(slider_position("upright"), 74);
    EXPECT_EQ(run("log"), "[26%]");
    EXPECT_EQ(run("upright/data"), "26%");

    run("clear log");
    click("across", 150 - 3, 10);  // beyond the thumb, at the end: a page
    EXPECT_EQ(slider_position("across"), 105);
    EXPECT_EQ(run("log"), "[0.7]");  // a float stays a float
}

TEST_F(ViewRanges, AScrollersPagesMoveItsDataBySelectedAndItsArrowsBySteps) {
    EXPECT_EQ(run("bar/data"), "0.0");
    click("bar", 10, 100);  // below the thumb
    EXPECT_EQ(run("bar/data"), "0.2");
    click("bar", 10, 145);  // the arrow at the end
    EXPECT_EQ(run("bar/data"), "0.25");
    EXPECT_EQ(run("log"), "[0.2 0.25]");
    // Pages stop where the last page shows: the bar runs 0 to 100 with a page of 20.
    for (int i = 0; i < 5; ++i) click("bar", 10, 125);
    EXPECT_EQ(run("bar/data"), "0.81");
    // The script places the thumb and sizes the page.
    run("bar/data: 0.5  bar/selected: 50%");
    pump();
    SCROLLINFO info;
    info.fMask = SIF_POS | SIF_PAGE;
    GetScrollInfo(handle_of("bar"), SB_CTL, &info);
    EXPECT_EQ(info.nPos, 50);
    EXPECT_EQ(info.nPage, 50u);
}

HIMAGELIST list_of(const char* word) {
    BUTTON_IMAGELIST list;
    SendMessage(gui::get_face_handle(value_of(word)), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
    return list.himl;
}

TEST_F(ViewRanges, AButtonsImagesBecomeItsListOfPictures) {
    // The list held by the button's window, with its count and size.
    auto held = [] {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list_of("pic"), &cx, &cy);
        return std::vector<int>{ImageList_GetImageCount(list_of("pic")), cx, cy};
    };
    auto bitmap_style = [] { return (GetWindowLongPtr(handle_of("pic"), GWL_STYLE) & BS_BITMAP) != 0; };
    EXPECT_EQ(held(), (std::vector<int>{6, 10, 10}));  // two images: one for each state
    EXPECT_TRUE(bitmap_style());
    run("pic/image: reduce [make image! 10x10 24x16]");
    pump();
    EXPECT_EQ(held(), (std::vector<int>{1, 24, 16}));
    run("pic/image: make image! 8x9");
    pump();
    EXPECT_EQ(held(), (std::vector<int>{1, 8, 9}));
    run("pic/image: none");
    pump();
    EXPECT_EQ(held(), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(bitmap_style());  // the text shows again
}

TEST_F(ViewRanges, EachButtonKeepsItsOwnListUntilItsFaceIsTakenDown) {
    const HIMAGELIST others = list_of("other"), first = list_of("pic");
    run("pic/image: make image! 8x9");
    pump();
    EXPECT_EQ(ImageList_GetImageCount(first), 0);   // replaced, and destroyed
    EXPECT_EQ(ImageList_GetImageCount(others), 1);  // another button's stays
    const HIMAGELIST second = list_of("pic");
    run("unview/all");
    pump();
    EXPECT_EQ(ImageList_GetImageCount(second), 0);
    EXPECT_EQ(ImageList_GetImageCount(others), 0);
}

}  // namespace
}  // namespace zel::test
