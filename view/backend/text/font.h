// Fonts: the layer's font (an HFONT) behind each font! object, made at the DPI current or at
// 96, kept in the font's `state` as handles of the native resource kind "font", and released
// when the font changes or is no longer used.
#pragma once
#include "platform/display/text.h"
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::font {

// The DPI a font is made for: the current one (a 96-DPI copy is made beside it) or 96 alone.
enum class Dpi { current, base };

// Registers the native resource kind "font", whose release deletes the HFONT; once.
void register_kind();
// The kind's id (0 before it is registered).
u32 kind();

// Whether a value is an object with the fields of a font!, in their order: only such an
// object has its fonts kept in its `state` and its faces in its `parent`.
bool is_font(const Cell& value);

// Makes the layer's font of a font! object for a DPI and stores it in the font's `state`
// (value 1; value 3 the 96-DPI copy, value 2 left none), made a block of 3 values when it
// holds none; `face` (an object, or none) joins the font's `parent`. Returns value 1.
display::HFONT make(const Cell& face, const Cell& font, Dpi dpi);
// The font already made for a font! object (value 1 of its `state`), else 0.
display::HFONT made(const Cell& font);
// The font a face uses for a font! object: the one made already, else a new one; the
// default GUI font for an object that is no font!, which is left as it is.
display::HFONT of_face(const Cell& face, const Cell& font);
// The same at 96 DPI, for text laid out in logical units: the copy made beside a font of the
// current DPI (value 3), else value 1, which is then a font made at 96.
display::HFONT base_of_face(const Cell& face, const Cell& font);
// The font of a font! object for the current DPI: the one made, unless it was made for
// another DPI, in which case it is made anew (a window re-laid out at a new DPI re-creates
// each font it meets once); the default GUI font for an object that is no font!.
display::HFONT remake_for_dpi(const Cell& face, const Cell& font);
// The font faces without a font! object use in a window: the default font its top-level
// window was given for its DPI, else the default GUI font.
display::HFONT window_default(display::HWND window);
// Gives a top-level window the default font at the current DPI, when that is not the
// default GUI font's, and lets the one it had go.
void reload_window_font(display::HWND window);
// Frees the fonts held in the font's `state` and their resource entries; the `state`
// becomes none when anything was freed.
void release(const Cell& font);

}  // namespace zel::gui::font

namespace zel::gui {

// The default GUI font at the DPI current at start-up (0 before it).
display::HFONT default_font();
// The default GUI font's record at a DPI: the system's stock font (made for 96 DPI) scaled.
display::LOGFONT default_font_record(display::UINT dpi);
// Makes the default GUI font at the current DPI (start-up): its face name becomes
// system/view/fonts/system and its height in points fonts/size.
void make_default_font();
// Deletes the default GUI font (shutdown).
void release_default_font();

// update-font font flags: a change of `name`, `size`, `style`, `angle` or `anti-alias?`
// (the field's position less 1 in flags: 0-3, 5) makes the font anew; the other fields
// change nothing here.
void update_font(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
