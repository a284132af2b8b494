// `camera` faces: the capture devices listed into `data`, the chosen one's frames converted
// to BGRA on the capture thread, painted fitted into the face's window, and handed to the
// script as image! values (the first frame when `image` is none, then one per request).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/display/types.h"
#include "runtime/core/cell.h"
#include "view/backend/camera/camera-picture.h"

namespace zel::gui {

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

// A camera face's window made: lists the devices into `data` (their names), or prints "No
// video capture hardware" (none) or "Error Creating Device Enumerator" (the folder cannot be
// read) and leaves `data` alone; with an integer `selected`, starts that device.
void open_camera(display::HWND window, const Cell& face);
// `selected` changed: none closes the device, an integer n starts device n (from 1); a
// number out of range, or any number when there is no device, raises access/cannot-open
// with it. A device that cannot be started prints "This device cannot preview!".
void select_camera(display::HWND window, const Cell& face);
// The number of the device the face shows, from 1; none when it shows none.
Cell camera_shown(display::HWND window);
// `image` set to none: waits for the next frame (3 s at most) and puts it in `image`,
// which stays none when none comes.
void grab_camera_frame(display::HWND window, const Cell& face);
// The picture last shown, as a new image!; none when no frame came.
Cell camera_picture(display::HWND window);
// The window procedure of class ZelCamera.
display::LRESULT camera_proc(display::HWND, display::UINT, display::WPARAM, display::LPARAM);

}  // namespace zel::gui
