// The pictures of `button` and `toggle` faces: the face's `image` (an image!, a block of
// images, or an image and the pair of the size to scale it to) becomes the image list of its
// button, drawn centred with no text: one picture, or one for each of the six states the
// button shows when the block holds several (the k-th image for state k, the first for the
// states beyond them). Each button owns its list: a new one replaces it and it goes with the
// window.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::button_images {

// Gives the button of a `button` or `toggle` face the pictures of its `image`; without an
// image it shows its text again.
void apply(display::HWND window, const Cell& face);
// The window of a `button` or `toggle` face is going: its list is destroyed.
void release(display::HWND window, const Cell& face);

}  // namespace zel::gui::button_images
