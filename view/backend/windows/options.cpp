/*
 * Reads a face's options, a block of set-word and value pairs, and turns them into window
 * settings: an extended style, a cursor, a cue banner and tab stops. each_option walks the pairs
 * for all four and hands on a repeated key each time, so a later value can replace an earlier one.
 * Only the cursor is kept in the window's record, where one made from an image is owned and a
 * system cursor is not.
 */
#include "view/backend/windows/options.h"

#include <string>
#include <string_view>

#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/utf16.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

// Calls `each` with the value of every pair of the block whose key is the set-word `key`.
template <class Each>
void each_option(const Cell& options, std::string_view key, Each each) {
    const u32 end = series::buffer_length(options);
    // The walk starts at the block's own index and needs a value after the key, so a last key
    // without one is skipped.
    for (u32 i = as_series(options).index; i + 1 < end; i += 2) {
        const Cell name = *block::cell_at(options, i);
        if (name.is(Type::set_word) && word::is_named(name, key)) each(*block::cell_at(options, i + 1));
    }
}

struct CursorName {
    const char* word;
    display::HCURSOR cursor;
};

constexpr CursorName cursor_names[] = {
    {"I-beam", display::IDC_IBEAM},     {"hand", display::IDC_HAND},        {"cross", display::IDC_CROSS},
    {"resize-ns", display::IDC_SIZENS}, {"resize-ew", display::IDC_SIZEWE}, {"resize-we", display::IDC_SIZEWE},
};

display::HCURSOR system_cursor(const Cell& name) {
    for (const CursorName& row : cursor_names)
        if (word::is_named(name, row.word)) return display::LoadCursor(row.cursor);
    return display::LoadCursor(display::IDC_ARROW);
}

// A cursor of the image's pixels, or 0 for an empty image or one the system refuses.
display::HCURSOR image_cursor(const Cell& image) {
    const Node pixels = image.w2;
    if (!pixels) return 0;
    const int width = static_cast<int>(imaging::width(pixels)), height = static_cast<int>(imaging::height(pixels));
    const auto* argb = reinterpret_cast<const uint32_t*>(imaging::premultiplied(pixels));
    // The hot spot is the image's centre: 16, 16 for an image of 32 by 32.
    return display::CreateCursorFromImage(argb, width, height, width / 2, height / 2);
}

// Destroys only the cursor made from an image; system cursors are shared and must not be
// destroyed. Clearing the field keeps a second call from destroying it twice.
void drop_icon(WindowRecord& record) {
    if (record.cursor_icon) display::DestroyCursor(record.cursor_icon);
    record.cursor_icon = 0;
}

}  // namespace

display::DWORD accelerated_style(const Cell& options) {
    if (!options.is(Type::block)) return 0;
    bool layered = false;
    each_option(options, "accelerated", [&layered](const Cell& value) {
        // A logic value counts as it is, and of the words only true, yes and on switch it on; any
        // other value switches it off, even after an earlier pair that was on.
        layered = value.is(Type::logic) ? logic::get(value)
                                        : value.is(Type::word) && (word::is_named(value, "true") ||
                                                                   word::is_named(value, "yes") ||
                                                                   word::is_named(value, "on"));
    });
    return layered ? display::WS_EX_LAYERED : 0;
}

void apply_cursor(display::HWND window, const Cell& options) {
    WindowRecord* record = attach_window_record(window);
    if (!record) return;
    // The old cursor goes before the options are looked at, so options without a usable cursor
    // leave the window with none of its own.
    drop_icon(*record);
    record->cursor = 0;
    if (!options.is(Type::block) || block::length(options) % 2 != 0) return;
    each_option(options, "cursor", [record](const Cell& value) {
        if (value.is(Type::image)) {
            const display::HCURSOR made = image_cursor(value);
            if (!made) return;
            // An earlier cursor pair in the same block may have made an image cursor already; it
            // is freed before its handle is overwritten.
            drop_icon(*record);
            record->cursor_icon = record->cursor = made;
        } else if (in_family(value.type(), family::any_word)) {
            record->cursor = system_cursor(value);
        }
    });
}

void apply_hint(display::HWND window, const Cell& options) {
    if (!options.is(Type::block)) return;
    each_option(options, "hint", [window](const Cell& value) {
        if (!value.is(Type::string)) return;
        const std::u16string cue = display::utf16_of(unicode::utf8_of(value));
        // The text lives only until this lambda returns, which suffices because SendMessage waits
        // for the window to handle it.
        display::SendMessage(window, display::EM_SETCUEBANNER, 0, reinterpret_cast<display::LPARAM>(cue.c_str()));
    });
}

void apply_tabs(display::HWND window, const Cell& options) {
    // Tab stops are measured in quarters of an average character's width, so the default is 4
    // characters, and a tabs value of 8 gives 32 units.
    int units = 16;
    if (options.is(Type::block))
        each_option(options, "tabs", [&units](const Cell& value) {
            if (value.is(Type::integer) && integer::get(value) > 0) units = integer::get(value) * 4;
        });
    // A count of 1 makes the single distance repeat across the line; it is sent even without
    // options, which puts the default back.
    display::SendMessage(window, display::EM_SETTABSTOPS, 1, reinterpret_cast<display::LPARAM>(&units));
}

}  // namespace zel::gui
