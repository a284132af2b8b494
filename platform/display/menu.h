// Menus: trees of items addressed by position, a window's menu bar drawn by the layer above
// its client area, and pop-up menus tracked in a modal loop. The loop sends its owner
// WM_ENTERMENULOOP, WM_MENUSELECT at each highlight, WM_MENUSELECT 0xFFFF0000 at the close and
// WM_EXITMENULOOP, and posts WM_COMMAND with the chosen item's id once it has closed. On a
// display where nothing more can come (headless, with no input fed) the loop ends as
// cancelled instead of waiting.
#pragma once
#include <string>

#include "platform/display/types.h"

namespace zel::display {

inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_DATA = 0x20, MIIM_STRING = 0x40,
                      MIIM_FTYPE = 0x100;
inline constexpr UINT MFT_STRING = 0x0, MFT_SEPARATOR = 0x800;
// The flags of WM_MENUSELECT (high word of wParam).
inline constexpr UINT MF_POPUP = 0x10, MF_HILITE = 0x80, MF_SEPARATOR = 0x800, MF_MOUSESELECT = 0x8000;
inline constexpr WPARAM menu_closed = 0xFFFF0000;

struct MENUITEMINFO {
  UINT fMask = 0;
  UINT fType = MFT_STRING;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = 0;
  uint64_t dwItemData = 0;
  std::u16string dwTypeData;  // the caption, with its access key as "&x" and right text after a tab
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus; a window whose bar it was keeps none.
BOOL DestroyMenu(HMENU);
BOOL InsertMenuItem(HMENU, UINT item, BOOL by_position, const MENUITEMINFO*);
BOOL GetMenuItemInfo(HMENU, UINT item, BOOL by_position, MENUITEMINFO*);
int GetMenuItemCount(HMENU);  // -1 for an unknown menu
// Gives a top-level window its bar (0: none). The outer rectangle stays: the client area
// changes, and the window hears WM_SIZE.
BOOL SetMenu(HWND, HMENU);
HMENU GetMenu(HWND);
BOOL DrawMenuBar(HWND);
// Shows the pop-up with its top-left corner at the screen point (moved to stay in the
// monitor's work area) and tracks it until an item is chosen or the menu is dismissed.
BOOL TrackPopupMenuEx(HMENU, UINT flags, int x, int y, HWND owner, const void* params);
// Ends the menu being tracked, as cancelled.
BOOL EndMenu();

// The layer's own entries (for the window, input and compositor code).
struct Window;
// The bar's height in device pixels at the window's DPI, 0 without a bar.
LONG menu_bar_height(const Window&);
// Draws the bar across `width` pixels from the context's origin.
void draw_menu_bar(cairo_t*, const Window&, int width);
// Whether the screen point lies on the window's bar.
bool in_menu_bar(const Window&, POINT screen);
// A press on the bar (WM_NCLBUTTONDOWN with HTMENU): tracks the bar from the item there.
void track_menu_bar(HWND, POINT screen);
// Alt and a character (WM_SYSCHAR): opens the bar item whose access key it is; false when
// the window's bar has none.
bool menu_access_key(HWND, char16_t);
// Forgets every menu (the layer starts afresh).
void forget_menus();

}  // namespace zel::display
