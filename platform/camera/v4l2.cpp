/*
 * Lists V4L2 capture nodes and streams one through memory-mapped buffers. start_v4l2 opens the
 * node and gives the descriptor to a V4l2Stream, whose open settles the format, maps and queues
 * the buffers, switches streaming on and starts the capture thread. From then on each buffer
 * circles between driver and thread: dequeued, shown to the sink, queued again. stop undoes these
 * steps in reverse, and copes with a start that got only part of the way.
 */
#include "platform/camera/v4l2.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/camera/system-calls.h"

namespace zel::camera {
namespace {

int control(int fd, unsigned long request, void* argument) {
  int result;
  // A signal can interrupt the call before it has done its work, so EINTR means try again; other
  // errors go back to the caller with errno set.
  do result = system_calls().ioctl(fd, request, argument);
  while (result < 0 && errno == EINTR);
  return result;
}

// The number of a node named video<digits>, or nothing.
std::optional<unsigned> node_number(const std::string& name) {
  constexpr std::string_view prefix = "video";
  // At least one character must follow the prefix: "video10" gives 10, while "video" and "video1a"
  // give nothing.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  unsigned n = 0;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  auto [end, error] = std::from_chars(first, last, n);
  if (error != std::errc() || end != last) return std::nullopt;
  return n;
}

// The card name of a node that captures and streams, or nothing.
std::optional<std::string> capture_name(const std::string& path) {
  int fd = system_calls().open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  v4l2_capability cap{};
  std::optional<std::string> name;
  if (control(fd, VIDIOC_QUERYCAP, &cap) == 0) {
    // capabilities covers the physical device as a whole, device_caps just the node opened. Where
    // the driver fills in the second it must be used, or a metadata node would pass for a capture
    // node.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
      const char* card = reinterpret_cast<const char*>(cap.card);
      // The length is bounded by the array, so the read stays inside it even if no zero ends the
      // name.
      name = std::string(card, strnlen(card, sizeof cap.card));
    }
  }
  system_calls().close(fd);
  return name;
}

constexpr uint32_t preferred_formats[] = {format_bgra, format_bgrx, format_bgr4, format_yuyv, format_mjpeg};

class V4l2Stream : public Stream {
 public:
  explicit V4l2Stream(int fd) : fd_(fd) {}
  ~V4l2Stream() override { stop(); }

  uint32_t width() const override { return format_.width; }
  uint32_t height() const override { return format_.height; }
  bool ended() const override { return ended_.load(); }

  bool open(FrameSink sink) {
    sink_ = std::move(sink);
    return choose_format() && map_buffers() && stream_on();
  }

  void stop() override {
    // The flag goes up before the join, as the thread leaves its loop on seeing it. Nothing below
    // may run while the thread still uses the descriptor and the mappings.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    // Already stopped: the destructor calls stop again after an explicit one.
    if (fd_ < 0) return;
    // The stream stops before its buffers go: the driver writes into them until then.
    if (streaming_) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      control(fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    for (const Buffer& b : buffers_) system_calls().munmap(b.start, b.length);
    if (!buffers_.empty()) {
      // A request for zero buffers frees the driver's own, and comes after the unmapping because a
      // driver may refuse while they are still mapped.
      v4l2_requestbuffers none{};
      none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      none.memory = V4L2_MEMORY_MMAP;
      control(fd_, VIDIOC_REQBUFS, &none);
    }
    buffers_.clear();
    system_calls().close(fd_);
    fd_ = -1;
  }

 private:
  struct Buffer {
    void* start;
    size_t length;
  };

  bool choose_format() {
    std::vector<uint32_t> offered;
    // The driver refuses the first index past its list, which ends the loop; 256 bounds it if none
    // is refused.
    for (uint32_t i = 0; i < 256; ++i) {
      v4l2_fmtdesc desc{};
      desc.index = i;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (control(fd_, VIDIOC_ENUM_FMT, &desc) < 0) break;
      offered.push_back(desc.pixelformat);
    }
    // The search follows the order of preferred_formats, not the driver's: a device offering MJPEG
    // and then YUYV gets YUYV.
    const uint32_t* chosen = std::find_first_of(std::begin(preferred_formats), std::end(preferred_formats),
                                                offered.begin(), offered.end());
    if (chosen == std::end(preferred_formats)) return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (control(fd_, VIDIOC_G_FMT, &format) < 0) return false;
    if (format.fmt.pix.pixelformat != *chosen) {
      format.fmt.pix.pixelformat = *chosen;
      // The driver may answer success yet put another format in the structure, so the result is
      // compared again.
      if (control(fd_, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != *chosen) return false;
    }
    if (format.fmt.pix.width == 0 || format.fmt.pix.height == 0) return false;
    format_ = format.fmt.pix;
    return true;
  }

  bool map_buffers() {
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver writes back how many buffers it granted, which may differ from 4; the loop below
    // goes by its count.
    if (control(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) return false;
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (control(fd_, VIDIOC_QUERYBUF, &buffer) < 0) return false;
      void* start = system_calls().mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                                        static_cast<off_t>(buffer.m.offset));
      if (start == MAP_FAILED) return false;
      // Recorded before it is queued, so that stop unmaps it if queuing fails. Pushing in index
      // order also makes the driver's buffer index the position in buffers_, which run relies on.
      buffers_.push_back({start, buffer.length});
      if (control(fd_, VIDIOC_QBUF, &buffer) < 0) return false;
    }
    return true;
  }

  bool stream_on() {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (control(fd_, VIDIOC_STREAMON, &type) < 0) return false;
    streaming_ = true;
    // Started last: format_, buffers_ and sink_ are complete by now and stay unchanged until stop
    // has joined the thread, so run reads them without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // Waits for filled buffers, hands each to the sink and gives it back. A failed dequeue
  // (EIO) loses one frame; a device gone (or any other failure) ends the stream.
  void run() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit makes the loop look at stopping_ again even when no frame comes.
      int ready = system_calls().poll(&p, 1, 50);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (control(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        if (errno == EAGAIN || errno == EIO) continue;
        break;
      }
      // A buffer marked as faulty is kept from the sink but still queued again below, so the
      // driver doesn't run short.
      if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
        const Buffer& b = buffers_[buffer.index];
        // A size of 0 is taken as a full buffer, and a larger one than the mapping is cut to it.
        size_t used = buffer.bytesused ? std::min<size_t>(buffer.bytesused, b.length) : b.length;
        Frame frame{format_.pixelformat, format_.width, format_.height,
                    format_.pixelformat == format_mjpeg ? 0 : format_.bytesperline,
                    static_cast<Quantization>(format_.quantization),
                    {static_cast<const uint8_t*>(b.start), used}};
        sink_(frame);
      }
      if (control(fd_, VIDIOC_QBUF, &buffer) < 0 && errno == ENODEV) break;
    }
    // A stop that was asked for doesn't count as the device going away.
    if (!stopping_) ended_ = true;
  }

  int fd_;
  v4l2_pix_format format_{};
  std::vector<Buffer> buffers_;
  bool streaming_ = false;
  FrameSink sink_;
  std::thread thread_;
  // Shared between the capture thread and its owner, hence atomic.
  std::atomic<bool> stopping_{false}, ended_{false};
};

}  // namespace

std::optional<std::vector<Device>> list_v4l2(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<std::pair<unsigned, std::string>> nodes;
  for (const auto& entry : entries)
    if (auto n = node_number(entry.path().filename().string())) nodes.emplace_back(*n, entry.path().string());
  // Sorted as numbers, so video2 comes before video10.
  std::sort(nodes.begin(), nodes.end());
  std::vector<Device> devices;
  for (const auto& [n, path] : nodes) {
    if (devices.size() == max_devices) break;
    if (auto name = capture_name(path)) devices.push_back({*name, path});
  }
  return devices;
}

std::unique_ptr<Stream> start_v4l2(const std::string& path, FrameSink sink) {
  // Non-blocking, so a dequeue with nothing ready returns EAGAIN, which run passes over, instead
  // of holding up the thread.
  int fd = system_calls().open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return nullptr;
  auto stream = std::make_unique<V4l2Stream>(fd);
  if (!stream->open(std::move(sink))) return nullptr;  // its destructor gives everything back
  return stream;
}

}  // namespace zel::camera
