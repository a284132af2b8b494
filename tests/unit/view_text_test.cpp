// Fonts, paragraph bits and text measuring of the GUI backend, driven through the routines of
// system/view/platform on a headless display of two monitors (96 and 144 DPI). The program
// holds the backend itself and starts it in place of the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/text.h"
#include "platform/display/window.h"
#include "runtime/datatypes/point.h"
#include "runtime/memory/resource.h"
#include "tests/support/gui-backend.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/text/font.h"
#include "view/backend/text/text-size.h"

namespace zel::test {
namespace {

using namespace display;

// Tests share one backend, started once for the suite. They run script source, then compare the
// handles and values left in the objects' `state` with what the display layer reports for the same
// font or window. The current DPI is shared as well, so a test that changes it relies on TearDown
// to put it back.
class ViewText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless:1280x1024@96,1920x1080@144", 1);
        setenv("ZEL_TEST_ROUTINES", "1", 1);
        ASSERT_TRUE(start_gui_backend());
        WNDCLASSEX cls;
        cls.lpfnWndProc = DefWindowProc;
        cls.lpszClassName = u"ParaTest";
        ASSERT_NE(RegisterClassEx(cls), 0);
    }
    // The current DPI outlives a test because the backend does; left at 144, the next test's
    // 9-point font would come out at -18 instead of -12.
    void TearDown() override { at_dpi(96); }

    // Evaluates the source and takes the handle from the cell's `w2`. A value of another type
    // fails the test but does not stop it, so the result is then meaningless.
    static HFONT font_at(std::string_view source) {
        const Cell value = value_of(source);
        EXPECT_TRUE(value.is(Type::handle)) << source;
        return value.w2;
    }
    static LOGFONT record_of(HFONT font) {
        LOGFONT record;
        EXPECT_TRUE(GetObject(font, &record));
        return record;
    }
    // Makes the DPI of the monitor under the pointer current, as start-up does.
    static void at_dpi(UINT dpi) {
        // The first monitor is 1280 wide, so x = 2000 lies beyond it, on the 144 DPI one. The
        // pointer has to move before its monitor is asked for. The assertion leaves only this
        // helper, not the test that called it.
        input::mouse_move(dpi == 144 ? POINT{2000, 500} : POINT{20, 20});
        gui::dpi::make_current(gui::dpi::of_pointer_monitor());
        ASSERT_EQ(gui::dpi::current(), dpi);
    }
    static size_t live_fonts() {
        // The callback captures nothing, so the counter has to be static for it to reach, and is
        // set back to zero on each call.
        static size_t count;
        count = 0;
        resource::for_each_of_kind(gui::font::kind(), [](void*) { ++count; });
        return count;
    }
};

TEST_F(ViewText, SizeTextIsTheExtentOfTheLayersLayoutForTheFacesFont) {
    const Cell size = value_of(
        "face: make face! [type: 'base size: 500x100 font: make font! [name: \"DejaVu Sans\" size: 11]]"
        " system/view/platform/size-text face \"Hello\"");
    // Measuring with the very handle the face holds keeps the expected extent free of fixed
    // numbers, which would depend on the installed fonts.
    const HFONT font = font_at("face/font/state/1");
    const TextLayout layout("Hello", font);
    EXPECT_NEAR(point::get(size, 1), layout.extent().width, 0.01);
    EXPECT_NEAR(point::get(size, 2), layout.extent().height, 0.01);

    // a control measures as DrawText does: whole pixels, as GetTextExtentPoint32 gives them
    const Cell widget = value_of("system/view/platform/size-text make face! [type: 'text font: face/font] \"Hello\"");
    SIZE extent;
    ASSERT_TRUE(GetTextExtentPoint32(font, u"Hello", &extent));
    EXPECT_EQ(point::get(widget, 1), extent.cx);
    EXPECT_EQ(point::get(widget, 2), extent.cy);
}

TEST_F(ViewText, LinesStandAtLeastALineOfIApart) {
    const HFONT font = GetStockFont();
    const double natural = TextLayout("I", font).extent().height;
    ASSERT_GT(natural, 10);
    // With a natural height of 18, say, 0 and 9 both give 18 between baselines, while 40 gives 40:
    // the given spacing is a minimum that never squeezes lines.
    for (const double given : {0.0, natural / 2, 40.0}) {
        TextLayout layout("a\nb\nc", font);
        gui::set_line_spacing(layout, font, given);
        const auto lines = layout.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NEAR(lines[1].baseline - lines[0].baseline, std::max(given, natural), 0.01) << given;
        EXPECT_NEAR(lines[2].baseline - lines[1].baseline, std::max(given, natural), 0.01) << given;
    }
}

TEST_F(ViewText, TheFontsRecordFollowsTheFontObject) {
    struct Case {
        const char* spec;
        LONG height, weight, orientation;
        BYTE italic, underline, strike, quality;
        std::u16string name;
    };
    // Heights are points * DPI / 72, negated to mean character height: at 96 DPI, 9 gives -12 and
    // 12 gives -16. Size 0 falls back to the default as `none` does. Angles are kept in tenths of
    // a degree, 45 as 450, but the fractional 4.5 leaves 0. `wavy` sets none of the compared
    // fields. A face name has room for 31 characters and a terminator, so the 40-character one
    // ends after "01234".
    const Case cases[] = {
        {"name: \"DejaVu Sans\" size: 9", -12, FW_NORMAL, 0, 0, 0, 0, DEFAULT_QUALITY, u"DejaVu Sans"},
        {"size: none", -12, FW_NORMAL, 0, 0, 0, 0, DEFAULT_QUALITY, u"DejaVu Sans"},  // the default size and name
        {"size: 0 style: 'bold", -12, FW_BOLD, 0, 0, 0, 0, DEFAULT_QUALITY, u"DejaVu Sans"},
        {"size: 12 style: [bold italic]", -16, FW_BOLD, 0, 1, 0, 0, DEFAULT_QUALITY, u"DejaVu Sans"},
        {"style: [underline strike wavy] angle: 45", -12, FW_NORMAL, 450, 0, 1, 1, DEFAULT_QUALITY, u"DejaVu Sans"},
        {"anti-alias?: true angle: 4.5", -12, FW_NORMAL, 0, 0, 0, 0, ANTIALIASED_QUALITY, u"DejaVu Sans"},
        {"anti-alias?: 'ClearType", -12, FW_NORMAL, 0, 0, 0, 0, CLEARTYPE_QUALITY, u"DejaVu Sans"},
        {"name: \"abcdefghijklmnopqrstuvwxyz0123456789ABCD\"", -12, FW_NORMAL, 0, 0, 0, 0, DEFAULT_QUALITY,
         u"abcdefghijklmnopqrstuvwxyz01234"},
        {"name: \"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\"",  // 33 characters: cut by characters, not bytes
         -12, FW_NORMAL, 0, 0, 0, 0, DEFAULT_QUALITY, std::u16string(31, u'\u00E9')},
    };
    for (const Case& c : cases) {
        // Each pass makes a new font object, so no setting or handle carries over from the case
        // before.
        run(std::string("f: make font! [") + c.spec + "] system/view/platform/update-font f 0");
        const LOGFONT record = record_of(font_at("f/state/1"));
        EXPECT_EQ(record.lfHeight, c.height) << c.spec;
        EXPECT_EQ(record.lfWeight, c.weight) << c.spec;
        EXPECT_EQ(record.lfEscapement, 0) << c.spec;
        EXPECT_EQ(record.lfOrientation, c.orientation) << c.spec;
        EXPECT_EQ(record.lfItalic, c.italic) << c.spec;
        EXPECT_EQ(record.lfUnderline, c.underline) << c.spec;
        EXPECT_EQ(record.lfStrikeOut, c.strike) << c.spec;
        EXPECT_EQ(record.lfQuality, c.quality) << c.spec;
        EXPECT_EQ(record.lfFaceName, c.name) << c.spec;
    }
}

TEST_F(ViewText, AFontIsMadeForTheCurrentDpiWithA96DpiCopy) {
    at_dpi(144);
    run("f: make font! [size: 9] system/view/platform/update-font f 1");
    // 9 * 144 / 72 = 18 for the current monitor, while the copy in `state/3` stays at 9 * 96 / 72
    // = 12.
    EXPECT_EQ(record_of(font_at("f/state/1")).lfHeight, -18);
    EXPECT_EQ(record_of(font_at("f/state/3")).lfHeight, -12);
    EXPECT_EQ(run("f/state/2"), "none");
    at_dpi(96);
    run("system/view/platform/update-font f 1");
    EXPECT_EQ(record_of(font_at("f/state/1")).lfHeight, -12);
}

TEST_F(ViewText, UpdatingAFontFreesWhatItReplaces) {
    run("f: make font! [size: 10] system/view/platform/update-font f 1");
    const HFONT first = font_at("f/state/1"), first_copy = font_at("f/state/3");
    // Counted once the font and its copy exist, so every later update must free as many as it
    // makes; one font lost per update would show as 1000 extra.
    const size_t before = live_fonts();
    run("loop 1000 [system/view/platform/update-font f 2]");
    EXPECT_EQ(live_fonts(), before);
    LOGFONT gone;
    EXPECT_FALSE(GetObject(first, &gone));
    EXPECT_FALSE(GetObject(first_copy, &gone));
    // a field that does not shape the font leaves it
    const HFONT kept = font_at("f/state/1");
    run("system/view/platform/update-font f 4");
    EXPECT_EQ(font_at("f/state/1"), kept);
}

TEST_F(ViewText, ParagraphSettingsReplaceTheControlsAlignmentBits) {
    // Starts with both alignment fields set, 0x300 and 0x400. Merely OR-ing right and vertical
    // centre (0xE00) into them would give 0xF00, so the check passes only if the old bits are
    // cleared first.
    const HWND window = CreateWindowEx(0, u"ParaTest", u"", WS_POPUP | BS_AUTOCHECKBOX | BS_CENTER | BS_TOP, 0, 0,
                                       50, 20, 0, 0, nullptr);
    ASSERT_NE(window, 0u);
    // A hand-built state passes the bare window off as the control of a face that was never shown,
    // with the change bits in `state/2` starting at 0.
    const std::string state = " state: reduce [make-test-handle 'window " + std::to_string(window) + " 0 none none]";
    struct Case {
        const char* para;
        DWORD bits;
    };
    // The window is kept between cases, so the second, without a para, must also undo the BS_RIGHT
    // of the first and return to the defaults.
    for (const Case& c : {Case{"make para! [align: 'right]", BS_RIGHT | BS_VCENTER},
                          Case{"none", BS_LEFT | BS_VCENTER},
                          Case{"make para! [align: 'center v-align: 'bottom]", BS_CENTER | BS_BOTTOM}}) {
        run(std::string("check-face: make face! [type: 'check para: ") + c.para + state +
            "] system/view/platform/update-para check-face 3");
        const DWORD style = static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
        EXPECT_EQ(style & 0xF00, c.bits) << c.para;
        // Everything outside the alignment mask has to survive, or the check box would lose its
        // kind or its popup style.
        EXPECT_EQ(style & ~DWORD{0xF00}, WS_POPUP | BS_AUTOCHECKBOX) << c.para;
        EXPECT_EQ(run("check-face/state/2 = shift/left 1 18"), "true") << c.para;  // the para's change bit
    }
    DestroyWindow(window);
}

TEST_F(ViewText, ParagraphUpdatesThatChangeNoWindow) {
    // not shown, or no type: nothing; an area is made anew only from a window it has
    EXPECT_EQ(run("system/view/platform/update-para make face! [type: 'check] 3"), "none");
    EXPECT_EQ(run("system/view/platform/update-para make face! [type: none state: [0 0]] 3"), "none");
    // The window handle is 0, so the state stays exactly as it was, without even the change bit.
    EXPECT_EQ(run("a: make face! [type: 'area state: [0 0]] system/view/platform/update-para a 3  a/state"), "[0 0]");
    // a type without paragraph bits only marks the change
    EXPECT_EQ(run("f: make face! [type: 'slider state: reduce [none 1]]"
                  " system/view/platform/update-para f 3  f/state/2 = (1 + shift/left 1 18)"),
              "true");
}

}  // namespace
}  // namespace zel::test
