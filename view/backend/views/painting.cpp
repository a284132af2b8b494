#include "view/backend/views/painting.h"

#include <algorithm>
#include <string>

#include "platform/display/compositor.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/names/context.h"
#include "view/backend/camera/camera.h"
#include "view/backend/controls/caret.h"
#include "view/backend/draw/draw-shapes.h"
#include "view/backend/draw/draw-walker.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/text/rich-text.h"
#include "view/backend/windows/clock.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::paint {
namespace {

using namespace display;

// A paint is in progress: a paint message that comes meanwhile (a window drawn from inside
// an actor of the paint) returns at once.
bool painting = false;

bool layered(HWND window) { return GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_LAYERED; }

// A layered face's pictures follow each other at most about 60 times a second: one comes
// 16.6 ms after the last at the soonest (in whole milliseconds of the clock, 17). A change
// that comes sooner waits, the window valid meanwhile so that no paint message spins on it,
// and a timer of that span makes the window invalid again, so that the last change shows.
constexpr i32 picture_interval = 17;
constexpr UINT_PTR repaint_timer = 0x7A01;
u64 pictures_handed = 0;

bool too_soon(WindowRecord& record) {
    return record.layered_since_start && clock::elapsed_ms(record.layered_at) < picture_interval;
}

void repaint_timer_proc(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    const WindowRecord* record = window_record(window);
    if (record && record->repaint_waiting) InvalidateRect(window, nullptr, 0);
}

void wait_for_picture(HWND window, WindowRecord& record) {
    ValidateRect(window, nullptr);
    if (record.repaint_waiting) return;
    record.repaint_waiting = true;
    SetTimer(window, repaint_timer, picture_interval, repaint_timer_proc);
}

// The changes of the layered faces in a window and below it that wait for their next
// picture are drawn now: a picture of the window shows every change made.
void draw_waiting_pictures(HWND window) {
    if (const WindowRecord* record = window_record(window); record && record->repaint_waiting)
        if (const std::optional<Cell> face = face_of(window)) layered_update(window, *face);
    for (const HWND child : ChildWindows(window)) draw_waiting_pictures(child);
}

// A face whose colour now asks for transparency takes a layered window in place.
void layer_if_needed(HWND window, const Cell& face) {
    if (!layered(window) && layered_by_color(face))
        SetWindowLongPtr(window, GWL_EXSTYLE, GetWindowLongPtr(window, GWL_EXSTYLE) | WS_EX_LAYERED);
}

u32 argb_of(COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

SIZE client_size(HWND window) {
    RECT c;
    GetClientRect(window, &c);
    return {std::max<LONG>(c.width(), 0), std::max<LONG>(c.height(), 0)};
}

// The face's own content before its `draw` block: its colour over the whole client area
// (a `window` without one takes the system's face colour, other faces stay transparent),
// its image stretched to the area, and, but for a `window`, its text in its font's colour
// (the system's text colour when the font gives none).
void paint_content(draw::DrawContext& ctx, const Cell& face) {
    cairo_t* cr = ctx.cr;
    const Cell color = object_field(face, face_field::color);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (color.is(Type::tuple))
        draw::set_source_color(cr, color_to_argb(tuple_to_color(color)));
    else if (face_type_is(face, "window"))
        draw::set_source_color(cr, argb_of(GetSysColor(COLOR_BTNFACE)));
    else
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    const Cell image = object_field(face, face_field::image);
    if (image.is(Type::image) && as_series(image).node && image::width(image) > 0 && image::height(image) > 0) {
        const draw::Point corners[] = {
            {0, 0}, {static_cast<float>(ctx.width / ctx.scale), static_cast<float>(ctx.height / ctx.scale)}};
        draw::image(ctx, as_series(image).node, corners, std::nullopt);
    }

    const Cell text = object_field(face, face_field::text);
    if (!face_type_is(face, "window") && text.is(Type::string)) {
        const Cell font = object_field(face, face_field::font);
        const Cell font_color = object_field(font, font_field::color);
        const u32 argb = font_color.is(Type::tuple) ? color_to_argb(tuple_to_color(font_color))
                                                    : argb_of(GetSysColor(COLOR_WINDOWTEXT));
        cairo_save(cr);
        draw::set_source_color(cr, argb);
        rich_text::paint_face(cr, face, 0, 0, true);
        cairo_restore(cr);
    }
}

// Draws the face's picture on a context of its client size: its content, then its `draw`
// block, errors printed. Without a `draw` block, a `base` face's actor may draw from its
// `drawing` event through draw-face while the drawing is open. It draws in logical units,
// scaled to the window's DPI.
void paint_face(cairo_t* cr, SIZE size, HWND window, const Cell& face, bool drawing_event) {
    draw::DrawContext ctx;
    draw::begin_on(ctx, cr, static_cast<u32>(size.cx), static_cast<u32>(size.cy), dpi::scale_of(dpi::of_window(window)));
    struct Closer {
        draw::DrawContext& ctx;
        HWND window;
        ~Closer() {
            if (WindowRecord* record = window_record(window)) record->draw_context = nullptr;
            draw::end(ctx);
        }
    } closer{ctx, window};
    paint_content(ctx, face);
    const Cell commands = object_field(face, face_field::draw);
    if (commands.is(Type::block)) {
        draw::walk(ctx, commands, true);
    } else if (drawing_event) {
        WindowRecord* record = window_record(window);
        if (!record) return;
        record->draw_context = &ctx;
        const DWORD pos = GetMessagePos();
        const MSG message{window, WM_PAINT, 0, 0, static_cast<DWORD>(GetMessageTime()),
                          {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
        events::dispatch(message, 0, events::Code::drawing);
    }
}

// A paint message of a face's window: its picture drawn on the invalid part of the window.
void paint(HWND window, bool drawing_event) {
    const std::optional<Cell> face = face_of(window);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    if (face) {
        // A window painted from inside another paint leaves that paint's flag as it found it.
        struct Flag {
            bool outer = painting;
            ~Flag() { painting = outer; }
        } flag;
        painting = true;
        paint_face(dc, client_size(window), window, *face, drawing_event);
    }
    EndPaint(window, &ps);
}

// Whether an object has the fields of a face, in their order.
bool is_face(const Cell& value) {
    if (!value.is(Type::object) || object::field_count(value) <= face_field::on_deep_change) return false;
    const Node ctx = as_object(value).context;
    return is_word_named(*context::word_at(ctx, face_field::type), "type") &&
           is_word_named(*context::word_at(ctx, face_field::on_deep_change), "on-deep-change*");
}

// A new image of width x height transparent pixels; none for an empty size.
Cell blank_image(LONG width, LONG height) {
    if (width <= 0 || height <= 0 || static_cast<u32>(width) > imaging::max_side ||
        static_cast<u32>(height) > imaging::max_side)
        return image::cell(0);
    return image::cell(imaging::make_record(imaging::new_bitmap(static_cast<u32>(width), static_cast<u32>(height))));
}

// Copies a premultiplied surface's top-left width x height pixels into an image.
Cell image_of_surface(cairo_surface_t* surface, LONG width, LONG height) {
    const Cell result = blank_image(width, height);
    const Node node = as_series(result).node;
    if (!node) return result;
    const HDC dc = CreateDCForPixels(reinterpret_cast<uint32_t*>(imaging::premultiplied_for_drawing(node)),
                                     static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4));
    cairo_set_operator(dc, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(dc, surface, 0, 0);
    cairo_paint(dc);
    DeleteDC(dc);
    imaging::mark_source_changed(node);
    return result;
}

// The face's `size` in device pixels.
SIZE face_size(const Cell& face) {
    const std::optional<Extent> size = extent_of(object_field(face, face_field::size));
    if (!size) return {0, 0};
    return {dpi::to_device(size->width), dpi::to_device(size->height)};
}

}  // namespace

void paint_window(HWND window) { paint(window, false); }

// A layered face's picture is redrawn whole and handed over; others paint their invalid part.
void paint_base(HWND window) {
    if (painting) return;
    if (layered(window)) {
        if (WindowRecord* record = window_record(window); record && too_soon(*record)) {
            wait_for_picture(window, *record);
            return;
        }
        ValidateRect(window, nullptr);
        if (const std::optional<Cell> face = face_of(window)) layered_update(window, *face);
        return;
    }
    paint(window, true);
}

void repaint(HWND window, const Cell& face) {
    layer_if_needed(window, face);
    if (!layered(window)) {
        InvalidateRect(window, nullptr, 0);
        return;
    }
    if (WindowRecord* record = window_record(window); record && too_soon(*record)) {
        wait_for_picture(window, *record);
        return;
    }
    layered_update(window, face);
}

u64 pictures_handed_over() { return pictures_handed; }

void set_up_base(HWND window, const Cell& face) {
    if (WindowRecord* record = window_record(window)) {
        record->base_set_up = true;
        record->has_caret = false;
        record->caret = 0;
        const Cell options = object_field(face, face_field::options);
        if (options.is(Type::block) && block::length(options) % 2 == 0) {
            const u32 at = as_series(options).index, n = static_cast<u32>(block::length(options));
            for (u32 i = 0; i < n; i += 2) {
                const Cell key = *block::cell_at(options, at + i);
                if (!(key.is(Type::set_word) || key.is(Type::word)) || !word::is_named(key, "caret")) continue;
                const Cell caret = *block::cell_at(options, at + i + 1);
                record->has_caret = true;
                record->caret = caret.is(Type::object) ? get_face_handle(caret) : 0;
                break;
            }
        }
    }
    if (layered(window)) {
        layered_update(window, face);
        const HWND parent = GetParent(window);
        if (logic_on(object_field(face, face_field::visible_q)) && (!parent || IsWindowVisible(parent)))
            ShowWindow(window, SW_SHOWNA);
    }
    caret::follow(window, face);
}

void layered_update(HWND window, const Cell& face) {
    layer_if_needed(window, face);
    if (!layered(window)) {
        InvalidateRect(window, nullptr, 0);
        return;
    }
    // Drawn on the part of the window that is kept, so that a face far larger than the
    // window costs what shows of it.
    const HDC dc = create_kept_dc(window);
    if (!dc) return;
    paint_face(dc, client_size(window), window, face, false);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const POINT origin{0, 0};
    UpdateLayeredWindow(window, nullptr, nullptr, nullptr, dc, &origin, 0, &blend, ULW_ALPHA);
    DeleteDC(dc);
    ++pictures_handed;
    // The picture is whole: a paint still pending, or a change waiting, would only draw it again.
    ValidateRect(window, nullptr);
    if (WindowRecord* record = window_record(window)) {
        record->layered_at = clock::now();
        record->layered_since_start = true;
        if (record->repaint_waiting) KillTimer(window, repaint_timer);
        record->repaint_waiting = false;
    }
}

bool face_to_image(const Cell& face, Cell& result) {
    if (!is_face(face)) return false;
    result = none_cell;
    if (face_type_is(face, "screen")) {
        const SIZE size = face_size(face);
        cairo_surface_t* picture = compose_picture(0);
        result = image_of_surface(picture, std::min<LONG>(size.cx, cairo_image_surface_get_width(picture)),
                                  std::min<LONG>(size.cy, cairo_image_surface_get_height(picture)));
        cairo_surface_destroy(picture);
        return true;
    }
    const HWND window = get_face_handle(face);
    if (face_type_is(face, "camera")) {
        if (window && IsWindow(window)) result = camera_picture(window);
        return true;
    }
    if (face_type_is(face, "base")) {
        const SIZE size = window && IsWindow(window) ? client_size(window) : face_size(face);
        result = blank_image(size.cx, size.cy);
        if (as_series(result).node) draw::run_draw(as_series(result).node, object_field(face, face_field::draw), false);
        return true;
    }
    if (!window || !IsWindow(window)) return true;
    // The faces in the window far larger than the screen keep all that its picture shows of
    // them while it is taken, not only what the screen shows.
    struct Picture {
        HWND outer;
        explicit Picture(HWND window) : outer(keep_for_picture(window)) {}
        ~Picture() { keep_for_picture(outer); }
    } picture{window};
    // Paints still pending in the window and its children are done first, as a print of
    // the window renders it whole; a layered face's paint that waits for its turn is drawn
    // after them.
    RedrawWindow(window, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!IsWindow(window)) return true;
    draw_waiting_pictures(window);
    if (!IsWindow(window)) return true;
    // The window's picture: its client area with its own scroll bars and menu bar.
    const SIZE size = picture_size(window);
    result = blank_image(size.cx, size.cy);
    const Node node = as_series(result).node;
    if (!node) return true;
    const HDC dc = CreateDCForPixels(reinterpret_cast<uint32_t*>(imaging::premultiplied_for_drawing(node)),
                                     static_cast<int>(size.cx), static_cast<int>(size.cy),
                                     static_cast<int>(size.cx * 4));
    PrintWindow(window, dc, 0);
    DeleteDC(dc);
    imaging::mark_source_changed(node);
    return true;
}

}  // namespace zel::gui::paint

namespace zel::gui {

bool color_needs_transparency(const Cell& color) {
    if (!color.is(Type::tuple)) return true;
    return tuple::count(color) == 4 && tuple::bytes(color)[3] != 0;
}

bool layered_by_color(const Cell& face) {
    const Cell color = object_field(face, face_field::color);
    if (face_type_is(face, "base") || face_type_is(face, "rich-text")) return color_needs_transparency(color);
    return face_type_is(face, "window") && (get_flags(object_field(face, face_field::flags)) & face_flag::no_border) &&
           color.is(Type::tuple) && tuple::count(color) == 4 && tuple::bytes(color)[3];
}


void OS_draw_face(display::HWND window, const Cell& commands, u32) {
    WindowRecord* record = window_record(window);
    if (!record || !record->draw_context || !commands.is(Type::block)) return;
    draw::walk(*static_cast<draw::DrawContext*>(record->draw_context), commands, true);
}

void draw_face(const Cell&, const Cell* args, Cell& result) {
    result = none_cell;
    const Cell face = args[0];
    const display::HWND window = get_face_handle(face);
    if (!window || !display::IsWindow(window)) return;
    OS_draw_face(window, args[1], get_flags(object_field(face, face_field::flags)));
}

void redraw(const Cell&, const Cell* args, Cell& result) {
    result = none_cell;
    const display::HWND window = get_face_handle(args[0]);
    if (!window || !display::IsWindow(window)) return;
    display::InvalidateRect(window, nullptr, 0);
    display::UpdateWindow(window);
}

}  // namespace zel::gui
