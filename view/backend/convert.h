// The backend's readings of language values into its own forms: colours as machine words,
// pairs and points turned into each other in their own cell, face flags as style bits; and
// the two face-tree updates the backend makes itself, which store quietly (no change hook
// runs, no owner is told). The conversions allocate nothing, but for the system's paths
// made file! values.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/cell.h"

namespace zel::gui {

namespace face_field {
enum : u32 {
#define ZEL_FACE_FIELD(name, text) name,
#include "view/backend/face-fields.def"
#undef ZEL_FACE_FIELD
};
}  // namespace face_field

namespace font_field {
enum : u32 {
#define ZEL_FONT_FIELD(name, text) name,
#include "view/backend/face-fields.def"
#undef ZEL_FONT_FIELD
};
}  // namespace font_field

namespace para_field {
enum : u32 {
#define ZEL_PARA_FIELD(name, text) name,
#include "view/backend/face-fields.def"
#undef ZEL_PARA_FIELD
};
}  // namespace para_field

namespace scroller_field {
enum : u32 {
#define ZEL_SCROLLER_FIELD(name, text) name,
#include "view/backend/face-fields.def"
#undef ZEL_SCROLLER_FIELD
};
}  // namespace scroller_field

namespace face_flag {
enum : u32 {
#define ZEL_FACE_FLAG(bit, name, text) name = bit,
#include "view/backend/face-flags.def"
#undef ZEL_FACE_FLAG
};
}  // namespace face_flag

// A tuple's colour word: components 1 to 4 in bytes 0 to 3 (R first, the transparency
// last, 0 for opaque); a tuple of three components is opaque.
u32 tuple_to_color(const Cell& tuple);
// The backend's colour of a colour word: B in bits 0-7, G 8-15, R 16-23, and the alpha,
// 255 minus the transparency, in 24-31.
u32 color_to_argb(u32 color);
// The same, never quite opaque: an alpha of 255 becomes 254.
u32 color_to_argb_254(u32 color);

// A colour word as drawing takes it: each colour byte / 255, and the alpha, 255 minus the
// transparency, / 255.
struct ColorFloats {
    double red, green, blue, alpha;
};
ColorFloats color_to_floats(u32 color);

// Field `index` (0-based) of an object, or none when it has no such field (not a face, or
// not one of this shape).
Cell object_field(const Cell& obj, u32 index);
// Whether a value is a word of any kind spelled `name`, letter case aside, as words compare
// (`name` a string literal: it is kept by its address).
bool is_word_named(const Cell& value, const char* name);
// Whether a face's `type` is the word! `name` (a string literal: it is kept by its address).
bool face_type_is(const Cell& face, const char* name);
// A size held as a pair! or a point2D!, in its own units, each component within the
// coordinates a window takes; nothing for any other value.
struct Extent {
    double width = 0, height = 0;
};
std::optional<Extent> extent_of(const Cell& size);

// Whether a facet's value is on as a condition takes it: anything but none and false.
bool logic_on(const Cell& value);

// A colour tuple (of 3 or 4 components), and its ARGB (color_to_argb of its colour word).
bool is_color_tuple(const Cell& value);
u32 tuple_to_argb(const Cell& tuple);
// The value a word holds; unset! for a word bound to no slot.
Cell value_of_word(const Cell& word);

// A pair! cell becomes the point2D! of its components.
void pair_to_point2d(Cell& value);
// A point2D! cell becomes the pair! of its components truncated toward zero; a component
// outside the 32-bit range raises script/invalid-arg.
void point2d_to_pair(Cell& value);

// The OR of the bits of a face's flag words: a word, or a block of them from its position;
// anything else gives 0. An item of the block that is no flag word raises
// script/invalid-arg with the item.
u32 get_flags(const Cell& flags);

// Stores a field without running the object's change hooks.
void store_field_quietly(const Cell& obj, u32 index, const Cell& value);
// Stores a field as a script sets it: the object's on-change* runs after the store.
void store_field(const Cell& obj, u32 index, const Cell& value);

// The system's paths as file! values, each through the library's to-zel-file, in a new block.
Cell zel_files(const std::vector<std::u16string>& paths);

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
