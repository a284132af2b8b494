// The headless display driven by a file of steps (ZEL_HEADLESS_STEPS), for tests that run a
// whole program, the console window above all: each time the message loop would wait (not
// when it only looks at what is pending), the next step runs instead (input, time, a picture, an evaluation), so a run depends on
// nothing but its steps. When they run out every top-level window is asked to close once;
// from then on the display waits as the plain headless one does.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/display/headless/headless.h"

namespace zel::view {

class StepDriver : public display::Headless {
 public:
  StepDriver(std::vector<display::Monitor> monitors, std::vector<std::string> steps);
  bool wait(int64_t deadline) override;

  // The steps of a file: its lines without the blank ones and the comments (";" first);
  // false when it cannot be read.
  static bool read_steps(const std::string& path, std::vector<std::string>& steps);

 private:
  void run(const std::string& step);
  std::vector<std::string> steps_;
  // The folder the program started in: pictures with a relative name go there, wherever the
  // script has moved since.
  std::string start_folder_;
  std::size_t next_ = 0;
  bool closed_ = false;
  // While a `tick` runs: the virtual time it ends at, else -1.
  int64_t tick_end_ = -1;
};

}  // namespace zel::view
