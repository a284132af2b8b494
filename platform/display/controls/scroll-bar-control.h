// The SCROLLBAR control: a bar of its own (SBS_HORZ or SBS_VERT) filling its client area,
// set and read with SetScrollInfo and GetScrollInfo on SB_CTL. A press on it tells the
// parent with WM_HSCROLL or WM_VSCROLL, the control's handle in lParam, as a window's own
// bars tell the window (platform/display/scroll-bar.h draws and tracks both); the parent
// moves the position.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;

namespace controls {

LRESULT scroll_bar_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace controls
}  // namespace zel::display
