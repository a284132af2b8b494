// How a fault in a block of the backend's dialects (a draw block, a rich text's style
// block) is reported: passed over quietly when system/view/silent? asks it, printed through
// the print hooks in catch mode, else raised by the walker that met it.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/core/error-ids.h"

namespace zel::gui {

// Whether system/view/silent? asks that faults of draw blocks be passed over quietly.
bool silent();
// Prints the report of a draw error through the print hooks (catch mode).
void print_error(ErrorId id, const Cell& argument);

}  // namespace zel::gui
