// Made-up devices through the frame exchange, on the headless display: a silent device's
// grab gives nothing after 3 s of the display's clock, stopping a stream joins its thread
// before it returns, and many grabs in a row each take a later frame, clean under the
// sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/camera/fake.h"
#include "platform/display/headless/headless.h"
#include "platform/display/message-loop.h"
#include "view/backend/camera/camera-exchange.h"
#include "view/backend/camera/camera.h"

namespace zel::gui {
namespace {

class FakeCapture : public ::testing::Test {
 protected:
    void SetUp() override {
        auto owned = std::make_unique<display::Headless>();
        screen = owned.get();
        display::install_display(std::move(owned));
        display::count_thread_source(1);
    }
    void TearDown() override {
        stream.reset();
        display::count_thread_source(-1);
        display::reset_display();
    }
    void start(const camera::FakeDevice& device) {
        stream = camera::start_fake(device, [this](const camera::Frame& frame) {
            if (frame_to_picture(frame, converted)) exchange.offer(converted);
        });
        ASSERT_TRUE(stream);
    }
    // The posts of the capture thread, taken off the queue.
    static void drain() {
        display::MSG m;
        while (display::PeekMessage(&m, 0, 0, 0, display::PM_REMOVE)) {}
    }

    display::Headless* screen = nullptr;
    FrameExchange exchange{0};
    CameraPicture converted;
    std::unique_ptr<camera::Stream> stream;
};

TEST_F(FakeCapture, ASilentDeviceGivesNoFrameAfterThreeSecondsOfTheDisplaysClock) {
    camera::FakeDevice silent{"Silent"};
    silent.silent = true;
    start(silent);
    CameraPicture got;
    const int64_t before = screen->now();
    const auto real = std::chrono::steady_clock::now();
    EXPECT_FALSE(exchange.grab(got));
    EXPECT_GE(screen->now() - before, grab_timeout_ms);
    EXPECT_LT(screen->now() - before, grab_timeout_ms + 100);
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::milliseconds(grab_timeout_ms + 500));
    EXPECT_EQ(exchange.state(), FrameExchange::idle);
    EXPECT_EQ(got.width, 0u);
}

TEST_F(FakeCapture, AFailingDeviceStartsNothing) {
    camera::FakeDevice failing{"Failing"};
    failing.fails = true;
    EXPECT_FALSE(camera::start_fake(failing, [](const camera::Frame&) {}));
}

TEST_F(FakeCapture, StoppingWhileStreamingJoinsTheThreadFirst) {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    camera::FakeDevice fast{"Fast"};
    fast.interval_ms = 1;
    stream = camera::start_fake(fast, [&](const camera::Frame&) {
        inside = true;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // stopped mid-frame, likely
        inside = false;
    });
    ASSERT_TRUE(stream);
    while (calls.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stream.reset();
    EXPECT_FALSE(inside.load());
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls.load(), after);
}

TEST_F(FakeCapture, TenThousandGrabsEachTakeALaterFrame) {
    camera::FakeDevice small{"Small", camera::format_bgra, 256, 8, 0};
    start(small);
    // The first frame is wanted from the start: it waits, delivered.
    CameraPicture got;
    while (!exchange.take_ready(got)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    uint32_t last = camera::fake_frame_number(got.bgra.data(), got.width);
    EXPECT_EQ(last, 1u);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(exchange.grab(got)) << "grab " << i;
        ASSERT_EQ(got.width, 256u);
        const uint32_t number = camera::fake_frame_number(got.bgra.data(), got.width);
        ASSERT_GT(number, last) << "grab " << i;
        last = number;
        EXPECT_FALSE(exchange.take_ready(got)) << "a grab leaves nothing to deliver";
        if (i % 64 == 0) drain();
    }
    EXPECT_EQ(exchange.latest().width, 256u);
}

}  // namespace
}  // namespace zel::gui
