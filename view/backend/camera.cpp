/*
 * Turns captured frames into tightly packed, opaque BGRA pictures and works out where a video goes
 * in a box. frame_to_picture branches on the pixel format and resizes the picture only once the
 * frame has passed its checks, so a refused frame leaves it as it was. fit_video is plain
 * arithmetic and shares nothing with the conversion.
 */
#include "view/backend/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/codec/image-codecs.h"
#include "runtime/codec/image-pixels.h"

namespace zel::gui {
namespace {

// Frames larger than this on a side are taken for a driver's fault.
constexpr uint32_t max_frame_side = 16384;

// The last row needs no padding: 640 pixels of 2 bytes at stride 1300 and height 480 need 1300 *
// 479 + 1280 = 623980 bytes. The height must not be 0, or height - 1 wraps.
bool fits(const camera::Frame& frame, uint32_t bytes_per_pixel) {
    return frame.stride >= size_t{frame.width} * bytes_per_pixel &&
           frame.bytes.size() >= size_t{frame.stride} * (frame.height - 1) + size_t{frame.width} * bytes_per_pixel;
}

void resize(CameraPicture& picture, uint32_t width, uint32_t height) {
    picture.width = width, picture.height = height;
    picture.bgra.resize(size_t{width} * height * 4);
}

// The nearest integer, halves up.
long round_half_up(double value) { return static_cast<long>(std::floor(value + 0.5)); }

}  // namespace

bool frame_to_picture(const camera::Frame& frame, CameraPicture& picture) {
    if (frame.format == camera::format_mjpeg) {
        const auto decoded = image_codec::decode_jpeg(frame.bytes);
        if (!decoded.bitmap) return false;
        const image_codec::Bitmap& bitmap = *decoded.bitmap;
        // The size comes from the decoded bitmap; the frame's own width and height are not
        // consulted for MJPEG.
        resize(picture, bitmap.width, bitmap.height);
        std::memcpy(picture.bgra.data(), bitmap.pixels.get(), bitmap.bytes());
        return true;
    }
    if (frame.width == 0 || frame.height == 0 || frame.width > max_frame_side || frame.height > max_frame_side)
        return false;
    if (frame.format == camera::format_yuyv) {
        if (frame.width % 2 || !fits(frame, 2)) return false;  // pixels come in pairs
        resize(picture, frame.width, frame.height);
        const bool full = frame.quantization == camera::Quantization::full;
        for (uint32_t y = 0; y < frame.height; ++y) {
            const uint8_t* src = frame.bytes.data() + size_t{y} * frame.stride;
            // Source rows are a stride apart, picture rows exactly width * 4, so any padding is
            // dropped.
            uint8_t* dst = picture.bgra.data() + size_t{y} * frame.width * 4;
            (full ? image_pixels::yuy2_to_bgra : image_pixels::yuy2_limited_to_bgra)(frame.width, 1, src, dst);
        }
        return true;
    }
    if (frame.format == camera::format_bgra || frame.format == camera::format_bgrx ||
        frame.format == camera::format_bgr4) {
        if (!fits(frame, 4)) return false;
        resize(picture, frame.width, frame.height);
        for (uint32_t y = 0; y < frame.height; ++y) {
            uint8_t* dst = picture.bgra.data() + size_t{y} * frame.width * 4;
            std::memcpy(dst, frame.bytes.data() + size_t{y} * frame.stride, size_t{frame.width} * 4);
            for (uint32_t x = 0; x < frame.width; ++x) dst[size_t{x} * 4 + 3] = 255;
        }
        return true;
    }
    return false;
}

VideoPlace fit_video(long box_width, long box_height, double ratio) {
    const double w = static_cast<double>(box_width), h = static_cast<double>(box_height);
    if (!(ratio > 0) || !std::isfinite(ratio)) return {0, 0, box_width, box_height};
    // A 400 by 400 box with ratio 2 takes this branch (800 >= 400): the video is 200 high with its
    // top at 100.
    if (h * ratio >= w) {
        const double height = w / ratio;
        return {0, round_half_up((h - height) / 2), box_width, round_half_up(height)};
    }
    const double width = h * ratio;
    return {round_half_up((w - width) / 2), 0, round_half_up(width), box_height};
}

}  // namespace zel::gui
