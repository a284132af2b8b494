// Menus of faces: a face's `menu` block becomes a native menu, a `window`'s as its menu bar,
// any other face's (or a window's that begins with `popup`) as a context menu that the right
// button opens. The item chosen reaches the face as a `menu` event whose `picked` is the
// item's word. Items are numbered by position within their menu; the menu of the last
// highlight tells items of different submenus apart.
#pragma once
#include <optional>

#include "platform/display/menu.h"
#include "runtime/core/cell.h"

namespace zel::gui::menu {

// Fills `menu` from a menu block and returns it; 0 when the value is not a block.
display::HMENU build(const Cell& block, display::HMENU menu);
// Whether a face of this type shows its menu block as a bar: a `window` whose block is not
// empty and does not begin with the word `popup`.
bool is_bar(const Cell& block, const Cell& type);
// A new bar for the face, or 0 when its menu is no bar.
display::HMENU make_bar(const Cell& face);
// Gives a window the bar its face's `menu` describes now, or takes its bar away; the old
// bar is destroyed.
void update_bar(display::HWND window, const Cell& face);

// A right press: its position is kept (client and screen) and the last highlight forgotten.
void pressed(const display::MSG& message);
// Opens the context menu of the press's face; false when the face has none.
bool open_context(const display::MSG& message);

// WM_MENUSELECT: the highlighted item and its menu are kept, unless the menu closed.
void record_selection(display::WPARAM wparam, display::LPARAM lparam);
// Forgets the last highlight.
void clear_selection();
// WM_COMMAND: a command of an open context menu, or of the window's bar, raises `menu`;
// false for any other command.
bool command(display::HWND window, display::WPARAM wparam, display::LPARAM lparam);

// Where the context menu being answered was opened, in the client coordinates of its face's
// window; nothing for a bar's command.
std::optional<display::POINT> opened_at();
// The item word a `menu` event carries, none for an item without one
// (events::no_item_word).
Cell item_word(u32 data);

}  // namespace zel::gui::menu
