/*
 * Packs a tuple's bytes into a colour word and derives the ARGB and unit forms from that word by
 * shifts. The word holds transparency and the other forms alpha, so an ARGB value must not be
 * passed back in as a colour word.
 */
#include "view/backend/faces/colors.h"

#include "runtime/datatypes/tuple.h"

namespace zel::gui {

u32 tuple_to_color(const Cell& tuple) {
    const u8* bytes = tuple::bytes(tuple);
    const u32 color = u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16 | u32{bytes[3]} << 24;
    // The fourth byte is read whatever the count, and masked off for three components.
    return tuple::count(tuple) == 3 ? color & 0x00FFFFFFu : color;
}

u32 color_to_argb(u32 color) {
    const u32 red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    const u32 alpha = 255 - (color >> 24);
    return alpha << 24 | red << 16 | green << 8 | blue;
}

u32 color_to_argb_254(u32 color) {
    const u32 argb = color_to_argb(color);
    return (argb >> 24) == 255 ? (argb & 0x00FFFFFFu) | 0xFE000000u : argb;
}

ColorFloats color_to_floats(u32 color) {
    auto unit = [](u32 byte) { return static_cast<double>(byte & 0xFF) / 255.0; };
    return {unit(color), unit(color >> 8), unit(color >> 16), unit(255 - (color >> 24))};
}

bool is_color_tuple(const Cell& value) {
    return value.is(Type::tuple) && (tuple::count(value) == 3 || tuple::count(value) == 4);
}

u32 tuple_to_argb(const Cell& tuple) { return color_to_argb(tuple_to_color(tuple)); }

}  // namespace zel::gui
