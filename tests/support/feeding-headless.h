// A headless display that feeds input when a loop would block: each wait without a deadline
// runs the next step the test queued (a click, a key), so that a modal loop (a tracked menu)
// takes its input as a user would give it. With no step left nothing more can come.
#pragma once
#include <deque>
#include <functional>

#include "platform/display/headless/headless.h"

namespace zel::test {

class FeedingHeadless : public display::Headless {
public:
    std::deque<std::function<void()>> steps;
    bool wait(int64_t deadline) override {
        if (deadline < 0 && !steps.empty()) {
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
            return true;
        }
        return Headless::wait(deadline);
    }
};

}  // namespace zel::test
