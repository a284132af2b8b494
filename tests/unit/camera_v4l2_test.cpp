// The V4L2 source against a scripted driver (tests/support/scripted-v4l2.h): the nodes it
// lists, the format it chooses, the frames it streams, what it does when the driver fails,
// and that it gives back every descriptor and mapping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/camera/v4l2.h"
#include "tests/support/scripted-v4l2.h"

namespace zel::camera {
namespace {

using namespace scripted;

// GoogleTest builds a new fixture object for each test, so script and received start fresh every
// time.
class ScriptedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = &script;
    // The table is filled by position, so the fakes must stand in the same order as the members of
    // SystemCalls.
    system_calls() = SystemCalls{fake_open, fake_ioctl, fake_mmap, fake_munmap, fake_poll, fake_close};
  }
  // The real calls go back first, so no fake can be entered once driver is null. CameraListing,
  // which has no fixture, also needs the real table in place.
  void TearDown() override {
    system_calls() = real_system_calls();
    driver = nullptr;
  }

  // Starts a stream that records the numbers of the frames it receives.
  std::unique_ptr<Stream> start_recording() {
    // The handler runs on the stream's own thread, so it locks before touching received. It also
    // captures this, so the stream must have stopped before the fixture is destroyed.
    return start_v4l2("/dev/video0", [this](const Frame& frame) {
      EXPECT_EQ(frame.format, V4L2_PIX_FMT_YUYV);
      EXPECT_EQ(frame.width, width);
      EXPECT_EQ(frame.height, height);
      // YUYV stores two pixels in four bytes, so a row without padding takes two bytes for each
      // pixel.
      EXPECT_EQ(frame.stride, width * 2);
      EXPECT_EQ(frame.bytes.size(), frame_bytes);
      uint32_t number;
      std::memcpy(&number, frame.bytes.data(), sizeof number);
      std::lock_guard lock(received_mutex);
      received.push_back(number);
    });
  }

  // Waits (up to 2 s) until the script is used up or the stream ended, and the thread has
  // had time to hand on its last frame.
  void drain(const Stream& stream) {
    // 1000 rounds of 2 ms give the 2 s limit. The lock is dropped before each sleep, or the fake
    // driver could not take the next entry.
    for (int i = 0; i < 1000 && !stream.ended(); ++i) {
      {
        std::lock_guard lock(driver->mutex);
        if (driver->dequeues.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An empty queue only shows that the last entry was taken, not that its frame has reached the
    // handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // This reads the script without its lock, so call it only when no stream thread is running.
  void expect_all_given_back() {
    EXPECT_TRUE(script.open_fds.empty());
    EXPECT_TRUE(script.mapped.empty());
  }

  Driver script;
  std::mutex received_mutex;
  std::vector<uint32_t> received;
};

TEST_F(ScriptedDriver, FramesStreamUntilStopAndEverythingIsGivenBack) {
  // Each entry answers one dequeue: 0 delivers a frame and an errno value makes the call fail.
  script.dequeues = {0, 0, 0};
  auto stream = start_recording();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->width(), width);
  EXPECT_EQ(stream->height(), height);
  drain(*stream);
  stream->stop();
  EXPECT_EQ(received, (std::vector<uint32_t>{1, 2, 3}));
  // A requested stop does not count as an end; ended() reports a stream that finished by itself.
  EXPECT_FALSE(stream->ended());
  // The stream stops before any buffer is unmapped.
  EXPECT_EQ(script.calls, (std::vector<std::string>{"STREAMON", "STREAMOFF", "munmap", "munmap"}));
  expect_all_given_back();
}

TEST_F(ScriptedDriver, ADeviceThatCannotPreviewStartsNothing) {
  struct Case {
    const char* what;
    int open_errno;
    bool formats_fail;
    std::vector<uint32_t> formats;
  } cases[] = {
      {"busy", EBUSY, false, {V4L2_PIX_FMT_YUYV}},
      {"every format refused", 0, true, {V4L2_PIX_FMT_YUYV}},
      {"no usable format", 0, false, {V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_H264}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One fixture serves all the rows, so each field is set again on every pass. An open_errno of
    // 0 lets the open succeed.
    script.open_errno = c.open_errno;
    script.formats_fail = c.formats_fail;
    script.formats = c.formats;
    script.calls.clear();
    EXPECT_FALSE(start_recording());
    // The recorded calls include STREAMON and munmap, so an empty list shows that the start failed
    // before streaming and had no mapping to undo.
    EXPECT_TRUE(script.calls.empty());
    expect_all_given_back();
  }
}

// The source's own preference decides, not the order in which the driver lists its formats: with
// MJPEG offered before YUYV, YUYV still wins. V4L2_PIX_FMT_XBGR32 is the BGRA layout and beats
// both.
TEST_F(ScriptedDriver, TheFirstOfBgraYuyvAndMjpegOfferedIsChosen) {
  struct Case {
    std::vector<uint32_t> offered;
    uint32_t chosen;
  } cases[] = {
      {{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}, V4L2_PIX_FMT_YUYV},
      {{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_XBGR32}, V4L2_PIX_FMT_XBGR32},
      {{V4L2_PIX_FMT_H264, V4L2_PIX_FMT_MJPEG}, V4L2_PIX_FMT_MJPEG},
  };
  for (const Case& c : cases) {
    script.formats = c.offered;
    // start_recording would not do here, because its handler expects YUYV frames.
    auto stream = start_v4l2("/dev/video0", [](const Frame&) {});
    ASSERT_TRUE(stream);
    EXPECT_EQ(script.current, c.chosen);
    stream->stop();
    expect_all_given_back();
  }
}

TEST_F(ScriptedDriver, AFailedDequeueLosesThatFrameOnly) {
  // The failed dequeue still uses up a frame number, so the frames received are 1 and 3, with 2
  // missing.
  script.dequeues = {0, EIO, 0};
  auto stream = start_recording();
  ASSERT_TRUE(stream);
  drain(*stream);
  EXPECT_FALSE(stream->ended());
  stream->stop();
  EXPECT_EQ(received, (std::vector<uint32_t>{1, 3}));
  expect_all_given_back();
}

TEST_F(ScriptedDriver, ADeviceGoneMidStreamEndsIt) {
  // The two entries after ENODEV are never taken, so drain leaves its loop through ended() and not
  // through an empty queue.
  script.dequeues = {0, ENODEV, 0, 0};
  auto stream = start_recording();
  ASSERT_TRUE(stream);
  drain(*stream);
  EXPECT_TRUE(stream->ended());
  EXPECT_EQ(received, (std::vector<uint32_t>{1}));
  stream.reset();  // destruction stops and gives back too
  expect_all_given_back();
}

TEST_F(ScriptedDriver, ListingTakesCaptureNodesInNumericOrder) {
  auto folder = std::filesystem::path(::testing::TempDir()) / "camera-listing";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Sorting by text would put video10 and video11 before video2. The names videoX and media0 must
  // be left out because they are not "video" followed by a number.
  for (const char* name : {"video10", "video2", "video1", "video3", "videoX", "media0", "video11"})
    std::ofstream(folder / name).put('x');
  // This node has a valid name but captures only metadata, so its capabilities alone must exclude
  // it.
  script.caps_of[(folder / "video3").string()] = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  auto devices = list_v4l2(folder.string());
  ASSERT_TRUE(devices);
  std::vector<std::string> paths;
  for (const Device& d : *devices) {
    EXPECT_EQ(d.name, "Scripted Camera");
    paths.push_back(std::filesystem::path(d.path).filename().string());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"video1", "video2", "video10", "video11"}));
  EXPECT_TRUE(script.open_fds.empty());
  std::filesystem::remove_all(folder);
}

// Without the fixture, the real system calls meet a directory, a regular file and a character
// device that is no camera. A folder without cameras gives an empty list, while a folder that
// cannot be read gives no list at all, and callers can tell the two apart.
TEST(CameraListing, NodesThatAreNoDevicesAreSkippedAndAMissingFolderIsNoListing) {
  auto folder = std::filesystem::path(::testing::TempDir()) / "camera-no-devices";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "video2");
  std::ofstream(folder / "video0") << "not a device";
  std::filesystem::create_symlink("/dev/null", folder / "video1");
  auto devices = list_v4l2(folder.string());
  ASSERT_TRUE(devices);
  EXPECT_TRUE(devices->empty());
  EXPECT_FALSE(list_v4l2((folder / "missing").string()));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zel::camera
