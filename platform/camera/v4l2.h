// V4L2 capture nodes on raw ioctls (through system-calls.h): listing and mmap streaming.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/camera.h"

namespace zel::camera {

// The nodes video<N> of the folder, by N, that capture and stream (metadata nodes do not),
// named by their card; at most max_devices. Nothing when the folder cannot be read.
std::optional<std::vector<Device>> list_v4l2(const std::string& folder);

// Opens the node, chooses the first of BGRA (or BGRX), YUYV and MJPEG that it offers at its
// current size, maps its buffers and streams them on a thread that polls and dequeues.
std::unique_ptr<Stream> start_v4l2(const std::string& path, FrameSink);

}  // namespace zel::camera
