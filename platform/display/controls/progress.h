// The progress bar ("msctls_progress32"): a frame filled in proportion to its position in
// its range, from the left, or from the bottom with PBS_VERTICAL. PBM_SETRANGE (lParam:
// MAKELPARAM(minimum, maximum)) answers the range it had the same way, PBM_SETPOS the
// position it had; the position stays in the range.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr DWORD PBS_VERTICAL = 0x4;
inline constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2;

namespace controls {

LRESULT progress_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace controls
}  // namespace zel::display
