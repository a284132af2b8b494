#include "view/backend/camera/camera-exchange.h"

#include <chrono>

#include "platform/display/display.h"
#include "platform/display/message-loop.h"

namespace zel::gui {

void FrameExchange::offer(CameraPicture& picture) {
    int expected = wanted;
    const bool taken = state_.compare_exchange_strong(expected, copying);
    if (taken) {
        grabbed_.width = picture.width, grabbed_.height = picture.height;
        grabbed_.bgra.assign(picture.bgra.begin(), picture.bgra.end());
    }
    // The latest picture is in place before the grabbed one is published: a grab that
    // returns sees it.
    {
        std::lock_guard lock(mutex_);
        std::swap(latest_, picture);
        if (taken) state_.store(ready);
    }
    if (taken) {
        changed_.notify_all();
        display::PostMessageFromThread(window_, camera_frame_ready, 0, 0);
    }
    if (!paint_posted_.exchange(true)) display::PostMessageFromThread(window_, camera_new_picture, 0, 0);
}

bool FrameExchange::take_ready(CameraPicture& out) {
    if (state_.load() != ready) return false;
    out = grabbed_;
    state_.store(idle);
    return true;
}

bool FrameExchange::grab(CameraPicture& out) {
    display::Display& screen = display::current_display();
    state_.store(wanted);
    // The display's clock moves as the display waits (a headless one in small steps while a
    // capture lives); real time bounds the wait too.
    const int64_t start = screen.now();
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(grab_timeout_ms);
    auto arrived = [this] { return state_.load() == ready; };
    while (!arrived() && screen.now() - start < grab_timeout_ms && std::chrono::steady_clock::now() < real_end) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(1), arrived)) break;
        }
        screen.wait(screen.now() + 10);
    }
    // No frame: the request is withdrawn, unless the capture thread took it meanwhile, whose
    // copy is then waited out (it never writes into a frame no longer asked for).
    int expected = wanted;
    if (!state_.compare_exchange_strong(expected, idle)) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return state_.load() != copying; });
    }
    const bool got = state_.load() == ready;
    if (got) out = grabbed_;
    state_.store(idle);
    return got;
}

CameraPicture FrameExchange::latest() {
    std::lock_guard lock(mutex_);
    return latest_;
}

}  // namespace zel::gui
