// The capture thread's cost per frame: converting a 640x480 YUYV frame (limited range) and
// a 640x480 MJPEG frame (quality 90, as a camera might send) to BGRA. Prints the
// milliseconds per frame of each, the best of 5 rounds of 50 frames; a 30 fps stream gives
// 33 ms a frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/codec/image-codecs.h"
#include "view/backend/camera/camera.h"

using namespace zel;

namespace {

double best_ms(const camera::Frame& frame) {
    gui::CameraPicture picture;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i)
            if (!gui::frame_to_picture(frame, picture)) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 50);
    }
    return best;
}

}  // namespace

int main() {
    constexpr uint32_t w = 640, h = 480;
    std::vector<uint8_t> yuyv(w * h * 2), bgra(w * h * 4);
    for (uint32_t i = 0; i < w * h; ++i) {
        yuyv[i * 2] = static_cast<uint8_t>(16 + (i % w) * 219 / w);
        yuyv[i * 2 + 1] = static_cast<uint8_t>(16 + (i / w) * 224 / h);
        bgra[i * 4] = static_cast<uint8_t>(i % w), bgra[i * 4 + 1] = static_cast<uint8_t>(i / w);
        bgra[i * 4 + 2] = static_cast<uint8_t>((i * 13) % 251), bgra[i * 4 + 3] = 255;
    }
    const auto jpeg = image_codec::encode(bgra.data(), w, h, image_codec::Format::jpeg);
    if (!jpeg) return 1;
    const double yuyv_ms = best_ms({camera::format_yuyv, w, h, w * 2, camera::Quantization::standard, yuyv});
    const double mjpeg_ms = best_ms({camera::format_mjpeg, w, h, 0, camera::Quantization::standard, *jpeg});
    std::printf("YUYV 640x480: %.2f ms\nMJPEG 640x480 (%zu bytes): %.2f ms\n", yuyv_ms, jpeg->size(), mjpeg_ms);
    return yuyv_ms > 0 && mjpeg_ms > 0 ? 0 : 1;
}
