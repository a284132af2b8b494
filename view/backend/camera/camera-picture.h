// A camera frame as BGRA pixels, rows top first, 4 bytes a pixel, opaque.
#pragma once
#include <cstdint>
#include <vector>

namespace zel::gui {

struct CameraPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

}  // namespace zel::gui
