/*
 * Owns the single display in use, makes a headless one on first demand, and clears the window
 * layer's state before another takes its place.
 */
#include "platform/display/display.h"

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/headless/headless.h"
#include "platform/display/menu.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

std::unique_ptr<Display>& installed() {
  static std::unique_ptr<Display> display;
  return display;
}

}  // namespace

cairo_surface_t* Display::create_picture(HWND, int width, int height) { return create_surface(width, height); }

Display& current_display() {
  auto& display = installed();
  if (!display) {
    display = std::make_unique<Headless>();
    controls::register_classes();
  }
  return *display;
}

void install_display(std::unique_ptr<Display> display) {
  // The reset comes first, since it drops whatever display is installed and would take the new one
  // with it.
  reset_display();
  installed() = std::move(display);
}

void reset_display() {
  auto& state = layer();
  if (installed()) {
    // Walks a copy, so the loop holds even if destroying a window changes the list.
    for (HWND top : std::vector<HWND>(state.top_levels)) DestroyWindow(top);
  }
  // Surfaces go before the state is replaced, while the map still leads to them.
  for (auto& [id, w] : state.windows) release_surfaces(*w);
  release_band();
  state = LayerState();
  forget_menus();
  installed().reset();
  controls::register_classes();
}

}  // namespace zel::display
