// The message box: a modal top-level holding an icon, a text and an OK button, shown until
// Return, Escape, Space or a click of OK closes it, the program's other top-levels disabled
// meanwhile. On a display without a screen it takes its answer from the dialogs' queue
// (dialogs.h) instead, at once: a button queued there, or anything else what Escape gives.
#pragma once
#include <string_view>

#include "platform/display/controls/dialogs.h"
#include "platform/display/types.h"

namespace zel::display {

inline constexpr UINT MB_OK = 0x0, MB_ICONERROR = 0x10, MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1, IDCANCEL = 2;

// The button chosen (IDOK: the box has only OK, which Escape also gives); 0 when it cannot
// be shown.
int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

}  // namespace zel::display
