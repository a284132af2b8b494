// The two updates of the face tree that the backend makes itself, storing quietly: a window
// face moved into the pane of its display's screen, and the blocks of the faces that use a
// font or para object (its `parent`).
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui {

// Moves a window face to the pane of the screen face of a display (the screen whose
// state/1 is that display's handle): out of its parent's pane and to the head of the
// screen's (to its tail when the parent's pane did not hold it), the screen becoming its
// parent. Nothing changes when no screen is the display's or the screen is the parent
// already.
void attach_window_to_screen(u32 display, const Cell& window, const Cell& parent);

// Records a face in the block of the faces that use a font (the font's `parent`), made when
// the field holds none; the block is left at its tail.
void add_face_to_parent_list(const Cell& face, const Cell& font);
// Takes a face out of the block of the faces that use a font or para object (its field
// `parent_field`); true when the block is left without faces.
bool remove_face_from_parent_list(const Cell& face, const Cell& owner, u32 parent_field);

}  // namespace zel::gui
