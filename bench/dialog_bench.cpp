// The layer's time from opening the file dialog on a folder of 10,000 files to its first
// picture: the folder is read, sorted and filtered, the list filled and the dialog drawn;
// the headless display's first wait (after the picture has been composed and presented)
// ends the time, and Escape the dialog. Prints the milliseconds of the first round and of
// the best of 10, and fails when the first is 200 ms or more. The fonts are loaded first, as
// a program that shows a window has them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/display/controls/dialogs.h"
#include "platform/display/headless/headless.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"

using namespace zel::display;
using Clock = std::chrono::steady_clock;

namespace {

Clock::time_point pictured;

class Timed : public Headless {
 public:
  bool scripted_dialogs() override { return false; }
  bool wait(int64_t deadline) override {
    if (deadline < 0 && pictured == Clock::time_point{}) {
      pictured = Clock::now();
      tap(VK_ESCAPE);
      return true;
    }
    return Headless::wait(deadline);
  }
};

double round_ms(const std::filesystem::path& folder) {
  install_display(std::make_unique<Timed>());
  OPENFILENAME record;
  record.lpstrInitialDir = utf16_of(folder.string());
  record.filters = {{u"Text files", u"*.txt"}, {u"All files", u"*.*"}};
  pictured = {};
  const Clock::time_point opened = Clock::now();
  GetOpenFileName(&record);
  reset_display();
  return std::chrono::duration<double, std::milli>(pictured - opened).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zel-dialog-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path folder = pattern;
  for (int i = 0; i < 10000; ++i) std::ofstream(folder / ("file-" + std::to_string(i) + (i % 2 ? ".txt" : ".zel")));
  SIZE extent;
  GetTextExtentPoint32(GetStockFont(), u"warm", &extent);
  const double first = round_ms(folder);
  double best = 1e30;
  for (int round = 0; round < 10; ++round) best = std::min(best, round_ms(folder));
  std::filesystem::remove_all(folder);
  std::printf("first %.2f ms, best %.2f ms\n", first, best);
  return first < 200 ? 0 : 1;
}
