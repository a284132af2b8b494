// `field` and `area` faces: their classes (`ZelArea`, a superclass of the layer's EDIT,
// and `ZelField`, a superclass of `ZelArea`) with the procedure that reports selections and
// keeps Enter and Tab out of a field, their styles and initial state, the facets applied to
// their windows, the notifications of their controls turned into events, `update-text`,
// an `area` made anew for a new `para`, and the scroll bars an `area` shows for its text.
// The face's `text` ends its lines with LF where the control holds CR LF; positions are
// converted between the two (and between characters and UTF-16 units).
#pragma once
#include <string>

#include "platform/display/types.h"
#include "runtime/core/cell.h"
#include "runtime/datatypes/event.h"

namespace zel::gui::edit_faces {

// Registers `ZelArea` and `ZelField` (and the layer's EDIT first, when it is not yet).
void register_classes();
void unregister_classes();

// Whether a face is a `field` or an `area`.
bool is_edit(const Cell& face);

// The styles a `field` or an `area` adds to those of its type, from its flags and `para`;
// the extended style WS_EX_CLIENTEDGE goes into `ex_style` unless the face has no border.
display::DWORD styles(const Cell& face, u32 flags, display::DWORD& ex_style);

// The initial state of a new window: its font, a field's `hint`, an area's `tabs` and
// text, and the selection.
void set_up(display::HWND window, const Cell& face);

// The face's `text` in its control (nothing when it shows that text already).
void set_text(display::HWND window, const Cell& face);
// A field its window gives the keyboard (Tab, set-focus, the layout's `focus`) selects its
// whole text, so that what is typed replaces it, as an edit control that a dialog tabs to
// does; unless its `selected` holds a range, which stays. A drop-down's edit part is such a
// field (its `selected` is an item, never a range). An area keeps its caret: one key would
// replace all its lines.
void select_on_focus(display::HWND window, const Cell& face);
// The facets other than `text` and an area's `para` (for which the area is made anew,
// remake_area in make-view.h) that the changed bits name: `size` (an area's bars),
// `selected`, `flags` (a field's password), `font`.
void apply(display::HWND window, const Cell& face, u32 changed);

// WM_COMMAND from a control to its parent: true when the control is a field's or an
// area's, whose notification became an event.
bool command(display::WPARAM wparam, display::LPARAM lparam);

// Raises an event of the face of a control about one of its messages, with its data.
int raise_event(display::HWND window, display::UINT message, display::WPARAM wparam, display::LPARAM lparam,
                event::Code code, u32 data = 0);
// The control's window text copied into the face's `text` (CR LF line ends as LF): the
// string changed in place and its owner told, or a new string when `text` holds none.
// Nothing when they are equal already.
void copy_text(display::HWND window, const Cell& face);
// Whether the change of the face's `text` that its owner is being told of is copy_text's,
// which the control holds already: the backend then leaves the control as it is, so that
// what a user types is not set back into it. True once for each copy, so that a change a
// script makes meanwhile (from a reaction) is shown.
bool copied_from_control(const Cell& face);

// update-text face: the control's text copied into the face's `text`.
void update_text(const Cell& routine, const Cell* args, Cell& result);

// What an `area`'s control holds that the window it is made anew as takes over: its text,
// its selection and whether it has the focus.
struct AreaContent {
    std::u16string text;
    display::DWORD start = 0, end = 0;
    bool focused = false;
};
AreaContent area_content(display::HWND window);
// The new window of an area takes over what the old one held (its text, with room for it and
// the bars it asks for, then its selection and the focus).
void restore_area(display::HWND made, const Cell& face, const AreaContent& content);

}  // namespace zel::gui::edit_faces
