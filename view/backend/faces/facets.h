// A face's facets as the backend reads and stores them: the fields of face!, font!, para!
// and scroller! by position (runtime/datatypes/face-fields.def), the flag words as style bits
// (face-flags.def), and the words and logic values facets hold. The backend's own stores
// are quiet (no change hook runs, no owner is told); a store that stands for a script's
// runs the object's on-change*.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/datatypes/face-fields.h"

namespace zel::gui {

// The prototypes' field places, by the names the backend has always used for them.
namespace face_field = zel::face_field;
namespace font_field = zel::font_field;
namespace para_field = zel::para_field;
namespace scroller_field = zel::scroller_field;

namespace face_flag {
enum : u32 {
#define ZEL_FACE_FLAG(bit, name, text) name = bit,
#include "view/backend/faces/face-flags.def"
#undef ZEL_FACE_FLAG
};
}  // namespace face_flag

// Field `index` (0-based) of an object, or none when it has no such field (not a face, or
// not one of this shape).
Cell object_field(const Cell& obj, u32 index);
// Whether a value is a word of any kind spelled `name`, letter case aside, as words compare
// (`name` a string literal: it is kept by its address).
bool is_word_named(const Cell& value, const char* name);
// Whether a face's `type` is the word! `name` (a string literal: it is kept by its address).
bool face_type_is(const Cell& face, const char* name);
// Whether a facet's value is on as a condition takes it: anything but none and false.
bool logic_on(const Cell& value);

// The value a word holds; unset! for a word bound to no slot.
Cell value_of_word(const Cell& word);

// The OR of the bits of a face's flag words: a word, or a block of them from its position;
// anything else gives 0. An item of the block that is no flag word raises
// script/invalid-arg with the item.
u32 get_flags(const Cell& flags);

// Stores a field without running the object's change hooks.
void store_field_quietly(const Cell& obj, u32 index, const Cell& value);
// Stores a field as a script sets it: the object's on-change* runs after the store.
void store_field(const Cell& obj, u32 index, const Cell& value);

}  // namespace zel::gui
