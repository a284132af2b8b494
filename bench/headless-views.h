// For the benches that show faces through the whole road: the backend started on a headless
// display of their own, with the backend's window classes. Null when the backend does not
// start (told on standard error).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/display/headless/headless.h"
#include "platform/display/message-loop.h"
#include "tests/support/gui-backend.h"
#include "view/backend/views/window-classes.h"

namespace zel::bench {

inline display::Headless* start_headless_views() {
    setenv("ZEL_DISPLAY", "headless", 1);
    if (!test::start_gui_backend()) {
        std::fputs("the backend did not start\n", stderr);
        return nullptr;
    }
    auto owned = std::make_unique<display::Headless>();
    display::Headless* screen = owned.get();
    display::install_display(std::move(owned));
    gui::register_window_classes();
    return screen;
}

}  // namespace zel::bench
