// LISTBOX: a column of text items of the layer's own, one row each in the control's font.
// It keeps its items itself and selects one of them, or, with LBS_EXTENDEDSEL, any number
// (Ctrl and a click toggles an item, Shift and a click or an arrow selects from the anchor).
// The mouse selects (dragging moves the selection), the wheel scrolls three rows a notch,
// the arrows, Page Up, Page Down, Home and End move; its own scroll bars follow the rows
// shown and the horizontal extent it is given. With LBS_NOTIFY the parent hears
// LBN_SELCHANGE when the user changes the selection (not when the program does) and
// LBN_DBLCLK; it always hears LBN_SETFOCUS and LBN_KILLFOCUS, and is asked for the colours
// with WM_CTLCOLORLISTBOX. Indices are 0-based; LB_ERR answers an index out of range. With
// extended selection LB_GETCURSEL gives the item with the focus mark, and LB_GETSELITEMS
// the selected ones.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_NOINTEGRALHEIGHT = 0x100, LBS_EXTENDEDSEL = 0x800;
// LB_ADDSTRING and LB_INSERTSTRING take the text in lParam (a NUL-ended UTF-16 string);
// LB_GETTEXT copies it into the buffer in lParam, which LB_GETTEXTLEN sizes.
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                      LB_RESETCONTENT = 0x0184, LB_SETCURSEL = 0x0186, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189,
                      LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B, LB_GETSELCOUNT = 0x0190,
                      LB_GETSELITEMS = 0x0191, LB_SETHORIZONTALEXTENT = 0x0194, LB_ITEMFROMPOINT = 0x01A9;
inline constexpr LRESULT LB_ERR = -1;
// Notification codes in the high word of WM_COMMAND's wParam.
inline constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// The item of a list box under a screen point, -1 when there is none. With `auto_scroll`,
// a point above or below the list scrolls it a row that way first.
int LBItemFromPt(HWND list, POINT screen, BOOL auto_scroll);

namespace controls {

// Registers the class "LISTBOX" unless it is registered already.
void register_list_box_class();

}  // namespace controls
}  // namespace zel::display
