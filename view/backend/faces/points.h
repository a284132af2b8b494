// Pairs and points as the backend takes them: turned into each other in their own cell, and a
// size held as either read within the coordinates a window takes.
#pragma once
#include <optional>

#include "runtime/core/cell.h"

namespace zel::gui {

// A pair! cell becomes the point2D! of its components.
void pair_to_point2d(Cell& value);
// A point2D! cell becomes the pair! of its components truncated toward zero; a component
// outside the 32-bit range raises script/invalid-arg.
void point2d_to_pair(Cell& value);

// A size held as a pair! or a point2D!, in its own units, each component within the
// coordinates a window takes; nothing for any other value.
struct Extent {
    double width = 0, height = 0;
};
std::optional<Extent> extent_of(const Cell& size);

}  // namespace zel::gui
