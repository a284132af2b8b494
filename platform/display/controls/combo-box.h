// COMBOBOX: a field with a button that drops a list of items below it (above it where the
// screen has no room). CBS_DROPDOWNLIST shows the chosen item; CBS_DROPDOWN holds an EDIT
// child the user may type in (CBS_AUTOHSCROLL lets its text run past its width). The items
// live in the dropped list, a LISTBOX pop-up made with the combo box. While it is dropped the
// combo box holds the mouse (and, on a screen, the whole pointer and keyboard, as an open
// menu does): moving over it highlights an item, a click or Return chooses the highlighted
// one, a click elsewhere or Escape closes it unchanged; the wheel, the keys and the list's
// scroll bar scroll it. Closed, Up and Down choose the next
// item at once; F4 and Alt+Down drop the list. Its parent hears CBN_SELCHANGE when the user
// chose another item (not when the program selects one), CBN_SETFOCUS and CBN_KILLFOCUS as
// the focus comes to and leaves the combo box or its field, and CBN_EDITCHANGE when the user
// changed the field's text; the colour queries of its field and list reach the parent as the
// combo box's own. A drop-list's window text is its chosen item's. CB_SETEDITSEL selects
// characters of the field as EM_SETSEL does, the first and the last in lParam's low and high
// words (-1 first: no selection; -1 last: to the end); a drop-list has no field (CB_ERR).
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr DWORD CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_AUTOHSCROLL = 0x40, CBS_HASSTRINGS = 0x200;
// The item messages take and give what the list box's do (combo-box text in lParam).
inline constexpr UINT CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144,
                      CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
                      CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_SETCURSEL = 0x014E,
                      CB_SHOWDROPDOWN = 0x014F, CB_GETDROPPEDSTATE = 0x0157;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5;

namespace controls {

// Registers the class "COMBOBOX" (and the EDIT and LISTBOX it is made of) unless registered.
void register_combo_box_class();

}  // namespace controls
}  // namespace zel::display
