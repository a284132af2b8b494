/*
 * Chooses between made-up and real capture devices by the "fake:" prefix: list_devices looks for
 * it in ZEL_CAMERA, and start in the path that listing gave the device.
 */
#include "platform/camera/camera.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/camera/fake.h"
#include "platform/camera/v4l2.h"

namespace zel::camera {
namespace {

constexpr std::string_view fake_prefix = "fake:";

// The number after "fake:" in a text that starts so, or nothing.
std::optional<unsigned> fake_number(std::string_view text) {
  if (text.substr(0, fake_prefix.size()) != fake_prefix) return std::nullopt;
  text.remove_prefix(fake_prefix.size());
  unsigned n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must fill the rest of the text: "fake:3" gives 3, while "fake:" and "fake:3x" give
  // nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::vector<Device>> list_devices() {
  const char* choice = std::getenv("ZEL_CAMERA");
  std::string_view text = choice && *choice ? choice : "/dev";
  if (text.substr(0, fake_prefix.size()) == fake_prefix) {
    auto count = fake_number(text);
    // A bad count is a failed listing and is not tried as a folder name.
    if (!count) return std::nullopt;
    std::vector<Device> devices;
    // Numbers start at 1 and stop at max_devices: fake:20 lists 8, fake:0 an empty list.
    for (unsigned n = 1; n <= *count && devices.size() < max_devices; ++n)
      devices.push_back({fake_device(n).name, std::string(fake_prefix) + std::to_string(n)});
    return devices;
  }
  return list_v4l2(std::string(text));
}

std::unique_ptr<Stream> start(const Device& device, FrameSink sink) {
  if (auto n = fake_number(device.path)) return start_fake(fake_device(*n), std::move(sink));
  return start_v4l2(device.path, std::move(sink));
}

}  // namespace zel::camera
