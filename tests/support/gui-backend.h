// For the tests that hold the GUI backend themselves (view/backend/module-main.cpp linked in):
// the runtime and the backend started as zel starts its module, then the platform's init,
// on the display that ZEL_DISPLAY (or DISPLAY) names.
#pragma once
#include "runtime/natives/gui-module.h"
#include "tests/support/evaluator.h"

extern "C" const char* zel_gui_start();

namespace zel::test {

// Whether the platform's init ran; later calls start nothing again.
inline bool start_gui_backend() {
    start_runtime();
    gui_module::start_linked(zel_gui_start);
    return run("system/view/platform/init 'started") == "started";
}

}  // namespace zel::test
