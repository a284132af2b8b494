// A scripted V4L2 driver behind the camera's system-call table: it answers like a capture
// node (capabilities, formats, a 640x480 current size, mmap buffers of test memory, a
// script of dequeue results) and records what was opened, mapped and called, for the
// tests of the V4L2 source and of camera faces on it.
#pragma once
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/system-calls.h"

namespace zel::camera::scripted {

inline constexpr uint32_t width = 640, height = 480, frame_bytes = width * height * 2;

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
inline Driver* driver = nullptr;

inline int fake_open(const char* path, int) {
  std::lock_guard lock(driver->mutex);
  if (driver->open_errno) return errno = driver->open_errno, -1;
  int fd = driver->next_fd++;
  driver->open_fds.insert(fd);
  driver->path_of[fd] = path;
  return fd;
}

inline int fail(int error) { return errno = error, -1; }

inline int fake_ioctl(int fd, unsigned long request, void* argument) {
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

inline void* fake_mmap(void*, size_t length, int, int, int, off_t offset) {
  std::lock_guard lock(driver->mutex);
  size_t index = static_cast<size_t>(offset) / 0x100000;
  if (index >= driver->memory.size() || length != frame_bytes) return MAP_FAILED;
  driver->mapped.insert(driver->memory[index].data());
  return driver->memory[index].data();
}

inline int fake_munmap(void* address, size_t) {
  std::lock_guard lock(driver->mutex);
  driver->calls.push_back("munmap");
  return driver->mapped.erase(address) ? 0 : fail(EINVAL);
}

inline int fake_poll(pollfd*, nfds_t, int) {
  {
    std::lock_guard lock(driver->mutex);
    if (!driver->dequeues.empty()) return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}

inline int fake_close(int fd) {
  std::lock_guard lock(driver->mutex);
  return driver->open_fds.erase(fd) ? 0 : fail(EBADF);
}

// The scripted driver in place of the system's calls while it lives.
class Installed {
 public:
  explicit Installed(Driver& script) {
    driver = &script;
    system_calls() = SystemCalls{fake_open, fake_ioctl, fake_mmap, fake_munmap, fake_poll, fake_close};
  }
  ~Installed() {
    system_calls() = real_system_calls();
    driver = nullptr;
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

}  // namespace zel::camera::scripted
