// Made-up capture devices, for tests and machines without a camera: frames at a fixed real
// rate on a thread of their own (the first at once), each numbered in its top rows (the counter's 32 bits, high
// bit first, as 8-pixel-wide blocks 8 rows high, light for 1 and dark for 0), except MJPEG
// frames, which are one fixed picture.
#pragma once
#include <string>

#include "platform/camera/camera.h"

namespace zel::camera {

struct FakeDevice {
  std::string name;
  uint32_t format = format_bgra;
  uint32_t width = 320, height = 240;
  int interval_ms = 33;
  bool silent = false;  // starts, but sends no frame
  bool fails = false;   // cannot be started
};

// Device n of ZEL_CAMERA=fake:N: "Fake Camera n"; 1 gives 640x480 YUYV, 2 320x240 MJPEG,
// the others 320x240 BGRA.
FakeDevice fake_device(unsigned n);

std::unique_ptr<Stream> start_fake(const FakeDevice&, FrameSink);

// The counter in the top rows of a fake frame of the format (BGRA or YUYV), as converted
// to BGRA: light blocks are those whose green byte is above 128.
uint32_t fake_frame_number(const uint8_t* bgra, uint32_t width);

}  // namespace zel::camera
