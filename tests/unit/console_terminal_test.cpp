// The console window's terminal fed real key, wheel and scroll-bar input on the headless
// display, through the event loop to the console face's actors: the keys that arrive as
// words (arrows, Home, End, Delete) edit the line being read, Up and Down browse the
// history, Ctrl+Up scrolls a row, and the wheel and the bar scroll by their rows. The
// window is the console's own, set up by the GUI tables' context
// (tests/gui/support/terminal-context.zel).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/display/input.h"
#include "platform/display/window.h"
#include "tests/support/feeding-view.h"
#include "view/backend/windows/window-data.h"

namespace zel::test {
namespace {

using namespace display;

class ConsoleTerminal : public FeedingViewTest {
protected:
    // The window with a fresh terminal `t` and the focus, its timers stopped (the console's,
    // and the caret's that the focus would start) so that each step of input runs when the
    // loop waits for more.
    void SetUp() override {
        show(std::string("do %") + TERMINAL_CONTEXT +
             " ctx/console/rate: none ctx/caret-rate: none t: new-terminal set-focus ctx/console");
    }
    // Lines "1" to "n", a row each.
    void print_lines(int lines) { run("repeat i " + std::to_string(lines) + " [t/vprint form i true]"); }
    void tap_with(BYTE modifier, BYTE vk) {
        feeder->steps.push_back([this, modifier, vk] {
            feeder->key_down(modifier);
            feeder->tap(vk);
            feeder->key_up(modifier);
        });
    }
    void tap(BYTE vk) {
        feeder->steps.push_back([this, vk] { feeder->tap(vk); });
    }
    void type(std::u32string text) {
        feeder->steps.push_back([this, text] { feeder->type(text); });
    }
    // The line that ask reads while the steps queued so far play, ended by Enter.
    std::string ask(const std::string& history = "copy []") {
        tap(VK_RETURN);
        return run("t/ask \">> \" " + history + " none");
    }
};

TEST_F(ConsoleTerminal, WordKeysMoveTheCaretAndDeleteInTheLineBeingRead) {
    struct Case {
        std::u32string before;
        std::vector<std::pair<BYTE, BYTE>> keys;  // modifier (0: none) and key
        std::u32string after;
        std::string line;
    };
    const std::vector<Case> cases = {
        {U"abc", {{0, VK_LEFT}, {0, VK_LEFT}}, U"x", "\"axbc\""},
        {U"abc", {{0, VK_HOME}}, U"x", "\"xabc\""},
        {U"abc", {{0, VK_HOME}, {0, VK_END}}, U"x", "\"abcx\""},
        {U"abc", {{0, VK_HOME}, {0, VK_RIGHT}, {0, VK_DELETE}}, U"", "\"ac\""},
        {U"ab cd", {{VK_CONTROL, VK_LEFT}}, U"x", "\"ab xcd\""},
        {U"ab cd", {{0, VK_HOME}, {VK_CONTROL, VK_DELETE}}, U"", "\" cd\""},
        {U"ab cd", {{VK_SHIFT, VK_HOME}}, U"x", "\"x\""},
        {U"ab cd", {{VK_SHIFT, VK_LEFT}, {VK_SHIFT, VK_LEFT}}, U"x", "\"ab x\""},
        // a key that is no character leaves the selection's text
        {U"ab", {{VK_SHIFT, VK_HOME}, {0, VK_NEXT}}, U"", "\"ab\""},
    };
    for (const Case& c : cases) {
        run("t: new-terminal");
        type(c.before);
        for (const auto& [modifier, vk] : c.keys) modifier ? tap_with(modifier, vk) : tap(vk);
        if (!c.after.empty()) type(c.after);
        EXPECT_EQ(ask(), c.line) << c.line;
    }
}

TEST_F(ConsoleTerminal, UpAndDownBrowseTheHistoryBackToTheLineTyped) {
    type(U"new");
    tap(VK_UP);
    tap(VK_UP);
    tap(VK_UP);
    tap(VK_DOWN);
    type(U"!");
    EXPECT_EQ(ask("h: copy [\"two\" \"one\"]"), "\"two!\"");
    EXPECT_EQ(run("h"), "[\"two!\" \"two\" \"one\"]");
    type(U"typed");
    tap(VK_UP);
    tap(VK_DOWN);
    type(U"!");
    EXPECT_EQ(ask("h"), "\"typed!\"");
}

TEST_F(ConsoleTerminal, CtrlUpAndDownScrollARowThatStaysScrolled) {
    print_lines(40);
    // 41 rows with the prompt: the bottom page's first row is 42 - page-cnt
    std::string scrolled;
    tap_with(VK_CONTROL, VK_UP);
    tap_with(VK_CONTROL, VK_UP);
    tap_with(VK_CONTROL, VK_DOWN);
    feeder->steps.push_back([this, &scrolled] {
        scrolled = run("reduce [42 - t/page-cnt - t/top  42 - t/page-cnt - ctx/scroller/position]");
        feeder->tap(VK_ESCAPE);
    });
    run("t/ask \">> \" copy [] none");
    EXPECT_EQ(scrolled, "[1 1]");
    // the next key brings the input line back into view
    EXPECT_EQ(run("t/top = (42 - t/page-cnt)"), "true");
}

TEST_F(ConsoleTerminal, TheWheelScrollsARowForLessThanANotchAndThreeRowsANotch) {
    print_lines(60);
    feeder->move(100, 50);
    struct Step {
        int delta;
        int rows;  // towards older lines
    };
    for (const Step s : {Step{60, 1}, Step{-60, -1}, Step{240, 6}, Step{-120, -3}, Step{120, 3}}) {
        const std::string before = run("t/top");
        feeder->wheel(s.delta);
        pump();
        EXPECT_EQ(run("t/top - " + before), std::to_string(-s.rows)) << s.delta;
    }
}

TEST_F(ConsoleTerminal, TheBarsTrackAboveItsThumbScrollsAPage) {
    print_lines(60);
    run("before: t/top");
    RECT r;
    GetWindowRect(gui::get_face_handle(value_of("ctx/console")), &r);
    feeder->click(r.right - 8, r.top + 20);
    pump();
    EXPECT_EQ(run("before - t/top = t/page-cnt"), "true");
}

}  // namespace
}  // namespace zel::test
