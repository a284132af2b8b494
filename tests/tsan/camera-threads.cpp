// Built with ThreadSanitizer from the camera's sources, the frame exchange and the display
// layer's queue: a made-up device streams while the main thread grabs frames, takes the
// capture thread's posts off the queue and stops streams mid-flight. Any data race is
// reported and fails the run.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/camera/fake.h"
#include "platform/display/headless/headless.h"
#include "platform/display/message-loop.h"
#include "view/backend/camera/camera-exchange.h"

using namespace zel;

namespace {

// BGRA frames as they come: the conversion of the real sink without the codecs.
void copy_frame(const camera::Frame& frame, gui::CameraPicture& picture) {
    picture.width = frame.width, picture.height = frame.height;
    picture.bgra.resize(size_t{frame.width} * frame.height * 4);
    for (uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(picture.bgra.data() + size_t{y} * frame.width * 4, frame.bytes.data() + size_t{y} * frame.stride,
                    size_t{frame.width} * 4);
}

int fail(const char* what, int round) {
    std::fprintf(stderr, "%s (round %d)\n", what, round);
    return 1;
}

}  // namespace

int main() {
    display::install_display(std::make_unique<display::Headless>());
    display::count_thread_source(1);
    const camera::FakeDevice device{"Threads", camera::format_bgra, 256, 8, 0};
    for (int round = 0; round < 20; ++round) {
        gui::FrameExchange exchange(0);
        gui::CameraPicture converted;
        auto stream = camera::start_fake(device, [&](const camera::Frame& frame) {
            copy_frame(frame, converted);
            exchange.offer(converted);
        });
        uint32_t last = 0;
        gui::CameraPicture got;
        for (int i = 0; i < 500; ++i) {
            if (!exchange.grab(got)) return fail("a grab timed out", round);
            const uint32_t number = camera::fake_frame_number(got.bgra.data(), got.width);
            if (number <= last) return fail("a grab gave an earlier frame", round);
            last = number;
            if (exchange.latest().width != device.width) return fail("the latest picture is wrong", round);
            display::MSG m;
            while (display::PeekMessage(&m, 0, 0, 0, display::PM_REMOVE))
                if (m.message == gui::camera_new_picture) exchange.picture_seen();
        }
        stream.reset();  // stopped while frames still come
    }
    display::count_thread_source(-1);
    display::reset_display();
    std::puts("clean");
    return 0;
}
