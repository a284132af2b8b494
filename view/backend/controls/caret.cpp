/*
 * Ties the one logical caret to the face that stands for it. `follow` shows or hides the face's
 * window by its flags, then makes, moves or destroys the caret to match. `owner` and `holder` are
 * set together after a successful creation and cleared together, and `window_gone` clears them
 * when either window goes.
 */
#include "view/backend/controls/caret.h"

#include "platform/display/system.h"
#include "platform/display/window.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::caret {
namespace {

using namespace display;

// The window of the face the caret stands for, and the window it shows in; 0 without one.
HWND owner = 0;
// Differs from `owner` when the face's option names another face's window.
HWND holder = 0;

void destroy() {
    DestroyCaret();
    owner = holder = 0;
}

}  // namespace

bool window_shows(HWND window, const Cell& face) {
    const bool visible = logic_on(object_field(face, face_field::visible_q));
    const WindowRecord* record = window_record(window);
    if (!record || !record->has_caret) return visible;
    return visible && logic_on(object_field(face, face_field::enabled_q));
}

void follow(HWND window, const Cell& face) {
    const WindowRecord* record = window_record(window);
    if (!record || !record->has_caret) return;
    const bool on = window_shows(window, face);
    ShowWindow(window, on ? SW_SHOWNA : SW_HIDE);
    if (!on) {
        // A face being hidden must not take away a caret that now belongs to another face.
        if (owner == window) destroy();
        return;
    }
    const dpi::Context context(window);
    if (owner != window) {
        const Extent size = extent_of(object_field(face, face_field::size)).value_or(Extent{});
        // The named window may have been destroyed since it was recorded, in which case the face's
        // own window is used.
        const HWND shows_in = record->caret && IsWindow(record->caret) ? record->caret : window;
        // On failure both handles stay as they were, so a later call for this face tries again.
        if (!CreateCaret(shows_in, dpi::to_device(size.width), dpi::to_device(size.height))) return;
        owner = window;
        holder = shows_in;
    }
    const Extent offset = extent_of(object_field(face, face_field::offset)).value_or(Extent{});
    SetCaretPos(dpi::to_device(offset.width), dpi::to_device(offset.height));
}

void window_gone(HWND window) {
    // The null test matters because both handles are 0 when there is no caret, and a null window
    // would match them.
    if (window && (owner == window || holder == window)) destroy();
}

}  // namespace zel::gui::caret
