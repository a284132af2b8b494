// The hand-over of frames between a camera's capture thread and the GUI thread: a state
// word (std::atomic) cycling wanted -> copying -> ready -> idle, the frame copied in state
// copying only, a condition variable that a grab waits on, and the latest picture (for
// painting) under a lock. The capture thread tells the camera window by posts.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/display/types.h"
#include "view/backend/camera/camera-picture.h"

namespace zel::gui {

// The messages a capture thread posts to its camera window: a frame waits in state ready,
// and a new picture waits to be painted.
inline constexpr display::UINT camera_frame_ready = display::WM_USER + 1;
inline constexpr display::UINT camera_new_picture = display::WM_USER + 2;

// How long a grab waits for a frame, on the display's clock.
inline constexpr int64_t grab_timeout_ms = 3000;

class FrameExchange {
 public:
    enum State : int { idle = 0, wanted = 1, ready = 2, copying = 3 };

    // A new exchange wants its first frame.
    explicit FrameExchange(display::HWND window) : window_(window) {}

    // On the capture thread: a converted picture (taken by swap). Copied when a frame is
    // wanted (then state ready and a camera_frame_ready post), kept as the latest
    // picture, and a camera_new_picture post unless one waits already.
    void offer(CameraPicture& picture);

    // On the GUI thread: the frame waiting in state ready, if any (state idle then).
    bool take_ready(CameraPicture& out);
    // Asks for the next frame and waits for it, grab_timeout_ms at most on the display's
    // clock (and as much real time); false when none came. The state ends idle.
    bool grab(CameraPicture& out);
    // A copy of the latest picture (empty when no frame came).
    CameraPicture latest();
    // Calls `paint` with the latest picture, under the lock.
    template <typename F>
    void with_latest(F paint) {
        std::lock_guard lock(mutex_);
        paint(static_cast<const CameraPicture&>(latest_));
    }
    // The camera_new_picture post was handled: the next picture posts again.
    void picture_seen() { paint_posted_ = false; }
    int state() const { return state_.load(); }

 private:
    display::HWND window_;
    std::atomic<int> state_{wanted};
    std::mutex mutex_;
    std::condition_variable changed_;
    CameraPicture grabbed_;  // written in state copying only, read in state ready only
    CameraPicture latest_;   // under the lock
    std::atomic<bool> paint_posted_{false};
};

}  // namespace zel::gui
