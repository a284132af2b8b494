// A change made inside a series that a shown face owns: faces added to a pane join its
// window, faces taken out of it leave it, and any other change updates the face.
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui {

// The routine on-change-facet owner word target action new index part: for `pane`, the
// faces an addition or replacement put at `index` (`inserted`, `appended`, `poked`, `changed`,
// `moved`, told after the change) are attached to the owner's window and the pane's windows
// stacked in its order; the faces a removal is about to take (`remove`, `take`, `clear`, told
// before it) are detached; other actions change nothing. For a `tab-panel`'s `data`, its tabs
// follow the change item by item (a change they follow leaves no update of `data` pending).
// Any other word updates the owner; a `text` copied from the owner's control (what a user
// typed) is not set back into it.
void on_change_facet(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
