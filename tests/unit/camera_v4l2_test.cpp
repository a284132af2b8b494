// The V4L2 source against a scripted driver: the system-call table answers like a capture
// node (capabilities, formats, a 640x480 current size, mmap buffers of test memory, a
// script of dequeue results), and records what was opened and mapped.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/camera/system-calls.h"
#include "platform/camera/v4l2.h"

namespace zel::camera {
namespace {

constexpr uint32_t width = 640, height = 480, frame_bytes = width * height * 2;

// The driver's script and record; the capture thread reaches it too, hence the lock.
struct Driver {
  std::mutex mutex;
  int open_errno = 0;
  bool formats_fail = false;
  std::vector<uint32_t> formats{V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
  std::map<std::string, uint32_t> caps_of;  // by path; others capture and stream
  std::map<int, std::string> path_of;
  std::deque<int> dequeues;                 // 0: a frame; otherwise the errno of that dequeue
  std::set<int> open_fds;
  std::set<void*> mapped;
  std::deque<uint32_t> queued;
  std::vector<std::vector<uint8_t>> memory;
  std::vector<std::string> calls;  // STREAMON, STREAMOFF, munmap in their order
  uint32_t current = V4L2_PIX_FMT_YUYV;
  uint32_t frames = 0;
  int next_fd = 100;
};
Driver* driver;

int fake_open(const char* path, int) {
  std::lock_guard lock(driver->mutex);
  if (driver->open_errno) return errno = driver->open_errno, -1;
  int fd = driver->next_fd++;
  driver->open_fds.insert(fd);
  driver->path_of[fd] = path;
  return fd;
}

int fail(int error) { return errno = error, -1; }

int fake_ioctl(int fd, unsigned long request, void* argument) {
  std::lock_guard lock(driver->mutex);
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(argument);
      std::strcpy(reinterpret_cast<char*>(cap->card), "Scripted Camera");
      auto special = driver->caps_of.find(driver->path_of[fd]);
      cap->capabilities = special != driver->caps_of.end() ? special->second : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* desc = static_cast<v4l2_fmtdesc*>(argument);
      if (driver->formats_fail || desc->index >= driver->formats.size()) return fail(EINVAL);
      desc->pixelformat = driver->formats[desc->index];
      return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT: {
      auto& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
      if (request == VIDIOC_S_FMT) driver->current = pix.pixelformat;
      pix.width = width, pix.height = height, pix.pixelformat = driver->current;
      pix.bytesperline = width * 2, pix.sizeimage = frame_bytes, pix.quantization = V4L2_QUANTIZATION_DEFAULT;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* request_buffers = static_cast<v4l2_requestbuffers*>(argument);
      if (request_buffers->count) request_buffers->count = 2;
      driver->memory.assign(request_buffers->count, std::vector<uint8_t>(frame_bytes));
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      if (buffer->index >= driver->memory.size()) return fail(EINVAL);
      buffer->length = frame_bytes;
      buffer->m.offset = buffer->index * 0x100000;
      return 0;
    }
    case VIDIOC_QBUF:
      driver->queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
      return 0;
    case VIDIOC_DQBUF: {
      if (driver->dequeues.empty() || driver->queued.empty()) return fail(EAGAIN);
      int result = driver->dequeues.front();
      driver->dequeues.pop_front();
      ++driver->frames;  // every scripted dequeue counts, lost or not
      if (result) return fail(result);
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      buffer->index = driver->queued.front();
      driver->queued.pop_front();
      buffer->bytesused = frame_bytes;
      std::memcpy(driver->memory[buffer->index].data(), &driver->frames, sizeof driver->frames);
      return 0;
    }
    case VIDIOC_STREAMON:
      driver->calls.push_back("STREAMON");
      return 0;
    case VIDIOC_STREAMOFF:
      driver->calls.push_back("STREAMOFF");
      return 0;
  }
  return fail(ENOTTY);
}

void* fake_mmap(void*, size_t length, int, int, int, off_t offset) {
  std::lock_guard lock(driver->mutex);
  size_t index = static_cast<size_t>(offset) / 0x100000;
  if (index >= driver->memory.size() || length != frame_bytes) return MAP_FAILED;
  driver->mapped.insert(driver->memory[index].data());
  return driver->memory[index].data();
}

int fake_munmap(void* address, size_t) {
  std::lock_guard lock(driver->mutex);
  driver->calls.push_back("munmap");
  return driver->mapped.erase(address) ? 0 : fail(EINVAL);
}

int fake_poll(pollfd*, nfds_t, int) {
  {
    std::lock_guard lock(driver->mutex);
    if (!driver->dequeues.empty()) return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}

int fake_close(int fd) {
  std::lock_guard lock(driver->mutex);
  return driver->open_fds.erase(fd) ? 0 : fail(EBADF);
}

class ScriptedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = &script;
    system_calls() = SystemCalls{fake_open, fake_ioctl, fake_mmap, fake_munmap, fake_poll, fake_close};
  }
  void TearDown() override {
    system_calls() = real_system_calls();
    driver = nullptr;
  }

  // Starts a stream that records the numbers of the frames it receives.
  std::unique_ptr<Stream> start_recording() {
    return start_v4l2("/dev/video0", [this](const Frame& frame) {
      EXPECT_EQ(frame.format, V4L2_PIX_FMT_YUYV);
      EXPECT_EQ(frame.width, width);
      EXPECT_EQ(frame.height, height);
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
    for (int i = 0; i < 1000 && !stream.ended(); ++i) {
      {
        std::lock_guard lock(driver->mutex);
        if (driver->dequeues.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  void expect_all_given_back() {
    EXPECT_TRUE(script.open_fds.empty());
    EXPECT_TRUE(script.mapped.empty());
  }

  Driver script;
  std::mutex received_mutex;
  std::vector<uint32_t> received;
};

TEST_F(ScriptedDriver, FramesStreamUntilStopAndEverythingIsGivenBack) {
  script.dequeues = {0, 0, 0};
  auto stream = start_recording();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->width(), width);
  EXPECT_EQ(stream->height(), height);
  drain(*stream);
  stream->stop();
  EXPECT_EQ(received, (std::vector<uint32_t>{1, 2, 3}));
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
    script.open_errno = c.open_errno;
    script.formats_fail = c.formats_fail;
    script.formats = c.formats;
    script.calls.clear();
    EXPECT_FALSE(start_recording());
    EXPECT_TRUE(script.calls.empty());
    expect_all_given_back();
  }
}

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
    auto stream = start_v4l2("/dev/video0", [](const Frame&) {});
    ASSERT_TRUE(stream);
    EXPECT_EQ(script.current, c.chosen);
    stream->stop();
    expect_all_given_back();
  }
}

TEST_F(ScriptedDriver, AFailedDequeueLosesThatFrameOnly) {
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
  for (const char* name : {"video10", "video2", "video1", "video3", "videoX", "media0", "video11"})
    std::ofstream(folder / name).put('x');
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
