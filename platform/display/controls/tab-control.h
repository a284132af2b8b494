// The tab control (class SysTabControl32): one row of tabs above a framed display area, one
// tab selected at a time. Tabs are inserted and deleted by index; inserting the first tab
// selects it, and a selected tab deleted leaves none selected. A click on another tab asks
// the parent first (WM_NOTIFY with TCN_SELCHANGING): a non-zero answer keeps the tab,
// otherwise the tab is selected and the parent hears TCN_SELCHANGE. Selecting by message
// (TCM_SETCURSEL) tells nobody. TCM_ADJUSTRECT turns the control's rectangle into its
// display area (the room for a page), or the display area back into the rectangle.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr UINT TCM_GETITEMCOUNT = 0x1304, TCM_DELETEITEM = 0x1308, TCM_DELETEALLITEMS = 0x1309,
                      TCM_GETCURSEL = 0x130B, TCM_SETCURSEL = 0x130C, TCM_ADJUSTRECT = 0x1328,
                      TCM_INSERTITEMW = 0x133E;
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551), TCN_SELCHANGING = static_cast<UINT>(-552);
inline constexpr UINT TCIF_TEXT = 0x1;

// TCM_INSERTITEMW's record (lParam): the tab's text when `mask` has TCIF_TEXT.
struct TCITEM {
  UINT mask = 0;
  DWORD dwState = 0, dwStateMask = 0;
  const char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};

namespace controls {

LRESULT tab_control_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace controls
}  // namespace zel::display
