// Posts from other threads: they reach the queue in order and wake a waiting loop; on the
// headless display a live source makes GetMessage wait for its posts rather than give up,
// and moves the virtual clock in small steps that each leave the thread a moment.
#include <chrono>
#include <thread>

#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

struct LiveSource {
  LiveSource() { count_thread_source(1); }
  ~LiveSource() { count_thread_source(-1); }
};

TEST_F(DisplayTest, PostsFromAnotherThreadReachTheLoopInOrderAndWakeIt) {
  HWND w = top_level(0, 0, 50, 50);
  HWND gone = top_level(0, 0, 50, 50);
  MSG m;
  EXPECT_EQ(GetMessage(&m, 0, WM_USER, WM_USER + 10), -1) << "nothing can come without a live source";
  LiveSource source;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageFromThread(gone, WM_USER + 1, 9, 0);
    for (WPARAM i = 1; i <= 3; ++i) PostMessageFromThread(w, WM_USER + 1, i, 0);
  });
  DestroyWindow(gone);
  std::vector<WPARAM> got;
  while (got.size() < 3) {
    ASSERT_EQ(GetMessage(&m, 0, WM_USER, WM_USER + 10), 1);
    EXPECT_EQ(m.hwnd, w) << "the post for a window gone is dropped";
    got.push_back(m.wParam);
  }
  poster.join();
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(DisplayTest, WithALiveSourceVirtualTimeMovesInStepsThatWaitForIt) {
  HWND w = top_level(0, 0, 50, 50);
  SetTimer(w, 1, 3000, nullptr);
  MSG m;
  {
    // A silent source: the timer comes after 3 virtual seconds, some 300 steps of at most a
    // millisecond of real time each.
    LiveSource silent;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(GetMessage(&m, w, WM_TIMER, WM_TIMER), 1);
    const auto real = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(screen->now(), 3000);
    EXPECT_GT(real, std::chrono::milliseconds(250));
    EXPECT_LT(real, std::chrono::seconds(3));
  }
  {
    // A post in the middle stops the wait before the timer.
    LiveSource source;
    std::thread poster([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      PostMessageFromThread(w, WM_USER + 2, 0, 0);
    });
    ASSERT_EQ(GetMessage(&m, w, 0, 0), 1);
    poster.join();
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_GT(screen->now(), 3000);
    EXPECT_LT(screen->now(), 6000);
  }
}

}  // namespace
}  // namespace zel::display::testing
