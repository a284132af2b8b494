// `tab-panel` faces: the layer's tab control holding one tab for each string of the face's
// `data` (other values have none), the selected tab named by `selected` (1-based), and the
// pages of its `pane`, one per tab, of which only the selected one shows. A tab chosen by
// the user or by script alike asks the face (a `select` event carrying the tab it leaves;
// a `stop` keeps a user's click from changing it), then shows the new tab's page, raises
// `change` with the new tab and stores it in `selected`. The pages stay children of the
// tab control: a `panel` page is given the control's display area as its `offset` and
// `size`.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::tab_panel {

// The tabs made anew from `data`, then `selected` applied (1 when it is no integer).
void fill(display::HWND window, const Cell& face);
// Selects tab n (1-based, clamped to the tabs there are) as the user would.
void select(display::HWND window, i64 n);
// WM_NOTIFY from a tab-panel's control: the answer goes in `answer`; false for anything
// else.
bool notify(display::LPARAM lparam, display::LRESULT& answer);
// A new window of a page: placed when its face's `parent` is a tab-panel.
void place_page(display::HWND page, const Cell& face);
// Each page of the face placed again in the display area (after a resize).
void place_pages(const Cell& face);
// A change made inside `data` (on-change-facet): the tabs follow a removal (told before
// it) and an insertion or replacement (told after it) item by item; a change inside one of
// the strings remakes them all once made. True when the tabs are in line with `data` (or
// will be when the change is told again once made); false for a change they do not follow.
bool data_changed(display::HWND window, const Cell& face, const Cell& target, const Cell& action, i32 index,
                  i32 part);

}  // namespace zel::gui::tab_panel
