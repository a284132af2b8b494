// The backend's own window classes, registered at start-up: `ZelWindow` and `ZelPanel` with
// the window procedure, `ZelBase` (faces the program paints itself) and `ZelBaseInternal`
// with theirs, `ZelCamera` (camera faces) with the camera's, and the superclasses of the
// display layer's controls: `ZelButton` (BUTTON) and `ZelFace` (STATIC, which takes the
// mouse). A face type whose class is not registered yet cannot be made.
#pragma once

namespace zel::gui {

// Registers the classes; a class registered already stays as it is.
void register_window_classes();
// Removes them, in the reverse of registration.
void unregister_window_classes();

}  // namespace zel::gui
