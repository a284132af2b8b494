// `camera` faces: the capture devices listed into `data`, the chosen one's frames converted
// to BGRA on the capture thread, painted fitted into the face's window, and handed to the
// script as image! values (the first frame when `image` is none, then one per request).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/camera/camera.h"

namespace zel::gui {

// A frame as BGRA pixels, rows top first, 4 bytes a pixel, opaque.
struct CameraPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

// Converts a frame into the picture (its memory reused): BGRA and BGRX copied opaque, YUYV
// by BT.601 over the range its quantization gives (limited unless it says full), MJPEG
// decoded (with the standard Huffman tables when the frame has none). False, the picture
// unchanged, for a frame that is short or does not decode.
bool frame_to_picture(const camera::Frame&, CameraPicture&);

// Where a video of aspect ratio `ratio` (width / height) goes in a box: as wide as the box
// and moved down by half the spare height when the box's height times the ratio reaches
// its width, else as high as the box and moved right by half the spare width; each figure
// rounded to the nearest, halves up.
struct VideoPlace {
    long left = 0, top = 0, width = 0, height = 0;
};
VideoPlace fit_video(long box_width, long box_height, double ratio);

}  // namespace zel::gui
