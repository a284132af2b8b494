// The GUI module loaded into a program as zel loads it: this test program runs beside
// zel-gui.so and exports the runtime to it as zel does. The routines of system/view/platform
// load the module first and raise internal/not-done, naming themselves, for an entry the
// module has not filled; an error the module raises reaches the caller's try.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/core/hooks.h"
#include "runtime/natives/routines.h"
#include "tests/support/evaluator.h"

namespace zel::test {
namespace {

class GuiModule : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        start_runtime();
        // The routines the engine will bind in system/view/platform, made as the library makes them.
        routines::open_constructor();
        run("update: make routine! [[face [any-type!]] update-view]"
            " request-dir: make routine! [[title [any-type!] dir [any-type!] filter [any-type!] keep? [logic!]"
            " multi? [logic!]] request-dir]");
        routines::close_constructor();
    }
};

TEST_F(GuiModule, AViewRoutineLoadsTheModuleAndNamesAnEntryItLeftEmpty) {
    // The folder dialog on the headless display, with no answer queued, is cancelled.
    EXPECT_EQ(run("request-dir none none none false false"), "none");
    EXPECT_NE(hooks::write_clipboard, nullptr);  // loaded, on its headless display
    auto& entry = hooks::view_entries[static_cast<u32>(hooks::ViewEntry::request_dir)];
    const hooks::ViewRoutine filled = entry;
    entry = nullptr;
    EXPECT_EQ(run("e: try [request-dir none none none false false] reduce [e/id e/arg1]"), "[not-done request-dir]");
    entry = filled;
}

TEST_F(GuiModule, AnErrorRaisedInTheModuleReachesTry) {
    EXPECT_EQ(run("e: try [write-clipboard 5] reduce [e/id e/arg1]"), "[invalid-arg 5]");
    EXPECT_EQ(run("e: try [write-clipboard [%/a #\"b\"]] reduce [e/id e/arg1]"), "[invalid-arg #\"b\"]");
    EXPECT_EQ(run("e: try [update [1]] reduce [e/id e/arg1]"), "[invalid-type integer!]");
    EXPECT_EQ(run("write-clipboard \"after\" read-clipboard"), "\"after\"");
}

}  // namespace
}  // namespace zel::test
