// Video capture devices: listing them, and streaming one's frames to a callback on a thread
// of its own. Frames come raw, in the device's format; converting them is the caller's work.
// The devices are the V4L2 capture nodes of /dev, or of the folder that ZEL_CAMERA names;
// ZEL_CAMERA=fake:N gives N made-up devices instead (v4l2.h, fake.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::camera {

// Pixel formats, as V4L2 codes them (four characters, first in the low byte).
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
inline constexpr uint32_t format_bgra = fourcc('A', 'R', '2', '4');  // B, G, R, A bytes
inline constexpr uint32_t format_bgrx = fourcc('X', 'R', '2', '4');  // B, G, R, unused
inline constexpr uint32_t format_bgr4 = fourcc('B', 'G', 'R', '4');  // the older name of the same
inline constexpr uint32_t format_yuyv = fourcc('Y', 'U', 'Y', 'V');
inline constexpr uint32_t format_mjpeg = fourcc('M', 'J', 'P', 'G');

// How a YUV frame's values span their range, as V4L2 says it (0: the format's default).
enum class Quantization : uint32_t { standard = 0, full = 1, limited = 2 };

struct Frame {
  uint32_t format = 0;
  uint32_t width = 0, height = 0;
  uint32_t stride = 0;  // bytes from one row to the next (0 for a compressed frame)
  Quantization quantization = Quantization::standard;
  std::span<const uint8_t> bytes;
};

// Called on the capture thread for each frame; the bytes are valid during the call only.
using FrameSink = std::function<void(const Frame&)>;

// A device that streams: started once, stopped (its thread joined, its buffers returned)
// by stop or by destruction.
class Stream {
 public:
  virtual ~Stream() = default;
  // The frame size the device delivers.
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // Stops the frames: returns after the capture thread has ended and no callback runs.
  virtual void stop() = 0;
  // True once the device went away mid-stream: no frame comes any more.
  virtual bool ended() const = 0;
};

struct Device {
  std::string name;  // the device's own name (its card)
  std::string path;  // its node, or "fake:<n>"
};

inline constexpr size_t max_devices = 8;

// The devices, in the order of their node numbers, at most max_devices; nothing when the
// folder cannot be read.
std::optional<std::vector<Device>> list_devices();

// Opens the device and starts its frames to the sink; nothing when the device cannot be
// opened or started, or offers no format the callers convert.
std::unique_ptr<Stream> start(const Device&, FrameSink);

}  // namespace zel::camera
