/*
 * Builds an image list from the pictures in a button face's `image` and hands it to the button
 * window. `apply` settles one size for all the pictures, scales each with cairo, adds them in
 * state order and swaps the new list in for the old. `release` takes the list off again and
 * destroys it. No list handle is kept here: the button is asked for its list each time, so that
 * answer decides what gets destroyed.
 */
#include "view/backend/controls/button-images.h"

#include <cairo.h>

#include "platform/display/controls/button.h"
#include "platform/display/controls/image-list.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"
#include "view/backend/faces/facets.h"

namespace zel::gui::button_images {
namespace {

using namespace display;

// The states a button with several pictures shows.
constexpr int state_count = 6;

// A 32-bit bitmap of `cx` by `cy` holding an image scaled to that size.
HBITMAP scaled_bitmap(Node image, int cx, int cy) {
    // An image without area gives 0 here, which also keeps the scale factors below from dividing
    // by zero.
    const int width = static_cast<int>(imaging::width(image)), height = static_cast<int>(imaging::height(image));
    if (width <= 0 || height <= 0) return 0;
    // The surface borrows the record's pixels instead of copying them, so they must stay in place
    // until `source` is destroyed. Cairo asks for a writable pointer, but the surface is only
    // painted from.
    auto* pixels = const_cast<unsigned char*>(imaging::premultiplied(image));
    cairo_surface_t* source =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
    cairo_t* cr = cairo_create(target);
    // The two factors are independent, so the aspect ratio is not kept: a 32 by 16 image made 16
    // by 16 gets 0.5 and 1. The scale must come before the source is set, because cairo fixes the
    // pattern to the transformation in force at that moment.
    cairo_scale(cr, static_cast<double>(cx) / width, static_cast<double>(cy) / height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the edge pixels outward, so that filtering does not blend the border with
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo must finish its drawing before the pixel memory is read directly.
    cairo_surface_flush(target);
    // The bitmap is made from rows packed without gaps, so a surface with any other stride gives 0
    // instead of skewed rows.
    const HBITMAP made = cairo_image_surface_get_stride(target) == cx * 4
                             ? CreateBitmap(cx, cy, 1, 32, cairo_image_surface_get_data(target))
                             : 0;
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return made;
}

BUTTON_IMAGELIST list_of(HWND window) {
    BUTTON_IMAGELIST held;
    SendMessage(window, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&held));
    return held;
}

bool takes_images(const Cell& face) { return face_type_is(face, "button") || face_type_is(face, "toggle"); }

// The images `image` holds (itself, or the image! values of its block in order), counted
// or taken by their rank; each is read from the face's value when used.
template <class Each>
void each_picture(const Cell& image, Each each) {
    // `each` answers true to go on and false to stop; for a lone image the answer does not matter.
    // A block is walked from its current position, and items that are not images, such as the size
    // pair, are passed over without taking a rank.
    if (image.is(Type::image)) {
        if (image.w2) each(image.w2);
        return;
    }
    if (!image.is(Type::block)) return;
    const u32 n = series::buffer_length(image);
    for (u32 i = as_series(image).index; i < n; ++i) {
        const Cell& item = *block::cell_at(image, i);
        if (item.is(Type::image) && item.w2 && !each(item.w2)) return;
    }
}

size_t picture_count(const Cell& image) {
    size_t count = 0;
    each_picture(image, [&count](Node) {
        ++count;
        return true;
    });
    return count;
}

// Ranks start at 0 and count images only: in a block of image, pair, image, the second image has
// rank 1. A rank past the last image gives 0.
Node picture_at(const Cell& image, size_t rank) {
    Node found = 0;
    size_t k = 0;
    each_picture(image, [&](Node picture) {
        if (k++ != rank) return true;
        found = picture;
        return false;
    });
    return found;
}

}  // namespace

void apply(HWND window, const Cell& face) {
    if (!takes_images(face)) return;
    // The size of the list: the pair a block gives, else its first image's.
    const Cell image = object_field(face, face_field::image);
    const size_t count = picture_count(image);
    int cx = 0, cy = 0;
    // The search ends at the first pair whose x is not zero.
    if (image.is(Type::block)) {
        const u32 n = series::buffer_length(image);
        for (u32 i = as_series(image).index; i < n && !cx; ++i) {
            const Cell& item = *block::cell_at(image, i);
            if (item.is(Type::pair)) cx = as_pair(item).x, cy = as_pair(item).y;
        }
    }
    // One unusable side discards the whole pair: 0x20 or -5x20 falls back to both sides of the
    // first image.
    if (count && (cx <= 0 || cy <= 0)) {
        cx = static_cast<int>(imaging::width(picture_at(image, 0)));
        cy = static_cast<int>(imaging::height(picture_at(image, 0)));
    }
    // Fetched before the new list is set, as the button is the only holder of the old handle.
    const BUTTON_IMAGELIST old = list_of(window);
    // A button that has no pictures and gets none keeps its style and is not repainted.
    if (!count && !old.himl) return;
    BUTTON_IMAGELIST given;
    const auto style = static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
    if (count && cx > 0 && cy > 0) {
        // With two images, states 0 and 1 show the first and second, and states 2 to 5 show the
        // first again; images after the sixth are not used.
        const size_t states = count > 1 ? state_count : 1;
        given.himl = ImageList_Create(cx, cy, ILC_COLOR32, static_cast<int>(states), 0);
        for (size_t k = 0; k < states; ++k) {
            const HBITMAP bitmap = scaled_bitmap(picture_at(image, k < count ? k : 0), cx, cy);
            ImageList_Add(given.himl, bitmap, 0);
            DeleteBitmap(bitmap);
        }
        SetWindowLongPtr(window, GWL_STYLE, style | BS_BITMAP);
    } else {
        SetWindowLongPtr(window, GWL_STYLE, style & ~BS_BITMAP);
    }
    given.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
    // The new list goes in before the old one is destroyed, so the button does not refer to a
    // destroyed list in between.
    SendMessage(window, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&given));
    if (old.himl) ImageList_Destroy(old.himl);
    InvalidateRect(window, nullptr, 0);
}

void release(HWND window, const Cell& face) {
    if (!takes_images(face)) return;
    const BUTTON_IMAGELIST held = list_of(window);
    if (!held.himl) return;
    // An empty record detaches the list first; only then can it be destroyed.
    const BUTTON_IMAGELIST none;
    SendMessage(window, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&none));
    ImageList_Destroy(held.himl);
}

}  // namespace zel::gui::button_images
