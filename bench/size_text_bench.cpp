// The layer's own cost of measuring a text: 100,000 GetTextExtentPoint32 calls of "Hello" in
// the font size-text measures with (DejaVu Sans, 9 points at 96 DPI). Prints the seconds of
// the best of 5 rounds. bench/size-text.sh runs it beside the language's size-text.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/display/text.h"

using namespace zel::display;

int main() {
    LOGFONT record;
    record.lfHeight = -12;
    record.lfFaceName = u"DejaVu Sans";
    const HFONT font = CreateFontIndirect(record);
    SIZE extent;
    GetTextExtentPoint32(font, u"Hello", &extent);
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100000; ++i) GetTextExtentPoint32(font, u"Hello", &extent);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%.3f\n", best);
    return extent.cx > 0 ? 0 : 1;
}
