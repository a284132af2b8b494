// The trackbar ("msctls_trackbar32"): a thumb moved along a channel over a range of
// positions, by the mouse (dragged, or a press beside it paging towards the pointer, again
// and again while held), the arrows, Page Up and Page Down, Home and End. Horizontal, or
// vertical with TBS_VERT, its minimum at the left or the top; with TBS_DOWNISLEFT the Up and
// Down keys are reversed, Down lowering the position. Each move tells the parent with
// WM_HSCROLL or WM_VSCROLL (the control's handle in lParam, the position in the high word
// for TB_THUMBTRACK and TB_THUMBPOSITION); the end of a press or a key, with TB_ENDTRACK.
// TBM_SETRANGE, TBM_SETPOS and TBM_GETPOS set and read it; its background is the parent's
// answer to WM_CTLCOLORSTATIC.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr DWORD TBS_HORZ = 0x0, TBS_VERT = 0x2, TBS_DOWNISLEFT = 0x400;
// wParam: redraw; lParam: the position, or the range as MAKELPARAM(minimum, maximum).
inline constexpr UINT TBM_GETPOS = WM_USER, TBM_SETPOS = WM_USER + 5, TBM_SETRANGE = WM_USER + 6;
// The low word of WM_HSCROLL and WM_VSCROLL from a trackbar.
inline constexpr WPARAM TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
                        TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

namespace controls {

LRESULT trackbar_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace controls
}  // namespace zel::display
