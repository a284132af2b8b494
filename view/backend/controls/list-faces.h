// `text-list`, `drop-down` and `drop-list` faces: the layer's list box and combo box under
// the backend's classes (`ZelListBox`, `ZelCombo`), their styles, their items filled from
// the face's `data` strings and kept in step with it, their selection from `selected`, and
// their notifications turned into events. The control holds a copy of the items: a change
// of `data` reaches it item by item (one insertion for `insert` and `append`, a deletion
// and an insertion for `poke`, deletions before a removal), never as a refill, so that a
// long list stays quick to change.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::list_faces {

// The procedure of `ZelCombo` (a superclass of COMBOBOX), which hands what it does not
// take to `combo_base`: a context menu's choices become `menu` events.
display::LRESULT combo_proc(display::HWND, display::UINT, display::WPARAM, display::LPARAM);
extern display::WNDPROC combo_base;

// Whether a face is a `text-list`, a `drop-down` or a `drop-list`.
bool is_list(const Cell& face);

// The styles such a face adds to those of its type; WS_EX_CLIENTEDGE goes into `ex_style`
// for a `text-list` that has a border.
display::DWORD styles(const Cell& face, u32 flags, display::DWORD& ex_style);

// The initial state of a new window: its font, then its items, selection and text.
void set_up(display::HWND window, const Cell& face);

// The facets that the changed bits name: `data` (the items filled anew, `selected` kept),
// `selected`, `font`.
void apply(display::HWND window, const Cell& face, u32 changed);

// A deep change of the face's `data` (the action word, the index and the count of items
// the notification gave; `target` the block, or the string edited in place): the items
// follow it in place. False when the change is not one a list follows this way (the face
// is then updated as for any other change).
bool follow_data(const Cell& face, const Cell& target, const Cell& action, i32 index, i32 part);

// WM_COMMAND from a control to its parent: true when the control is a list's or a combo
// box's, whose notification became events.
bool command(display::WPARAM wparam, display::LPARAM lparam);

// The 1-based index of the item of a `text-list` under a screen point, 0 when none (or the
// window is no list's).
i32 item_at(display::HWND window, display::POINT screen);

}  // namespace zel::gui::list_faces
