// A camera face on the scripted V4L2 driver (tests/support/scripted-v4l2.h), on the headless
// display: the node it lists, the first frame in its `image` after a tenth of a second, a
// device gone mid-stream leaving later grabs with none, and every descriptor and mapping
// given back once the window is closed, and a device that cannot preview saying so.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/gui-backend.h"
#include "tests/support/scripted-v4l2.h"

namespace zel::test {
namespace {

namespace scripted = camera::scripted;

class ScriptedCameraFace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ZEL_DISPLAY", "headless", 1);
        ASSERT_TRUE(start_gui_backend());
    }
    void SetUp() override {
        // One node for the listing to find; the scripted driver answers for it.
        nodes = std::filesystem::temp_directory_path() / ("zel-camera-face-" + std::to_string(getpid()));
        std::filesystem::create_directories(nodes);
        std::ofstream(nodes / "video0").put('\n');
        setenv("ZEL_CAMERA", nodes.c_str(), 1);
    }
    void TearDown() override {
        close_windows();
        std::filesystem::remove_all(nodes);
    }
    // Closes the windows and handles what that leaves pending (their destruction), through the
    // platform's loop, since `do-events` returns at once when no window is left.
    static void close_windows() { run("unview/all loop 10 [system/view/platform/do-event-loop true]"); }
    void expect_all_given_back() {
        EXPECT_TRUE(script.open_fds.empty());
        EXPECT_TRUE(script.mapped.empty());
    }

    std::filesystem::path nodes;
    scripted::Driver script;
    scripted::Installed installed{script};
};

TEST_F(ScriptedCameraFace, TheFirstFrameReachesTheImage) {
    script.dequeues = {0, 0, 0};
    EXPECT_EQ(run("view/no-wait layout [c: camera] c/data"), R"(["Scripted Camera"])");
    EXPECT_EQ(run("c/image"), "none");
    EXPECT_EQ(run("c/selected: 1 wait 0.1 c/image/size"), "640x480");
    close_windows();
    expect_all_given_back();
}

// The device is listed, then refuses when selected: the face says so and streams nothing.
TEST_F(ScriptedCameraFace, ADeviceThatCannotPreviewSaysSoAndStartsNothing) {
    struct Case {
        const char* what;
        int open_errno;
        bool formats_fail;
    } cases[] = {{"busy", EBUSY, false}, {"every format refused", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run("view/no-wait layout [c: camera] length? c/data"), "1");
        script.open_errno = c.open_errno;
        script.formats_fail = c.formats_fail;
        script.calls.clear();
        ::testing::internal::CaptureStdout();
        run("c/selected: 1 wait 0.1");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "This device cannot preview!\n");
        EXPECT_EQ(run("c/image"), "none");
        EXPECT_TRUE(script.calls.empty());
        close_windows();
        expect_all_given_back();
        script.open_errno = 0;
        script.formats_fail = false;
    }
}

TEST_F(ScriptedCameraFace, ADeviceGoneMidStreamLeavesLaterGrabsWithNone) {
    script.dequeues = {0, ENODEV};
    run("view/no-wait layout [c: camera] c/selected: 1 wait 0.1");
    EXPECT_EQ(run("c/image/size"), "640x480");
    EXPECT_EQ(run("c/image: none c/image"), "none");
    close_windows();
    expect_all_given_back();
}

}  // namespace
}  // namespace zel::test
