// Faces become windows: the class and styles from the face's type, flags and facets, the
// window made at the face's place and size, the face kept in the window's record, and the
// face's initial state applied.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// Makes the window of a face under a parent window (0 for none) within the parent's DPI
// context. A face type without a class raises script/face-type; when the system refuses
// the window, "*** View Error: CreateWindowEx failed!" is printed and 0 returned.
display::HWND make_view(const Cell& face, display::HWND parent);

// An `area` made anew under the same parent window (it takes other paragraph settings only
// so), its text and selection kept; the new handle goes to the head of the face's `state`.
void remake_area(const Cell& face);

// The routine make-view face parent: a handle! of the window kind, the null handle when no
// window was made.
void make_view_routine(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
