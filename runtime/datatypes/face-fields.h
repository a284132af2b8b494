// The places of the GUI prototypes' fields (face-fields.def), which the backend and the
// event natives read by position in objects of the prototypes' classes.
#pragma once
#include "runtime/core/cell.h"

namespace zel {

namespace face_field {
enum : u32 {
#define ZEL_FACE_FIELD(name, text) name,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_FACE_FIELD
    count
};
}  // namespace face_field

namespace font_field {
enum : u32 {
#define ZEL_FONT_FIELD(name, text) name,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_FONT_FIELD
};
}  // namespace font_field

namespace para_field {
enum : u32 {
#define ZEL_PARA_FIELD(name, text) name,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_PARA_FIELD
};
}  // namespace para_field

namespace scroller_field {
enum : u32 {
#define ZEL_SCROLLER_FIELD(name, text) name,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_SCROLLER_FIELD
};
}  // namespace scroller_field

}  // namespace zel
