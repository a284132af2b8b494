// The requesters behind system/view/platform's request-file, request-dir and request-font:
// their arguments read into the layer's dialog records (platform/display/controls/dialogs.h),
// and what the user chose given back as file! values (through the library's to-zel-file)
// or as the fields of a font! object; none when the dialog was cancelled. The folder chosen
// with `keep?` is remembered, as a path, for the next folder dialog with `keep?`.
#pragma once
#include <string>

#include "runtime/core/cell.h"

namespace zel::gui {

// request-file title name filter save? multi?: a file!, with multi? a block of them.
void request_file(const Cell& routine, const Cell* args, Cell& result);
// request-dir title dir filter keep? multi?: a file! naming a folder, ending in "/".
void request_dir(const Cell& routine, const Cell* args, Cell& result);
// request-font font selected mono?: the font given, its name, size and style set.
void request_font(const Cell& routine, const Cell* args, Cell& result);

// Queues the answers of a file for the dialogs shown on a display without a screen, one
// value each: `none` cancels, `ok` accepts what the dialog opens with, a file! is typed as
// the name, a block of file! values names several files in the dialog's folder, a block of
// a family, a size and a style (none, a word or a block of words) chooses a font, an
// integer! is a message box's button. Empty when all were queued, else why none was.
std::string queue_answers(const char* path);
// The same for the answers written in a text; empty when all were queued, else ": " and why
// none was.
std::string queue_answer_text(const std::string& text);

}  // namespace zel::gui
