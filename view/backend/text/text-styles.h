// The flat style block of rich text: ranges (a pair!, 1-based start x length in characters)
// each followed by the styles that apply to it, read into the layer's style runs. Ranges are
// clipped to the text, so a run never reaches past it; positions stay in characters, as the
// layer counts them.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/display/text.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// A background colour behind a range of characters, painted before the text.
struct Backdrop {
    size_t start = 0, length = 0;
    u32 argb = 0;
};

// Applies a style block, from its position, to a laid-out text: per range one run of the
// colour (a tuple), `bold`, `italic`, `underline`, `strike`, a font name (a string) and a
// size in points (a number, taken x 96/72 as pixels of 96 DPI); `backdrop` and its colour (a
// tuple, or a word holding one) go to `backdrops`; `border` changes nothing. `underline`,
// `strike` and `border` take an optional tuple and then an optional lit-word. Styles before
// the first range apply to nothing. Any other value is script/draw-invalid at it (the style
// block positioned there): with system/view/silent? true the block is left quietly, in catch
// mode the error is printed and the block left, otherwise it is raised. The runs read before
// the fault stay applied. False when the block was left at a fault.
bool parse_text_styles(display::TextLayout& layout, std::vector<Backdrop>& backdrops, const Cell& styles,
                       bool catch_mode);

}  // namespace zel::gui
